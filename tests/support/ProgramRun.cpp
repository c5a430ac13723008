/*
 * Builds a throwaway folder tree holding a copy of the built program, and by default its plugin,
 * then starts that copy as a child process whose environment points into the tree. The constructor
 * makes the folders, copies the files and fills m_env. setEnv, unsetEnv and runAs adjust the run
 * before it starts. Each run clears the message log, starts the program, waits or polls killWhen,
 * and gathers the exit status, output streams and logged messages into a ProgramResult.
 */
#include "ProgramRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <csignal>
#include <grp.h>
#include <unistd.h>
#include <sys/types.h>
#include <QProcess>

QString BuiltBinary(const QString &name)
{
    // QUORVEL_BINARY_DIR is used inside QStringLiteral, so it must be a string literal and the
    // folder is fixed at build time.
    return QDir(QStringLiteral(QUORVEL_BINARY_DIR)).filePath(name);
}

namespace {
// Replaces any file already at to, making its folder first. The copy keeps the source's permission
// bits and gains owner read and execute. Returns false if either the copy or the permission change
// fails.
bool copyExecutable(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    QFile::remove(to);
    if (!QFile::copy(from, to))
        return false;
    return QFile::setPermissions(to, QFile::permissions(from) | QFile::ExeOwner | QFile::ReadOwner);
}
} // namespace

ProgramRun::ProgramRun(Plugin plugin, const QString &programFolder)
    : m_programFolder(programFolder), m_env(QProcessEnvironment::systemEnvironment())
{
    // The config and state folders are not made here; only their paths go into the environment.
    QDir(root()).mkpath(programFolder);
    QDir(root()).mkpath(QStringLiteral("home"));
    QDir(root()).mkpath(QStringLiteral("tmp"));
    QDir(root()).mkpath(QStringLiteral("sane"));
    copyExecutable(BuiltBinary(QStringLiteral("quorvel")), programPath());
    if (plugin == Plugin::Beside)
        placePlugin(programFolder + QStringLiteral("/ievision.so"));
    m_env.insert(QStringLiteral("HOME"), homeDir());
    m_env.insert(QStringLiteral("TMPDIR"), tmpDir());
    // The user's settings of an installed program go here, never into the real home.
    m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir());
    m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_env.insert(QStringLiteral("QUORVEL_MESSAGE_LOG"), messageLogPath());
    // What a crash would lose is kept here, never in the real home's state folder.
    m_env.insert(QStringLiteral("XDG_STATE_HOME"), stateDir());
    // Removes variables that change the program's behaviour, so values from the test's own
    // environment don't reach a run. closeAfter and scanAfter set the two timing variables again.
    m_env.remove(QStringLiteral("QUORVEL_AUTOCLOSE_MS"));
    m_env.remove(QStringLiteral("QUORVEL_AUTOSCAN_MS"));
    m_env.remove(QStringLiteral("QUORVEL_LIBDMTX"));
    // No scanner unless a test gives one: an empty SANE configuration probes no backend.
    m_env.insert(QStringLiteral("SANE_CONFIG_DIR"), root() + QStringLiteral("/sane"));
    m_env.remove(QStringLiteral("QUORVEL_FOLDER_SOURCES"));
}

QString ProgramRun::binDir() const { return root() + QLatin1Char('/') + m_programFolder; }
QString ProgramRun::homeDir() const { return root() + QStringLiteral("/home"); }
QString ProgramRun::tmpDir() const { return root() + QStringLiteral("/tmp"); }
QString ProgramRun::configDir() const { return root() + QStringLiteral("/config"); }
QString ProgramRun::stateDir() const { return root() + QStringLiteral("/state"); }
QString ProgramRun::programPath() const { return binDir() + QStringLiteral("/quorvel"); }
QString ProgramRun::settingsPath() const { return binDir() + QStringLiteral("/Quorvel.ini"); }
QString ProgramRun::messageLogPath() const { return root() + QStringLiteral("/messages.log"); }

