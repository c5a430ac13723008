#include "reading/ThreadDecodeRunner.h"

#include "dmtx/DataMatrixBarcode.h"

#include <QImage>
#include <QMetaObject>

#include <algorithm>

ThreadDecodeRunner::ThreadDecodeRunner()
    : m_worker(std::make_unique<QObject>()), m_context(std::make_unique<QObject>())
{
    m_thread.setObjectName(QStringLiteral("decode"));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

ThreadDecodeRunner::~ThreadDecodeRunner()
{
    // A decode on the worker runs to its end (libdmtx's search is bounded); the ones still
    // queued are dropped with the thread's queue, and the answers posted to the context go
    // with it.
    m_thread.quit();
    m_thread.wait();
    m_context.reset();
    // The worker object belongs to the finished thread; deleting it from here is safe now
    // that no event of that thread can reach it.
    m_worker.reset();
}

ThreadDecodeRunner::Job ThreadDecodeRunner::startGated(const QImage &image, const TDecodeOptions &options,
                                                       std::function<void()> gate)
{
    const Job job = ++m_lastJob;
    m_jobs[job];
    QObject *context = m_context.get(); // outlives the worker's thread
    QMetaObject::invokeMethod(
        m_worker.get(),
        [this, job, image, options, gate = std::move(gate), context] {
            if (gate)
                gate();
            const DecodeAnswer answer = decodeHere(image, options);
            QMetaObject::invokeMethod(context, [this, job, answer] { answered(job, answer); },
                                      Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return job;
}

ThreadDecodeRunner::Job ThreadDecodeRunner::answeredJob(const DecodeAnswer &answer)
{
    const Job job = ++m_lastJob;
    Pending &pending = m_jobs[job];
    pending.answered = true;
    pending.answer = answer;
    return job;
}

ThreadDecodeRunner::Job ThreadDecodeRunner::startDecode(const QImage &image, const TDecodeOptions &options,
                                                        Priority)
{
    return startGated(image, options, {});
}

ThreadDecodeRunner::Job ThreadDecodeRunner::startAlone(const QImage &image, const TDecodeOptions &options)
{
    // One worker: every decode runs alone.
    return startDecode(image, options);
}

void ThreadDecodeRunner::answered(Job job, const DecodeAnswer &answer)
{
    const auto found = m_jobs.find(job);
    if (found == m_jobs.end())
        return; // dropped
    found->second.answered = true;
    found->second.answer = answer;
    for (std::function<void()> &then : std::exchange(found->second.waiters, {}))
        then();
}

DecodeAnswer ThreadDecodeRunner::takeAnswer(Job job)
{
    const auto found = m_jobs.find(job);
    if (found == m_jobs.end() || !found->second.answered)
        return DecodeRunner::takeAnswer(job);
    DecodeAnswer answer = std::move(found->second.answer);
    m_jobs.erase(found);
    return answer;
}

void ThreadDecodeRunner::whenAnswered(Job job, std::function<void()> then)
{
    const auto found = m_jobs.find(job);
    if (found == m_jobs.end() || found->second.answered) {
        then();
        return;
    }
    found->second.waiters.push_back(std::move(then));
}

void ThreadDecodeRunner::dropJob(Job job)
{
    m_jobs.erase(job);
}

bool ThreadDecodeRunner::isAnswered(Job job) const
{
    const auto found = m_jobs.find(job);
    return found != m_jobs.end() && found->second.answered;
}

bool ThreadDecodeRunner::isWaiting() const
{
    return std::any_of(m_jobs.begin(), m_jobs.end(), [](const auto &job) { return !job.second.answered; });
}
