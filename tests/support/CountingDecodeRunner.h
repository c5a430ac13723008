#pragma once

#include "reading/DecodeRunner.h"

// The decode seam with a count: runs each decode here, on the calling thread, and counts them,
// so a test can tell what a page cost.
class CountingDecodeRunner : public DecodeRunner
{
  public:
    void run(const std::function<void()> &job) override
    {
        ++decodes;
        job();
    }
    int decodes = 0;
};
