#pragma once

#include "reading/DecodeRunner.h"

// The real decode, except that its second run fails, as a library fault in mid-run would.
class SecondRunFailsRunner : public DecodeRunner
{
  public:
    int runs = 0;

  protected:
    DecodeAnswer decodeHere(const QImage &image, const TDecodeOptions &options) override
    {
        if (++runs == 2) {
            DecodeAnswer failed;
            failed.failed = true;
            failed.failure = QStringLiteral("the library gave up");
            return failed;
        }
        return DecodeRunner::decodeHere(image, options);
    }
};
