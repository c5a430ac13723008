#include "imaging/Rotation.h"

#include "base/QuorvelError.h"

#include <cstring>

namespace {

// Where the source pixel (x, y) of a width x height image lands after a counter-clockwise turn
// by quarters * 90 degrees.
struct Turn
{
    int quarters;
    int width;
    int height;

    QSize targetSize() const { return quarters % 2 ? QSize(height, width) : QSize(width, height); }

    // The source pixel that lands on target (tx, ty); one step right along a target row moves
    // the source position by (stepX, stepY).
    void sourceOf(int tx, int ty, int &sx, int &sy) const
    {
        switch (quarters) {
        case 1: sx = width - 1 - ty; sy = tx; break;
        case 2: sx = width - 1 - tx; sy = height - 1 - ty; break;
        case 3: sx = ty; sy = height - 1 - tx; break;
        default: sx = tx; sy = ty; break;
        }
    }
    void step(int &stepX, int &stepY) const
    {
        switch (quarters) {
        case 1: stepX = 0; stepY = 1; break;
        case 2: stepX = -1; stepY = 0; break;
        case 3: stepX = 0; stepY = -1; break;
        default: stepX = 1; stepY = 0; break;
        }
    }
};

template <int Bytes>
void TurnWholeBytes(const QImage &source, QImage &target, const Turn &turn)
{
    int stepX = 0, stepY = 0;
    turn.step(stepX, stepY);
    const qsizetype sourceStride = source.bytesPerLine();
    // One target pixel to the right is this many bytes further on in the source.
    const qsizetype sourceStep = qsizetype(stepX) * Bytes + qsizetype(stepY) * sourceStride;
    const uchar *const sourceBits = source.constBits();
    for (int ty = 0; ty < target.height(); ++ty) {
        int sx = 0, sy = 0;
        turn.sourceOf(0, ty, sx, sy);
        // An offset rather than a pointer: after the last pixel it may point before the image.
        qsizetype from = qsizetype(sy) * sourceStride + qsizetype(sx) * Bytes;
        uchar *to = target.scanLine(ty);
        for (int tx = 0; tx < target.width(); ++tx, from += sourceStep, to += Bytes)
            std::memcpy(to, sourceBits + from, Bytes);
    }
}

// One bit per pixel: Format_Mono keeps the first pixel in the high bit, Format_MonoLSB in the
// low bit.
void TurnBits(const QImage &source, QImage &target, const Turn &turn)
{
    const bool lsbFirst = source.format() == QImage::Format_MonoLSB;
    auto bitAt = [lsbFirst](const uchar *line, int x) {
        return (line[x >> 3] >> (lsbFirst ? (x & 7) : 7 - (x & 7))) & 1;
    };
    target.fill(0);
    for (int ty = 0; ty < target.height(); ++ty) {
        uchar *to = target.scanLine(ty);
        for (int tx = 0; tx < target.width(); ++tx) {
            int sx = 0, sy = 0;
            turn.sourceOf(tx, ty, sx, sy);
            if (bitAt(source.constScanLine(sy), sx))
                to[tx >> 3] |= uchar(1u << (lsbFirst ? (tx & 7) : 7 - (tx & 7)));
        }
    }
}

} // namespace

QImage RotateQuarterCcw(const QImage &image)
{
    return RotateCcw(image, 90);
}

QImage RotateCcw(const QImage &image, int degrees)
{
    if (degrees % 90 != 0)
        throw QuorvelError(QStringLiteral("Cannot turn an image by %1 degrees: only quarter turns "
                                          "are exact")
                               .arg(degrees));
    const Turn turn{((degrees / 90) % 4 + 4) % 4, image.width(), image.height()};
    if (image.isNull() || turn.quarters == 0)
        return image;

    QImage target(turn.targetSize(), image.format());
    if (target.isNull())
        throw QuorvelError(QStringLiteral("Cannot turn an image of %1 x %2 pixels: out of memory")
                               .arg(image.width())
                               .arg(image.height()));
    target.setColorTable(image.colorTable());
    if (turn.quarters % 2) {
        target.setDotsPerMeterX(image.dotsPerMeterY());
        target.setDotsPerMeterY(image.dotsPerMeterX());
    } else {
        target.setDotsPerMeterX(image.dotsPerMeterX());
        target.setDotsPerMeterY(image.dotsPerMeterY());
    }

    switch (image.depth()) {
    case 1: TurnBits(image, target, turn); break;
    case 8: TurnWholeBytes<1>(image, target, turn); break;
    case 16: TurnWholeBytes<2>(image, target, turn); break;
    case 24: TurnWholeBytes<3>(image, target, turn); break;
    case 32: TurnWholeBytes<4>(image, target, turn); break;
    case 64: TurnWholeBytes<8>(image, target, turn); break;
    case 128: TurnWholeBytes<16>(image, target, turn); break;
    default:
        throw QuorvelError(
            QStringLiteral("Cannot turn an image with %1 bits per pixel").arg(image.depth()));
    }
    return target;
}
