#pragma once

#include "support/DmtxStandInState.h"
#include "support/ScopedDmtxLibraryFile.h"

#include <QString>
#include <QStringList>

// The libdmtx stand-in that the tests build (tests/dmtx_standin), loaded into the binding for
// the life of the object. Its state() says what the stand-in does and records every call, so a
// test can check the binding's calls, their order and values, and that every object the
// stand-in handed out was destroyed exactly once.
class DmtxStandIn
{
public:
    enum class Variant {
        Full,                // every entry point, recording
        WithoutTimeExceeded, // lacks dmtxTimeExceeded only
        WithoutSeveral,      // lacks dmtxEncodeCreate, dmtxRegionFindNext and dmtxMessageDestroy
    };

    // The file of a variant in the build folder.
    static QString libraryPath(Variant variant);

    // Loads the full variant with LoadDmtxLibrary and starts from a fresh state; throws
    // std::runtime_error when the binding did not load it.
    DmtxStandIn();

    DmtxStandInState &state() { return *m_state; }
    // The recorded calls, for readable failure messages and comparisons.
    QStringList calls() const;

private:
    ScopedDmtxLibraryFile m_file;
    DmtxStandInState *m_state = nullptr;
};
