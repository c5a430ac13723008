#pragma once

#include "base/Task.h"
#include "reading/DecodeRunner.h"
#include "reading/TicketReader.h"

#include <functional>
#include <optional>

// Blocking forms of the reading's waits, for the command-line tools, the benchmarks and the
// tests: each serves the calling thread's queue in a loop of its own until the answer is there.
// The window never calls them; its work goes on as the answers come.

// Waits for the job's answer and takes it.
DecodeAnswer WaitForAnswer(DecodeRunner &runner, DecodeRunner::Job job);
// Decodes image through runner, filing nothing (see DecodeTicket).
DecodeAnswer DecodeTicket(const QImage &image, const TDecodeOptions &options, DecodeRunner &runner);
// DecodePageLooks, waited for.
DecodeAnswer DecodePage(const QImage &pageImage, const QImage &scanned, const PageReadOptions &options,
                        DecodeRunner &runner, std::optional<DecodeRunner::Job> firstLook = std::nullopt);

// Serves the calling thread's queue until done() is true.
void WaitUntil(const std::function<bool()> &done);
// Runs task to its end, serving the queue meanwhile, and gives its result; its failure is thrown.
template <typename T> T WaitForTask(Task<T> task)
{
    bool ended = false;
    task.start([&ended](std::exception_ptr) { ended = true; });
    WaitUntil([&ended] { return ended; });
    return task.result();
}
