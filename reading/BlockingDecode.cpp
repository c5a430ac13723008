/*
 * Blocking waits built on one loop that serves the thread's event queue until a flag set by a
 * callback turns true; each wait registers its callback before it starts looping, and it takes the
 * answer only after the flag is set.
 */
#include "reading/BlockingDecode.h"

#include <QCoreApplication>
#include <QEventLoop>

void WaitUntil(const std::function<bool()> &done)
{
    // Each answer comes through the queue: done() is asked again after every turn.
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

DecodeAnswer WaitForAnswer(DecodeRunner &runner, DecodeRunner::Job job)
{
    bool answered = false;
    runner.whenAnswered(job, [&answered] { answered = true; });
    WaitUntil([&answered] { return answered; });
    return runner.takeAnswer(job);
}

DecodeAnswer DecodeTicket(const QImage &image, const TDecodeOptions &options, DecodeRunner &runner)
{
    // Started without a priority argument, unlike the arrival decodes.
    return WaitForAnswer(runner, runner.startDecode(image, options));
}

DecodeAnswer DecodePage(const QImage &pageImage, const QImage &scanned, const PageReadOptions &options,
                        DecodeRunner &runner, std::optional<DecodeRunner::Job> firstLook)
{
    return WaitForTask(DecodePageLooks(pageImage, scanned, options, runner, firstLook));
}
