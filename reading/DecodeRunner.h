#pragma once

#include "reading/DecodeAnswer.h"

#include <QImage>
#include <QStringList>

#include <functional>
#include <map>

struct TDecodeOptions;

// Where the decode of one page runs. This one runs it right here, on the calling thread, as
// the tests and the headless reader want it; ThreadDecodeRunner moves it off the GUI thread,
// ProcessDecodeRunner into helper processes, two at once where there are two decoders.
// Whatever the job throws leaves run() on the calling thread, so a failure reads the same
// wherever the decode ran.
class DecodeRunner
{
public:
    // A decode started with startDecode(), until its answer is taken or it is dropped.
    using Job = quint64;
    // Which started decode a free decoder takes first: the pass's own before those of pages
    // still on their way to the pass.
    enum class Priority { Pass, Arrival };

    virtual ~DecodeRunner();
    // Runs job to its end. The job touches no widget: it fills data that the caller reads
    // once run() has returned.
    virtual void run(const std::function<void()> &job);
    // Decodes the DataMatrix symbols of image into lines, and says whether a line was cut at a
    // zero byte (see DecodeDataMatrix). This one runs DecodeDataMatrix through run(). On a
    // failure the lines found before it stay in lines and the failure is thrown.
    virtual void decode(const QImage &image, const TDecodeOptions &options, QStringList &lines,
                        bool &cutAtZeroByte);
    // decode(), its failure caught into the answer with the lines found before it.
    DecodeAnswer answer(const QImage &image, const TDecodeOptions &options);
    // True while run() or decode() waits for work that runs elsewhere.
    virtual bool isWaiting() const { return false; }

    // How many decodes may run at once. With one, startDecode() decodes at once, through
    // decode(), and the answer waits to be taken.
    virtual int decoders() const { return 1; }
    // Starts the decode of image; its answer is taken with takeAnswer(), or it is dropped.
    virtual Job startDecode(const QImage &image, const TDecodeOptions &options,
                            Priority priority = Priority::Pass);
    // Waits until the job has its answer (the caller's queue is served meanwhile where the
    // decode runs elsewhere) and gives it; the job is then forgotten. A job the runner does not
    // know (dropped, taken already) answers with a failure.
    virtual DecodeAnswer takeAnswer(Job job);
    // The answer is not wanted: a job still waiting to run never runs.
    virtual void dropJob(Job job);
    // Whether the job has its answer already.
    virtual bool isAnswered(Job job) const;
    // Decodes image while no other decode runs: the decodes running are waited for, and no
    // other starts until this one has ended.
    virtual DecodeAnswer decodeAlone(const QImage &image, const TDecodeOptions &options);

private:
    std::map<Job, DecodeAnswer> m_answers;
    Job m_lastJob = 0;
};