bool ProgramRun::placePlugin(const QString &relativePath)
{
    return copyExecutable(BuiltBinary(QStringLiteral("ievision.so")),
                          QDir(root()).filePath(relativePath));
}

ProgramResult ProgramRun::run(int timeoutMs)
{
    return runUntilKilled({}, timeoutMs);
}

// chown -R gives the tree to uid, with a group of the same number. On a non-zero exit m_uid is
// left as it was, so runs stay under the test's account. Files placed after this call keep their
// earlier owner.
bool ProgramRun::runAs(unsigned uid)
{
    // For example, uid 1000 gives the owner "1000:1000".
    const QString owner = QStringLiteral("%1:%1").arg(uid);
    if (QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), owner, root()}) != 0)
        return false;
    m_uid = long(uid);
    return true;
}

ProgramResult ProgramRun::runUntilKilled(const std::function<bool()> &killWhen, int timeoutMs)
{
    return runUntilSignalled(SIGKILL, killWhen, timeoutMs);
}

ProgramResult ProgramRun::runUntilSignalled(int signal, const std::function<bool()> &killWhen, int timeoutMs,
                                            int times)
{
    ProgramResult result;
    // Removing the old log first keeps messages from an earlier run out of this result.
    QFile::remove(messageLogPath());
    QProcess process;
    process.setProcessEnvironment(m_env);
    if (m_uid >= 0) {
        const uid_t uid = uid_t(m_uid);
        // The group id is set equal to the uid. Supplementary groups and the group are dropped
        // before setuid, because after setuid the process can no longer change them.
        process.setChildProcessModifier([uid] {
            // Between fork and exec: only async-signal-safe calls, and an exit on failure.
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid_t(uid)) != 0 || ::setuid(uid) != 0)
                ::_exit(127);
        });
    }
    process.setWorkingDirectory(root());
    process.start(programPath(), {});
    // If the program never starts, the result has exitCode -1 and only the start error in
    // standardError.
    if (!process.waitForStarted(timeoutMs)) {
        result.standardError = process.errorString().toUtf8();
        return result;
    }
    QElapsedTimer clock;
    clock.start();
    bool finished = false;
    // With a predicate, the loop wakes every 20 ms to ask it; without one, as in run, it waits out
    // the whole timeout in one call. Once result.killed is true, the predicate isn't asked again.
    while (!finished && clock.elapsed() < timeoutMs) {
        finished = process.waitForFinished(killWhen ? 20 : timeoutMs);
        if (!finished && !result.killed && killWhen && killWhen()) {
            // SIGKILL: nothing of the program runs after it; another signal is the program's to
            // answer, and the loop waits for its end.
            for (int sent = 0; sent < times; ++sent) {
                // From the second signal on, a 50 ms wait spaces the signals and stops early if
                // the program has already ended. With times 3, at most three signals go out, about
                // 50 ms apart.
                if (sent > 0 && process.waitForFinished(50))
                    break;
                // Never a pid of 0, which would be the test's own process group.
                const pid_t pid = pid_t(process.processId());
                if (pid > 0)
                    ::kill(pid, signal);
            }
            // For any signal other than SIGKILL, the loop keeps waiting until the program ends or
            // the clock runs out. For SIGKILL, it waits here up to 5 s for the end.
            finished = process.state() == QProcess::NotRunning;
            if (signal == SIGKILL)
                finished = process.waitForFinished(5000);
            result.killed = true;
        }
    }
    // On timeout the program is killed and reaped. Since the kill is a signal, crashed also comes
    // out true, as it does after runUntilKilled.
    if (!finished) {
        result.timedOut = true;
        process.kill();
        process.waitForFinished(5000);
    }
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    QFile log(messageLogPath());
    if (log.open(QIODevice::ReadOnly))
        result.messages = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return result;
}
