#pragma once

#include "reading/ProcessDecodeRunner.h"
#include "support/DecodeHelperPath.h"

#include <chrono>

// The window's decode helpers (quorvel-decode in the build folder) with a count of the decodes
// asked of them and of those made again alone, and the time their answers were waited for, so a
// test or a benchmark can tell what a page cost.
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
    DecodeAnswer decodeAlone(const QImage &image, const TDecodeOptions &options) override
    {
        ++decodes;
        ++alone;
        return ProcessDecodeRunner::decodeAlone(image, options); // waits through takeAnswer
    }
    DecodeAnswer takeAnswer(Job job) override
    {
        const auto start = std::chrono::steady_clock::now();
        DecodeAnswer answer = ProcessDecodeRunner::takeAnswer(job);
        waited += std::chrono::steady_clock::now() - start;
        return answer;
    }

    int decodes = 0;
    int alone = 0;
    std::chrono::steady_clock::duration waited{};
};
