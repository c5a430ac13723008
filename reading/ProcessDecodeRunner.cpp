#include "reading/ProcessDecodeRunner.h"

#include "base/QuorvelError.h"
#include "dmtx/DataMatrixBarcode.h"
#include "reading/DecodeHelper.h"
#include "reading/ThreadDecodeRunner.h"

#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <QFileInfo>
#include <QImage>

#include <algorithm>

struct ProcessDecodeRunner::Pending
{
    enum class State { Waiting, Running, Answered };
    // Until it is sent; a page's on its way until it is answered, since it may have to give way
    // and start again.
    QImage image;
    TDecodeOptions options;
    Priority priority = Priority::Pass;
    bool alone = false;
    State state = State::Waiting;
    bool dropped = false; // forgotten as soon as it has ended
    DecodeAnswer answer;
    QElapsedTimer running; // since it went to a helper
    std::vector<std::function<void()>> waiters; // told when it is answered
};

ProcessDecodeRunner::ProcessDecodeRunner(const QString &helperPath, int answerLimitMs, int decoders)
    : m_helperPath(helperPath), m_answerLimitMs(answerLimitMs),
      m_decoders(std::clamp(decoders, 1, kMostDecoders)), m_context(std::make_unique<QObject>())
{
    for (int i = 0; i < m_decoders; ++i) {
        m_helpers.push_back(std::make_unique<DecodeHelper>(
            m_helperPath, m_answerLimitMs, [this, i](const DecodeAnswer &answer) { answered(i, answer); }));
        m_onHelper.push_back(0);
    }
}

ProcessDecodeRunner::~ProcessDecodeRunner() = default;

int ProcessDecodeRunner::DecodersFromEnvironment()
{
    if (qgetenv("QUORVEL_READ_AHEAD") == "0")
        return 1;
    bool given = false;
    const int asked = qEnvironmentVariableIntValue("QUORVEL_DECODERS", &given);
    if (given && asked >= 1)
        return std::min(asked, kMostDecoders);
    return std::clamp(QThread::idealThreadCount(), 1, kMostDecoders);
}

qint64 ProcessDecodeRunner::helperId() const
{
    return m_helpers.front()->processId();
}

int ProcessDecodeRunner::running() const
{
    return int(std::count_if(m_onHelper.begin(), m_onHelper.end(), [](Job job) { return job != 0; }));
}

ProcessDecodeRunner::Job ProcessDecodeRunner::queue(const QImage &image, const TDecodeOptions &options,
                                                    Priority priority, bool alone)
{
    const Job job = ++m_lastJob;
    auto pending = std::make_unique<Pending>();
    pending->image = image;
    pending->options = options;
    pending->priority = priority;
    pending->alone = alone;
    m_jobs[job] = std::move(pending);
    m_waiting.push_back(job);
    schedule();
    return job;
}

void ProcessDecodeRunner::schedule()
{
    for (;;) {
        const auto isAlone = [this](Job job) { return job != 0 && m_jobs.at(job)->alone; };
        if (std::any_of(m_onHelper.begin(), m_onHelper.end(), isAlone))
            break; // a decode alone runs: nothing starts beside it
        // The pass's own decodes first, then those of pages on their way, each in order.
        auto next = std::find_if(m_waiting.begin(), m_waiting.end(),
                                 [this](Job job) { return m_jobs.at(job)->priority == Priority::Pass; });
        if (next == m_waiting.end())
            next = m_waiting.begin();
        if (next == m_waiting.end())
            break;
        const Job job = *next;
        Pending &pending = *m_jobs.at(job);
        // A decode alone waits for those running; none starts before it meanwhile.
        if (pending.alone && running() > 0)
            break;
        auto free = std::find(m_onHelper.begin(), m_onHelper.end(), Job(0));
        // (A decode that gives way goes back among the waiting: next is no longer valid.)
        if (free == m_onHelper.end() && pending.priority == Priority::Pass && !pending.alone)
            free = giveWay();
        if (free == m_onHelper.end())
            break;
        m_waiting.erase(std::find(m_waiting.begin(), m_waiting.end(), job));
        const int helper = int(free - m_onHelper.begin());
        if (running() > 0) {
            pending.answer.overlapped = true;
            for (Job other : m_onHelper)
                if (other != 0)
                    m_jobs.at(other)->answer.overlapped = true;
        }
        QString failure;
        pending.running.start();
        // With two decoders or more every decode shares the processors: each search makes up
        // for it, so that it searches as far as one decoder alone.
        if (!m_helpers[size_t(helper)]->start(pending.image, pending.options, m_decoders > 1, failure)) {
            pending.answer.failed = true;
            pending.answer.failure = failure;
            pending.state = Pending::State::Answered;
            pending.image = QImage();
            tellAnswered(pending);
            if (pending.dropped)
                m_jobs.erase(job);
            continue;
        }
        pending.state = Pending::State::Running;
        if (pending.priority == Priority::Pass)
            pending.image = QImage();
        m_onHelper[size_t(helper)] = job;
    }
}

