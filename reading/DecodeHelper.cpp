#include "reading/DecodeHelper.h"

#include "reading/DecodeProtocol.h"

#include <QImage>

DecodeHelper::DecodeHelper(QString helperPath, int answerLimitMs, Answered answered)
    : m_helperPath(std::move(helperPath)), m_answerLimitMs(answerLimitMs), m_answered(std::move(answered))
{
    m_limit.setSingleShot(true);
    QObject::connect(&m_limit, &QTimer::timeout, [this] { timedOut(); });
}

DecodeHelper::~DecodeHelper()
{
    stop();
}

qint64 DecodeHelper::processId() const
{
    return m_process && m_process->state() == QProcess::Running ? m_process->processId() : 0;
}

void DecodeHelper::stop()
{
    if (!m_process)
        return;
    m_process->disconnect();
    // Only when the runner goes: whatever the helper was doing is dropped with it, so it is
    // killed rather than given time to end by itself. The kill lands at once; reaping it here
    // (bounded) keeps the process object from going while the system still reports it running.
    m_process->kill();
    m_process->waitForFinished(500);
    m_process.reset();
}

bool DecodeHelper::start(const QImage &image, const TDecodeOptions &options, bool makeUp, QString &failure)
{
    if (!m_process || m_process->state() != QProcess::Running) {
        if (m_process)
            m_process->disconnect();
        m_process = std::make_unique<QProcess>();
        // What the helper or a crash in it says goes to the program's own error output.
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The page is written at once: the process takes it from its buffer once it runs. A
        // helper that can't be started fails its page, now or when the start is known to fail.
        QObject::connect(m_process.get(), &QProcess::errorOccurred, [this](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart || !m_process)
                return;
            const QString reason =
                QStringLiteral("The decoder could not be started (%1)").arg(m_process->errorString());
            if (m_starting)
                m_startFailure = reason;
            else if (m_busy)
                fail(reason);
        });
        QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, [this] { received(); });
        QObject::connect(m_process.get(), &QProcess::finished, [this] { ended(); });
        m_startFailure.clear();
        m_greeted = false;
        m_starting = true;
        m_process->start(m_helperPath, {});
        m_starting = false;
        if (!m_startFailure.isEmpty()) {
            failure = m_startFailure;
            m_process->disconnect();
            m_process.release()->deleteLater();
            return false;
        }
    }
    m_received.clear();
    m_busy = true;
    m_since.start();
    m_limit.start(m_answerLimitMs);
    m_process->write(EncodeDecodeRequest(image, options, makeUp));
    return true;
}

void DecodeHelper::received()
{
    if (!m_busy || !m_process)
        return;
    m_received += m_process->readAllStandardOutput();
    if (!m_greeted) {
        const qsizetype hello = TakeDecodeHello(m_received);
        if (hello == 0)
            return;
        if (hello < 0) {
            fail(DecodeProtocolMismatch());
            return;
        }
        m_received.remove(0, hello);
        m_greeted = true;
    }
    DecodeAnswer done;
    const qsizetype taken = TakeDecodeReply(m_received, done);
    if (taken == 0)
        return;
    if (taken < 0) {
        fail(QStringLiteral("The decoder gave an answer that could not be read; it has been restarted"));
        return;
    }
    answer(done);
}

void DecodeHelper::ended()
{
    if (!m_busy || !m_process)
        return;
    // An answer written just before the helper ended is still buffered.
    received();
    if (!m_busy)
        return;
    QProcess &process = *m_process;
    if (process.exitStatus() == QProcess::CrashExit)
        fail(QStringLiteral("The decoder stopped while reading this page (signal %1); it has been restarted")
                 .arg(process.exitCode()));
    else
        fail(QStringLiteral("The decoder stopped while reading this page (exit status %1); it has been restarted")
                 .arg(process.exitCode()));
}

void DecodeHelper::timedOut()
{
    if (!m_busy)
        return;
    fail(QStringLiteral("The decoder did not answer within %1 s on this page; it has been restarted")
             .arg(m_answerLimitMs / 1000));
}

void DecodeHelper::abandon()
{
    if (!m_busy)
        return;
    m_busy = false;
    m_limit.stop();
    m_received.clear();
    end();
}

void DecodeHelper::end()
{
    if (m_process) {
        m_process->disconnect();
        QProcess *process = m_process.release();
        if (process->state() != QProcess::NotRunning) {
            // Killed; it goes once it has been reaped, from the main loop, or with this helper
            // if that comes first.
            process->setParent(&m_ending);
            QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
            process->kill();
        } else {
            // Called from the process's own signals: it goes once they have returned.
            process->deleteLater();
        }
    }
}

void DecodeHelper::fail(const QString &reason)
{
    end();
    DecodeAnswer failed;
    failed.failed = true;
    failed.failure = reason;
    answer(failed);
}

void DecodeHelper::answer(const DecodeAnswer &answer)
{
    m_busy = false;
    m_limit.stop();
    m_received.clear();
    m_answered(answer);
}
