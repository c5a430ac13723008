#pragma once

#include "reading/ProcessDecodeRunner.h"
#include "support/DecodeHelperPath.h"

#include <chrono>

// The window's decode helpers (quorvel-decode in the build folder) with a count of the decodes
// asked of them and of those made again alone, and the time from each wait for an answer still
// to come until it came, so a test or a benchmark can tell what a page cost.
class CountingHelpers : public ProcessDecodeRunner
{
  public:
    explicit CountingHelpers(int decoders)
        : ProcessDecodeRunner(DecodeHelperPath(), kAnswerLimitMs, decoders)
    {
    }
    Job startDecode(const QImage &image, const TDecodeOptions &options, Priority priority) override
    {
        ++decodes;
        return ProcessDecodeRunner::startDecode(image, options, priority);
    }
    Job startAlone(const QImage &image, const TDecodeOptions &options) override
    {
        ++decodes;
        ++alone;
        return ProcessDecodeRunner::startAlone(image, options);
    }

    void whenAnswered(Job job, std::function<void()> then) override
    {
        if (isAnswered(job)) {
            ProcessDecodeRunner::whenAnswered(job, std::move(then));
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        ProcessDecodeRunner::whenAnswered(job, [this, start, then = std::move(then)] {
            waited += std::chrono::steady_clock::now() - start;
            then();
        });
    }

    int decodes = 0;
    int alone = 0;
    std::chrono::steady_clock::duration waited{};
};
