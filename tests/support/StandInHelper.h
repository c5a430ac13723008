#pragma once

#include <QByteArray>
#include <QString>

// A stand-in for the decode process, written into folder: it says `says` on its output as it
// starts, then reads its input to the end and answers nothing. Returns its path.
QString WriteStandInHelper(const QString &folder, const QByteArray &says);
