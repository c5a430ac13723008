#include "base/FileMessageSink.h"
#include "app/SettingsLocation.h"
#include "app/WidgetMessageSink.h"
#include "app/TerminationRequests.h"
#include "app/BoxAnswerer.h"
#include "app/CloseWatchdog.h"
#include "app/start_u.h"
#include "station/RecoveryStore.h"
#include "dmtx/DmtxLibrary.h"

#include "base/AppTranslation.h"

#include <QApplication>
#include <QLocale>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QPushButton>
#include <QSessionManager>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

// The top-level handler: an exception that escapes an event handler is shown in the default
// error box and the program goes on, as Qt can't carry it through its event loop.
class QuorvelApplication : public QApplication
{
public:
    QuorvelApplication(int &argc, char **argv, MessageSink *&messages)
        : QApplication(argc, argv), m_messages(messages)
    {
    }

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &error) {
            report(QString::fromUtf8(error.what()));
        } catch (...) {
            report(QStringLiteral("Unknown failure"));
        }
        return false;
    }

private:
    void report(const QString &message)
    {
        if (m_messages)
            m_messages->showError(message);
    }
    MessageSink *&m_messages;
};

// Tests run the whole program in a child process: QUORVEL_MESSAGE_LOG sends the boxes' texts to a
// file instead of modal boxes.
std::unique_ptr<MessageSink> makeMessageSink()
{
    const QString log = qEnvironmentVariable("QUORVEL_MESSAGE_LOG");
    // Real boxes answered by the test hook (BoxAnswerer), which logs them itself.
    if (!log.isEmpty() && BoxAnswerer::AnswerAfterFromEnvironment() < 0)
        return std::make_unique<FileMessageSink>(
            log, qEnvironmentVariable("QUORVEL_MESSAGE_ANSWERS").split(QLatin1Char(','), Qt::SkipEmptyParts));
    return std::make_unique<WidgetMessageSink>();
}

// The error box of a start that goes no further: the program ends when it is closed.
void ShowAndEnd(QApplication &app, MessageSink &sink, const QString &message)
{
    bool closed = false;
    sink.open(MessageSink::Box::Error, message, [&closed, &app] {
        closed = true;
        app.quit();
    });
    if (!closed)
        app.exec();
}

int failStartup(int argc, char **argv, const DmtxStartupError &error)
{
    std::fprintf(stderr, "%s\n", error.what());
    // The window doesn't exist yet: an application of its own carries the error box.
    QApplication app(argc, argv);
    const std::unique_ptr<MessageSink> sink = makeMessageSink();
    ShowAndEnd(app, *sink, QString::fromUtf8(error.what()));
    UnloadDmtxLibrary();
    return 1;
}

// One copy of the program per account: two would keep the same recovery store, each writing
// over the other's list and removing the other's pages. The lock lives in the state folder that
// holds the store ($XDG_STATE_HOME/quorvel.lock), beside it rather than in it, so a second copy
// touches nothing of the store. Held until the program ends; a copy that was killed leaves a
// lock whose process is gone, which the next start takes over.
std::unique_ptr<QLockFile> lockForThisAccount()
{
    const QString stateFolder = QFileInfo(QDir::cleanPath(RecoveryStore::DefaultFolder())).path();
    QDir().mkpath(stateFolder);
    auto lock = std::make_unique<QLockFile>(stateFolder + QStringLiteral("/quorvel.lock"));
    // Stale only when its process is gone: never by age, as a station runs for days.
    lock->setStaleLockTime(0);
    lock->tryLock(0);
    return lock;
}

} // namespace

