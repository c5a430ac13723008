#pragma once

#include "reading/DecodeRunner.h"

// The decode seam with a count: runs each decode here, on the calling thread, and counts them,
// so a test can tell what a page cost.
class CountingDecodeRunner : public DecodeRunner
{
  public:
    DecodeAnswer decodeHere(const QImage &image, const TDecodeOptions &options) override
    {
        ++decodes;
        return DecodeRunner::decodeHere(image, options);
    }
    int decodes = 0;
};
