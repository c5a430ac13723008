#include "reading/ProcessDecodeRunner.h"

#include "base/QuorvelError.h"
#include "reading/DecodeProtocol.h"
#include "reading/ThreadDecodeRunner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

ProcessDecodeRunner::ProcessDecodeRunner(const QString &helperPath, int answerLimitMs)
    : m_helperPath(helperPath), m_answerLimitMs(answerLimitMs)
{
}

ProcessDecodeRunner::~ProcessDecodeRunner()
{
    stopHelper();
}

qint64 ProcessDecodeRunner::helperId() const
{
    return m_process && m_process->state() == QProcess::Running ? m_process->processId() : 0;
}

void ProcessDecodeRunner::startHelper()
{
    m_process = std::make_unique<QProcess>();
    // What the helper or a crash in it says goes to the program's own error output.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(m_helperPath, {});
    if (!m_process->waitForStarted()) {
        const QString reason = m_process->errorString();
        m_process.reset();
        throw QuorvelError(QStringLiteral("The decoder could not be started (%1)").arg(reason));
    }
}

void ProcessDecodeRunner::stopHelper()
{
    if (!m_process)
        return;
    // The end of its input ends the helper; one that does not go is killed.
    m_process->closeWriteChannel();
    if (!m_process->waitForFinished(2000)) {
        m_process->kill();
        m_process->waitForFinished(2000);
    }
    m_process.reset();
}

void ProcessDecodeRunner::decode(const QImage &image, const TDecodeOptions &options, QStringList &lines,
                                 bool &cutAtZeroByte)
{
    cutAtZeroByte = false;
    if (!m_process || m_process->state() != QProcess::Running) {
        m_process.reset();
        startHelper();
    }
    QProcess &process = *m_process;
    QByteArray received;
    DecodeReply reply;
    qsizetype taken = 0;
    bool timedOut = false;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&timedOut, &loop] {
        timedOut = true;
        loop.quit();
    });
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, [&] {
        received += process.readAllStandardOutput();
        taken = TakeDecodeReply(received, reply);
        if (taken != 0)
            loop.quit();
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);

    process.write(EncodeDecodeRequest(image, options));
    QCoreApplication *app = QCoreApplication::instance();
    const bool filtering = m_waitFilter && app && m_waits == 0;
    if (filtering)
        app->installEventFilter(m_waitFilter);
    ++m_waits;
    limit.start(m_answerLimitMs);
    // A quit of the whole application makes exec() return at once: the answer is then waited
    // for without serving the queue.
    loop.exec();
    while (taken == 0 && !timedOut && process.state() == QProcess::Running &&
           process.waitForReadyRead(m_answerLimitMs)) {
        received += process.readAllStandardOutput();
        taken = TakeDecodeReply(received, reply);
    }
    --m_waits;
    if (filtering)
        app->removeEventFilter(m_waitFilter);
    if (taken == 0) {
        // An answer written just before the helper ended is still buffered.
        received += process.readAllStandardOutput();
        taken = TakeDecodeReply(received, reply);
    }

    if (taken > 0) {
        lines = reply.lines;
        cutAtZeroByte = reply.cutAtZeroByte;
        if (reply.failed)
            throw QuorvelError(reply.failure);
        return;
    }
    // No whole answer: the helper died, hung or talked nonsense. It goes; the next page starts
    // a new one.
    QString reason;
    if (timedOut) {
        reason = QStringLiteral("The decoder did not answer within %1 s on this page; it has been "
                                "restarted")
                     .arg(m_answerLimitMs / 1000);
    } else if (taken < 0) {
        reason = QStringLiteral("The decoder gave an answer that could not be read; it has been "
                                "restarted");
    } else {
        process.waitForFinished(2000);
        if (process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::CrashExit)
            reason = QStringLiteral("The decoder stopped while reading this page (signal %1); it "
                                    "has been restarted")
                         .arg(process.exitCode());
        else if (process.state() == QProcess::NotRunning)
            reason = QStringLiteral("The decoder stopped while reading this page (exit status %1); "
                                    "it has been restarted")
                         .arg(process.exitCode());
        else
            reason = QStringLiteral("The decoder stopped answering on this page; it has been "
                                    "restarted");
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(2000);
    }
    m_process.reset();
    throw QuorvelError(reason);
}

std::unique_ptr<DecodeRunner> MakePageDecodeRunner(const QString &programDir, QObject *waitFilter)
{
    const QString helper = programDir + QStringLiteral("/quorvel-decode");
    if (QFileInfo(helper).isExecutable()) {
        auto runner = std::make_unique<ProcessDecodeRunner>(helper);
        runner->setWaitFilter(waitFilter);
        return runner;
    }
    // Without the helper beside the program (a build that left it out) the page decodes on a
    // worker thread: the window stays live, but a crash in libdmtx then ends the station.
    auto runner = std::make_unique<ThreadDecodeRunner>();
    runner->setWaitFilter(waitFilter);
    return runner;
}
