#pragma once

#include "dmtx/DecodeAnswer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QImage;
struct TDecodeOptions;

// One decode helper process (quorvel-decode) and the page it decodes, if any: the page goes
// down its stdin and the answer comes back on its stdout (reading/DecodeProtocol.h) while the
// caller's event loop runs. A helper that dies, hangs past the answer limit or talks nonsense
// fails its page with the reason and goes; the next page starts a new one.
class DecodeHelper
{
public:
    using Answered = std::function<void(const DecodeAnswer &)>;

    // answered: called with each page's answer, from the event loop.
    DecodeHelper(QString helperPath, int answerLimitMs, Answered answered);
    ~DecodeHelper();
    DecodeHelper(const DecodeHelper &) = delete;
    DecodeHelper &operator=(const DecodeHelper &) = delete;

    // Sends a page. False, with the reason, when no helper could be started: the page then has
    // no answer to wait for.
    // makeUp: a search that reaches its time limit makes up for a processor it shared (see
    // SearchMoreMs).
    bool start(const QImage &image, const TDecodeOptions &options, bool makeUp, QString &failure);
    bool isBusy() const { return m_busy; }
    // The page's answer is not wanted: the helper ends at once, without answering; the next
    // page starts a new one.
    void abandon();
    // The process id, 0 while none runs.
    qint64 processId() const;

private:
    void received();
    void ended();
    void timedOut();
    void answer(const DecodeAnswer &answer);
    // No whole answer: the helper goes, the page fails with reason.
    void fail(const QString &reason);
    void stop();
    // Kills the helper; it goes once its own signals have returned.
    void end();

    QString m_helperPath;
    int m_answerLimitMs;
    Answered m_answered;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_received;
    QTimer m_limit;
    QElapsedTimer m_since; // since the page was sent
    bool m_busy = false;
    bool m_starting = false;  // inside start(): a failure to start is start()'s answer
    bool m_greeted = false;   // the running helper's hello was read, and is this version's
    QString m_startFailure;
    QObject m_ending; // owns the helpers killed and not reaped yet
};
