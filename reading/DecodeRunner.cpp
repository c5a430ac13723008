/*
 * Each job gets a number from a counter and lives in one of two maps. m_answers holds answers
 * until takeAnswer() removes them. m_pending holds jobs whose answer comes later, with the
 * callbacks waiting for them, until deliver() moves the answer into m_answers and runs those
 * callbacks. This base runner decodes inside startDecode() on the calling thread, so each job it
 * starts is answered before startDecode() returns.
 */
#include "reading/DecodeRunner.h"

#include "base/QuorvelError.h"
#include "dmtx/DataMatrixBarcode.h"

#include <QImage>

DecodeRunner::~DecodeRunner() = default;

DecodeAnswer DecodeRunner::decodeHere(const QImage &image, const TDecodeOptions &options)
{
    // The lines found before a failure stay with the answer.
    return FindDataMatrix(image, options);
}

DecodeRunner::Job DecodeRunner::startDecode(const QImage &image, const TDecodeOptions &options,
                                            Priority)
{
    return answeredJob(decodeHere(image, options));
}

DecodeRunner::Job DecodeRunner::answeredJob(const DecodeAnswer &answer)
{
    // Pre-increment from 0 makes the first job 1, and each later one is new, so a number that was
    // taken or dropped is never handed out again.
    const Job job = ++m_lastJob;
    m_answers[job] = answer;
    return job;
}

DecodeRunner::Job DecodeRunner::pendingJob()
{
    const Job job = ++m_lastJob;
    // operator[] inserts an empty waiting list; the entry's presence alone marks the job as
    // pending.
    m_pending[job];
    return job;
}

void DecodeRunner::deliver(Job job, const DecodeAnswer &answer)
{
    const auto pending = m_pending.find(job);
    if (pending == m_pending.end())
        return; // dropped
    // The callbacks are moved out and the entry erased before they run, so a callback that calls
    // takeAnswer() finds the answer, and whenAnswered() on this job runs at once instead of adding
    // to the list being walked.
    const std::vector<std::function<void()>> waiting = std::move(pending->second);
    m_pending.erase(pending);
    m_answers[job] = answer;
    for (const std::function<void()> &then : waiting)
        then();
}

DecodeAnswer DecodeRunner::takeAnswer(Job job)
{
    const auto found = m_answers.find(job);
    if (found == m_answers.end()) {
        DecodeAnswer unknown;
        unknown.failed = true;
        unknown.failure = QStringLiteral("No decode was started for this page");
        return unknown;
    }
    // The answer is moved out and erased, so taking the same job twice gives the failure above the
    // second time.
    DecodeAnswer answer = std::move(found->second);
    m_answers.erase(found);
    return answer;
}

void DecodeRunner::whenAnswered(Job job, std::function<void()> then)
{
    const auto pending = m_pending.find(job);
    if (pending == m_pending.end()) {
        then();
        return;
    }
    pending->second.push_back(std::move(then));
}

CallbackAwaiter<DecodeAnswer> DecodeRunner::answerOf(Job job)
{
    return CallbackAwaiter<DecodeAnswer>([this, job](CallbackAwaiter<DecodeAnswer>::Answer answer) {
        // The answer is taken inside the whenAnswered() callback, so it is taken only once
        // delivered, or at once when it is there already or the job is unknown (then as the
        // failure).
        whenAnswered(job, [this, job, answer = std::move(answer)] { answer(takeAnswer(job)); });
    });
}

void DecodeRunner::dropJob(Job job)
{
    // A pending job erased here makes a later deliver() find nothing and return, and its waiting
    // callbacks are dropped without being called.
    m_answers.erase(job);
    m_pending.erase(job);
}

bool DecodeRunner::isAnswered(Job job) const
{
    return m_answers.count(job) != 0;
}

DecodeRunner::Job DecodeRunner::startAlone(const QImage &image, const TDecodeOptions &options)
{
    // The qualified call bypasses virtual dispatch, so even in a subclass this runs the base
    // decode right here on the calling thread.
    return DecodeRunner::startDecode(image, options, Priority::Pass);
}
