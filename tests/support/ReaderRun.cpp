/*
 * Starts the built quorvel-read with the given arguments, with TMPDIR and QUORVEL_LIBDMTX set by
 * the caller, and collects its exit code, output lines and stderr.
 */
#include "support/ReaderRun.h"

#include "support/ProgramRun.h"

#include <QProcess>
#include <QProcessEnvironment>

ReaderRun ReaderRun::Of(const QStringList &arguments, const QString &tmpDir, const QString &libdmtx, int waitMs)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmpDir);
    // The variable is removed first so that an inherited value never applies. An empty libdmtx
    // leaves it unset.
    env.remove(QStringLiteral("QUORVEL_LIBDMTX"));
    if (!libdmtx.isEmpty())
        env.insert(QStringLiteral("QUORVEL_LIBDMTX"), libdmtx);
    process.setProcessEnvironment(env);
    process.start(BuiltBinary(QStringLiteral("quorvel-read")), arguments);
    ReaderRun run;
    // A run that outlasts waitMs is killed and returned with exitCode -1, no lines and an empty
    // stderr.
    if (!process.waitForFinished(waitMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Output is split on newlines, and empty lines are dropped.
    run.lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.standardError = process.readAllStandardError();
    return run;
}
