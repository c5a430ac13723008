#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// One run of the built quorvel-read in a child process: its exit status (-1 when it crashed or
// was killed), its output lines and its stderr.
struct ReaderRun
{
    int exitCode = -1;
    QStringList lines;
    QByteArray standardError;

    // The reader with the given arguments and TMPDIR, with the system's libdmtx or with the
    // library file libdmtx when given. A reader that has not ended after waitMs is killed and
    // gives no lines.
    static ReaderRun Of(const QStringList &arguments, const QString &tmpDir, const QString &libdmtx = QString(),
                        int waitMs = 600000);
};
