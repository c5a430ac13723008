#pragma once

#include "reading/ProcessDecodeRunner.h"
#include "support/DecodeHelperPath.h"

#include <chrono>

// The window's decode helpers (quorvel-decode in the build folder) with a count of the decodes
// asked of them and of those made again alone, so a test or a benchmark can tell what a page
// cost.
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

    int decodes = 0;
    int alone = 0;
};
