#pragma once

#include <QString>

// The window's decode helper as the build made it, beside the tests and the benchmarks.
inline QString DecodeHelperPath()
{
    return QStringLiteral(QUORVEL_BINARY_DIR "/quorvel-decode");
}
