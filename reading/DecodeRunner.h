#pragma once

#include "base/CallbackAwaiter.h"
#include "dmtx/DecodeAnswer.h"

#include <QImage>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

struct TDecodeOptions;

// Where the decode of one page runs. This one runs it right here, on the calling thread, as
// the tests and the headless reader want it, and each answer is there at once; ThreadDecodeRunner
// moves it off the GUI thread, ProcessDecodeRunner into helper processes, as many at once as
// there are decoders. Those answer later, through the main loop: nothing here waits for a decode
// that runs elsewhere (AnswerWait has the command-line tools' blocking wait).
class DecodeRunner
{
public:
    // A decode started with startDecode(), until its answer is taken or it is dropped.
    using Job = quint64;
    // Which started decode a free decoder takes first: the pass's own before those of pages
    // still on their way to the pass.
    enum class Priority { Pass, Arrival };

    virtual ~DecodeRunner();
    // A decode started here has no answer yet.
    virtual bool isWaiting() const { return !m_pending.empty(); }

    // How many decodes may run at once. This runner decodes in startDecode() itself, and the
    // answer waits to be taken.
    virtual int decoders() const { return 1; }
    // Starts the decode of image; its answer is taken with takeAnswer(), or it is dropped.
    virtual Job startDecode(const QImage &image, const TDecodeOptions &options,
                            Priority priority = Priority::Pass);
    // The job's answer, once it has one (isAnswered, whenAnswered); the job is then forgotten.
    // A job the runner does not know (dropped, taken already) or that has no answer yet answers
    // with a failure.
    virtual DecodeAnswer takeAnswer(Job job);
    // Calls then once the job has its answer: at once when it has it already or the runner does
    // not know the job, otherwise later, from the main loop.
    virtual void whenAnswered(Job job, std::function<void()> then);
    // Awaits the job's answer and takes it.
    CallbackAwaiter<DecodeAnswer> answerOf(Job job);
    // The answer is not wanted: a job still waiting to run never runs.
    virtual void dropJob(Job job);
    // Whether the job has its answer already.
    virtual bool isAnswered(Job job) const;
    // Starts the decode of image to run while no other decode runs: it starts once the decodes
    // running have ended, and no other starts until it has ended.
    virtual Job startAlone(const QImage &image, const TDecodeOptions &options);

protected:
    // Decodes here: DecodeDataMatrix, its failure caught into the answer with the lines found
    // before it. Tests count the decodes made here.
    virtual DecodeAnswer decodeHere(const QImage &image, const TDecodeOptions &options);
    // A job whose answer is there already.
    Job answeredJob(const DecodeAnswer &answer);
    // A job whose answer comes later, through deliver(); until then whenAnswered() keeps those
    // who wait for it.
    Job pendingJob();
    // The pending job's answer: those waiting for it hear of it now. A dropped job's is forgotten.
    void deliver(Job job, const DecodeAnswer &answer);

private:
    std::map<Job, DecodeAnswer> m_answers;
    std::map<Job, std::vector<std::function<void()>>> m_pending; // and who waits for each
    Job m_lastJob = 0;
};
