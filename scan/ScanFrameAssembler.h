#pragma once

#include "scan/ScanDevice.h"

#include <QByteArray>
#include <QImage>
#include <QVector>

// One frame as read: its parameters and every byte of it.
struct ScanFrame {
    ScanFrameParameters parameters;
    QByteArray data;
};

// Turns the frames of one sheet into the page:
//   one grey frame: 1 bit (1 is black) -> Mono, 8 bits -> Grayscale8, 16 bits -> Grayscale16;
//   one RGB frame, or a red, a green and a blue frame in any order (three-pass):
//   1 or 8 bits -> RGB888, 16 bits -> RGBX64.
// Samples of 16 bits are in the host's byte order, as SANE sends them. Lines may be padded:
// bytesPerLine is the stride, pixelsPerLine the width. A frame of unknown height (lines -1)
// holds as many whole lines as its bytes make. The page carries dpi in both directions (none
// when dpi is 0 or less).
class ScanFrameAssembler
{
  public:
    // A null image when the frames don't make a page (no frames, a missing colour, sizes that
    // disagree, a depth or stride that can't be).
    static QImage assemble(const QVector<ScanFrame> &frames, double dpi);

    // The bytes a frame's parameters promise (-1 when the height is not known, 0 when they
    // make no sense).
    static qint64 promisedBytes(const ScanFrameParameters &parameters);
};