std::vector<ProcessDecodeRunner::Job>::iterator ProcessDecodeRunner::giveWay()
{
    // The pass waits for nothing but its own page: the decode of a page on its way that has not
    // yet run half its time limit stops and starts again later, from the start. One further on
    // would lose more than the pass gains.
    const auto mayGiveWay = [this](Job job) {
        const Pending &running = *m_jobs.at(job);
        const int limitMs = running.options.timeLimitMs;
        return running.priority == Priority::Arrival && limitMs > 0 && !running.alone &&
               running.running.elapsed() * 2 < limitMs;
    };
    // The page furthest on, which the pass needs last.
    auto latest = m_onHelper.end();
    for (auto on = m_onHelper.begin(); on != m_onHelper.end(); ++on)
        if (*on != 0 && mayGiveWay(*on) && (latest == m_onHelper.end() || *on > *latest))
            latest = on;
    if (latest == m_onHelper.end())
        return latest;
    const Job job = std::exchange(*latest, 0);
    m_helpers[size_t(latest - m_onHelper.begin())]->abandon();
    Pending &pending = *m_jobs.at(job);
    pending.answer = DecodeAnswer();
    if (pending.dropped) {
        m_jobs.erase(job);
    } else {
        pending.state = Pending::State::Waiting;
        // Back among the waiting in the order it was started.
        m_waiting.insert(std::upper_bound(m_waiting.begin(), m_waiting.end(), job), job);
    }
    ++m_givenWay;
    return latest;
}

void ProcessDecodeRunner::answered(int helper, const DecodeAnswer &answer)
{
    const Job job = std::exchange(m_onHelper[size_t(helper)], 0);
    if (job != 0) {
        Pending &pending = *m_jobs.at(job);
        const bool overlapped = pending.answer.overlapped;
        pending.answer = answer;
        pending.answer.overlapped = overlapped;
        pending.state = Pending::State::Answered;
        tellAnswered(pending);
        if (pending.dropped)
            m_jobs.erase(job);
    }
    schedule();
}

void ProcessDecodeRunner::tellAnswered(Pending &pending)
{
    // From the main loop, never from inside the runner's own bookkeeping: whoever hears of it
    // may start the next decode at once.
    for (std::function<void()> &then : std::exchange(pending.waiters, {}))
        QMetaObject::invokeMethod(m_context.get(), std::move(then), Qt::QueuedConnection);
}

void ProcessDecodeRunner::whenAnswered(Job job, std::function<void()> then)
{
    const auto found = m_jobs.find(job);
    if (found == m_jobs.end() || found->second->state == Pending::State::Answered) {
        then();
        return;
    }
    found->second->waiters.push_back(std::move(then));
}

bool ProcessDecodeRunner::isWaiting() const
{
    return std::any_of(m_jobs.begin(), m_jobs.end(), [](const auto &job) {
        return !job.second->dropped && job.second->state != Pending::State::Answered;
    });
}

ProcessDecodeRunner::Job ProcessDecodeRunner::startDecode(const QImage &image, const TDecodeOptions &options,
                                                          Priority priority)
{
    return queue(image, options, priority, false);
}

bool ProcessDecodeRunner::isAnswered(Job job) const
{
    const auto found = m_jobs.find(job);
    return found != m_jobs.end() && found->second->state == Pending::State::Answered;
}

DecodeAnswer ProcessDecodeRunner::takeAnswer(Job job)
{
    const auto found = m_jobs.find(job);
    if (found == m_jobs.end() || found->second->state != Pending::State::Answered)
        return DecodeRunner::takeAnswer(job); // not a job of this runner's, or not answered
    DecodeAnswer answer = std::move(found->second->answer);
    m_jobs.erase(found);
    return answer;
}

void ProcessDecodeRunner::dropJob(Job job)
{
    const auto found = m_jobs.find(job);
    if (found == m_jobs.end())
        return;
    switch (found->second->state) {
    case Pending::State::Waiting:
        m_waiting.erase(std::find(m_waiting.begin(), m_waiting.end(), job));
        m_jobs.erase(found);
        break;
    case Pending::State::Running:
        // The helper goes on with it; its answer is forgotten when it comes.
        found->second->dropped = true;
        break;
    case Pending::State::Answered:
        m_jobs.erase(found);
        break;
    }
}

ProcessDecodeRunner::Job ProcessDecodeRunner::startAlone(const QImage &image, const TDecodeOptions &options)
{
    return queue(image, options, Priority::Pass, true);
}

std::unique_ptr<DecodeRunner> MakePageDecodeRunner(const QString &programDir, int decoders)
{
    const QString helper = programDir + QStringLiteral("/quorvel-decode");
    if (QFileInfo(helper).isExecutable()) {
        auto runner = std::make_unique<ProcessDecodeRunner>(helper, ProcessDecodeRunner::kAnswerLimitMs, decoders);
        return runner;
    }
    // Without the helper beside the program (a build that left it out) the page decodes on a
    // worker thread: the window stays live, but a crash in libdmtx then ends the station.
    return std::make_unique<ThreadDecodeRunner>();
}
