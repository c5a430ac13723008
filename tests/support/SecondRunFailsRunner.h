#pragma once

#include "reading/DecodeRunner.h"

// The real decode, except that its second run fails, as a library fault in mid-run would. It
// says it has decoderCount decoders, so the reading takes the way it takes with that many (the
// looks in turn, or side by side); each decode still answers at once.
class SecondRunFailsRunner : public DecodeRunner
{
  public:
    int runs = 0;
    int decoderCount = 1;
    int decoders() const override { return decoderCount; }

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
