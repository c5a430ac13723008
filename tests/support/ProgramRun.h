#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

// Runs a copy of the program in a temporary tree of its own:
//   <root>/bin/quorvel (+ ievision.so unless left out), <root>/home, <root>/tmp, <root>/config.
// The program's folder may be another one than bin (lib/quorvel, as the package installs it).
// HOME, TMPDIR, XDG_CONFIG_HOME and XDG_STATE_HOME point into the tree, the window is offscreen, and the texts of message boxes
// are written to <root>/messages.log instead of modal boxes, so tests can run in parallel.
struct ProgramResult
{
    int exitCode = -1;
    bool crashed = false;   // ended by a signal
    bool timedOut = false;  // killed after the time limit
    bool killed = false;    // killed by the test (runUntilKilled)
    QByteArray standardOutput;
    QByteArray standardError;
    QStringList messages;   // "message: <text>" / "error: <text>", in order
};

class ProgramRun
{
public:
    enum class Plugin { Beside, None };

    explicit ProgramRun(Plugin plugin = Plugin::Beside, const QString &programFolder = QStringLiteral("bin"));

    bool isValid() const { return m_dir.isValid(); }
    QString root() const { return m_dir.path(); }
    QString binDir() const;
    QString homeDir() const;
    QString tmpDir() const;
    QString configDir() const; // XDG_CONFIG_HOME of the run
    QString stateDir() const;  // XDG_STATE_HOME of the run
    QString programPath() const;
    QString settingsPath() const; // Quorvel.ini beside the program
    QString messageLogPath() const;

    // Copies the real build/ievision.so to a path inside the tree (folders made as needed).
    bool placePlugin(const QString &relativePath);

    void setEnv(const QString &name, const QString &value) { m_env.insert(name, value); }
    // Runs the program as another account (the test runs as root): the whole tree is given to
    // it first, so that it can reach its program, home and settings.
    bool runAs(unsigned uid);
    void unsetEnv(const QString &name) { m_env.remove(name); }
    // Makes the window close itself after ms milliseconds, as if the operator closed it.
    void closeAfter(int ms) { setEnv(QStringLiteral("QUORVEL_AUTOCLOSE_MS"), QString::number(ms)); }

    // Makes the window press Start Scan after ms milliseconds, as if the operator pressed it.
    void scanAfter(int ms) { setEnv(QStringLiteral("QUORVEL_AUTOSCAN_MS"), QString::number(ms)); }

    ProgramResult run(int timeoutMs = 60000);
    // Runs the program and kills it (SIGKILL) as soon as killWhen, asked every 20 ms, says so.
    ProgramResult runUntilKilled(const std::function<bool()> &killWhen, int timeoutMs = 60000);
    // Runs the program and sends it `signal` once, as soon as sendWhen says so, then waits for
    // it to end by itself (result.killed says the signal went); `times` signals, 50 ms apart.
    ProgramResult runUntilSignalled(int signal, const std::function<bool()> &sendWhen, int timeoutMs = 60000,
                                    int times = 1);

private:
    QTemporaryDir m_dir;
    QString m_programFolder;
    QProcessEnvironment m_env;
    long m_uid = -1; // -1: the test's own account
};

// The build folder's copy of a binary (QUORVEL_BINARY_DIR/<name>).
QString BuiltBinary(const QString &name);