int main(int argc, char **argv)
{
    // The modules' start-up comes first, before the application object exists.
    try {
        LoadDmtxLibrary();
    } catch (const DmtxStartupError &error) {
        return failStartup(argc, argv, error);
    }

    MessageSink *messages = nullptr;
    int status = 0;
    {
        QuorvelApplication app(argc, argv, messages);
        QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
        InstallAppTranslation(app, QLocale::system());
        std::unique_ptr<MessageSink> sink = makeMessageSink();
        messages = sink.get();

        // Taken before the window is made: a second copy reads no settings, opens no work folder
        // and leaves the recovery store alone.
        const std::unique_ptr<QLockFile> lock = lockForThisAccount();
        if (lock->error() == QLockFile::LockFailedError) {
            qint64 pid = 0;
            QString host;
            QString application;
            lock->getLockInfo(&pid, &host, &application);
            ShowAndEnd(app, *sink, QStringLiteral("Quorvel is already running for this account (process %1)").arg(pid));
            status = 1;
        } else {
            // A lock that can't be made at all (a read-only state folder) does not stop the
            // station: the recovery store says so when it can't write there either.
            if (lock->error() != QLockFile::NoError)
                std::fprintf(stderr, "quorvel: cannot take the lock %s: only one copy may run for this account\n",
                             qPrintable(lock->fileName()));
            const QString exeDir = QCoreApplication::applicationDirPath();
            {
                Tstart_f window(*sink, PrepareSettingsFile(exeDir), exeDir);
                start_f = &window;
                if (auto *widgetSink = dynamic_cast<WidgetMessageSink *>(sink.get()))
                    widgetSink->setParentWindow(&window);
                // A shutdown, a logout or a closed terminal asks the window to close, as the
                // operator would: nothing read or held is dropped, and the settings are saved.
                // Once the window has closed the program ends within a bound, whatever still waits.
                CloseWatchdog watchdog;
                QObject::connect(&app, &QGuiApplication::lastWindowClosed, &window,
                                 [&watchdog] { watchdog.start(CloseWatchdog::LimitFromEnvironment()); });
                TerminationRequests termination;
                QObject::connect(&termination, &TerminationRequests::requested, &window, &QWidget::close);
                QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                                 [&window](QSessionManager &) { window.close(); });
                window.show();
                if (!window.terminationRequested())
                    window.startRecoveryStore(RecoveryStore::DefaultFolder());

                // Test hook: the window closes itself after the given time, as if the operator closed it.
                bool closeAfterOk = false;
                const int closeAfterMs = qEnvironmentVariableIntValue("QUORVEL_AUTOCLOSE_MS", &closeAfterOk);
                if (closeAfterOk && closeAfterMs >= 0)
                    QTimer::singleShot(closeAfterMs, &window, &QWidget::close);

                // Test hook: the real boxes are answered with their default button after the given
                // time, and the window is closed the given time after the first answer.
                std::unique_ptr<BoxAnswerer> boxAnswerer;
                if (const int answerAfterMs = BoxAnswerer::AnswerAfterFromEnvironment(); answerAfterMs >= 0) {
                    bool closeOk = false;
                    const int closeAfterBoxMs = qEnvironmentVariableIntValue("QUORVEL_CLOSE_AFTER_BOX_MS", &closeOk);
                    boxAnswerer = std::make_unique<BoxAnswerer>(
                        answerAfterMs, qEnvironmentVariable("QUORVEL_MESSAGE_LOG"),
                        [&window, closeOk, closeAfterBoxMs, first = true]() mutable {
                            if (closeOk && std::exchange(first, false))
                                QTimer::singleShot(closeAfterBoxMs, &window, &QWidget::close);
                        });
                }

                // Test hook: Start Scan is pressed after the given time, as if the operator pressed it.
                bool scanAfterOk = false;
                const int scanAfterMs = qEnvironmentVariableIntValue("QUORVEL_AUTOSCAN_MS", &scanAfterOk);
                if (scanAfterOk && scanAfterMs >= 0)
                    QTimer::singleShot(scanAfterMs, window.cxButton1, &QPushButton::click);

                status = app.exec();
            }
        }
        messages = nullptr;
    }
    UnloadDmtxLibrary();
    return status;
}
