#pragma once

#include "reading/DecodeRunner.h"

#include <QString>

#include <deque>
#include <map>
#include <memory>
#include <vector>

class DecodeHelper;
class QObject;

// Decodes pages in helper processes (quorvel-decode) while the calling (GUI) thread goes on:
// each answer comes through the main loop, and a crash inside libdmtx costs the page, not the
// station. With two decoders or more, as many helpers decode at once: a page read ahead is
// decoded as it arrives while the pass reads the page before it, and a page's later looks run
// side by side. Decodes waiting for a helper
// start in order, the pass's own first. When a helper dies on a page, that page fails with the
// reason and the next page starts a new helper.
class ProcessDecodeRunner : public DecodeRunner
{
public:
    // The helper must not take longer than this over one page: libdmtx's search is bounded far
    // below it, so a helper past it is stuck and is ended.
    static constexpr int kAnswerLimitMs = 60000;
    // At most this many helpers, whatever is asked: a page has three looks and at most two
    // sheets are read ahead, so more could never all be busy.
    static constexpr int kMostDecoders = 16;

    // answerLimitMs: the limit above (tests shorten it to show a stuck helper). decoders: how
    // many decodes may run at once, from 1 to kMostDecoders.
    explicit ProcessDecodeRunner(const QString &helperPath, int answerLimitMs = kAnswerLimitMs,
                                 int decoders = 1);
    ~ProcessDecodeRunner() override;
    ProcessDecodeRunner(const ProcessDecodeRunner &) = delete;
    ProcessDecodeRunner &operator=(const ProcessDecodeRunner &) = delete;

    // One per core (QThread::idealThreadCount(), at least one), or QUORVEL_DECODERS when it is a
    // number from 1 up (at most kMostDecoders); one when QUORVEL_READ_AHEAD is "0" (which turns
    // the read-ahead and with it every decode ahead of the pass off). A ticket costs about half
    // a second of one core: the window and the scan thread take little, so each core is a
    // decoder.
    static int DecodersFromEnvironment();

    int decoders() const override { return m_decoders; }
    Job startDecode(const QImage &image, const TDecodeOptions &options, Priority priority = Priority::Pass) override;
    DecodeAnswer takeAnswer(Job job) override;
    void whenAnswered(Job job, std::function<void()> then) override;
    void dropJob(Job job) override;
    bool isAnswered(Job job) const override;
    Job startAlone(const QImage &image, const TDecodeOptions &options) override;

    bool isWaiting() const override;
    // The process id of the first helper, 0 while none runs.
    qint64 helperId() const;
    // How many decodes run now.
    int running() const;
    // How many decodes of pages on their way stopped for one of the pass's (see giveWay).
    int givenWay() const { return m_givenWay; }

private:
    struct Pending;
    Job queue(const QImage &image, const TDecodeOptions &options, Priority priority, bool alone);
    // Starts what may start on the free helpers.
    void schedule();
    // A helper for a decode of the pass's when none is free: the one that decodes a page on its
    // way, if that decode may stop and start again later. m_onHelper.end() when none may.
    std::vector<Job>::iterator giveWay();
    void answered(int helper, const DecodeAnswer &answer);
    // The job has its answer: those waiting for it hear of it from the main loop.
    void tellAnswered(Pending &pending);

    QString m_helperPath;
    int m_answerLimitMs;
    int m_decoders;
    std::vector<std::unique_ptr<DecodeHelper>> m_helpers;
    std::vector<Job> m_onHelper; // the job each helper decodes, 0 for none
    std::map<Job, std::unique_ptr<Pending>> m_jobs;
    std::deque<Job> m_waiting; // started, not yet on a helper, in the order started
    Job m_lastJob = 0;
    std::unique_ptr<QObject> m_context; // the answers are told through its queue
    int m_givenWay = 0;
};

// The decode runner of the window: the helper process when quorvel-decode sits in programDir
// (with `decoders` helpers), else (a build without the helper) the worker thread, which has no
// shield against a crash.
std::unique_ptr<DecodeRunner> MakePageDecodeRunner(const QString &programDir,
                                                   int decoders = 1);
