// Frames whose lines are padded, as a backend may send them: every line starts at its stride,
// not where the line before ended. Literal bytes, since the test backend's padded frames are of
// one colour and look the same whichever line a pixel is taken from.
#include "scan/ScanFrameAssembler.h"
#include "support/QtPrinters.h"

#include <QColor>
#include <QStringList>
#include <gtest/gtest.h>

#include <vector>

namespace
{

using Format = ScanFrameParameters::Format;

// Pads that no pixel of the page holds: a padding read as pixels shows.
struct PaddedCase {
    const char *name;
    // Red stands for three-pass colour: a red, a green and a blue frame, the green and blue ones
    // with 1 and 2 added to each pixel byte of `bytes`.
    Format format;
    int depth;
    int width;
    int bytesPerLine;
    const char *bytes; // hex, two lines
    QImage::Format pageFormat;
    std::vector<QRgb> pixels; // line by line
};

void PrintTo(const PaddedCase &c, std::ostream *out)
{
    *out << c.name;
}

ScanFrame frameOf(Format format, const PaddedCase &c, const QByteArray &bytes)
{
    ScanFrame frame;
    frame.parameters.format = format;
    frame.parameters.depth = c.depth;
    frame.parameters.pixelsPerLine = c.width;
    frame.parameters.bytesPerLine = c.bytesPerLine;
    frame.parameters.lines = 2;
    frame.data = bytes;
    return frame;
}

// The same bytes with `add` on each byte of a line's pixels, the pads left as they are.
QByteArray shifted(const QByteArray &bytes, int bytesPerLine, int pixelBytes, int add)
{
    QByteArray out = bytes;
    for (int i = 0; i < out.size(); ++i)
        if (i % bytesPerLine < pixelBytes)
            out[i] = char(uchar(out[i]) + add);
    return out;
}

class PaddedLines : public ::testing::TestWithParam<PaddedCase>
{
};

TEST_P(PaddedLines, EachLineStartsAtItsStride)
{
    const PaddedCase &c = GetParam();
    const QByteArray bytes = QByteArray::fromHex(c.bytes);
    ASSERT_EQ(bytes.size(), 2 * c.bytesPerLine);
    QVector<ScanFrame> frames;
    if (c.format == Format::Red) {
        const int pixelBytes = c.width * c.depth / 8;
        frames = {frameOf(Format::Green, c, shifted(bytes, c.bytesPerLine, pixelBytes, 1)),
                  frameOf(Format::Red, c, bytes),
                  frameOf(Format::Blue, c, shifted(bytes, c.bytesPerLine, pixelBytes, 2))};
    } else {
        frames = {frameOf(c.format, c, bytes)};
    }

    const QImage page = ScanFrameAssembler::assemble(frames, 200);
    ASSERT_EQ(page.format(), c.pageFormat);
    ASSERT_EQ(page.size(), QSize(c.width, 2));
    QStringList pixels;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            pixels.append(QColor(page.pixel(x, y)).name());
    QStringList expected;
    for (const QRgb pixel : c.pixels)
        expected.append(QColor(pixel).name());
    EXPECT_EQ(pixels, expected);
}

QRgb grey(int value)
{
    return qRgb(value, value, value);
}

const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kWhite = qRgb(255, 255, 255);

// 16-bit samples repeat their byte (0x4040 is 0x40 * 257), so they read the same in either
// byte order and map to that byte exactly in 8 bits.
INSTANTIATE_TEST_SUITE_P(
    Assembler, PaddedLines,
    ::testing::Values(
        PaddedCase{"EightBitGrey", Format::Gray, 8, 3, 4, "102030EE 405060EE",
                   QImage::Format_Grayscale8,
                   {grey(0x10), grey(0x20), grey(0x30), grey(0x40), grey(0x50), grey(0x60)}},
        // A set bit is black: 101 and 010, each line with a pad byte of set bits.
        PaddedCase{"OneBitGrey", Format::Gray, 1, 3, 2, "A0FF 40FF", QImage::Format_Mono,
                   {kBlack, kWhite, kBlack, kWhite, kBlack, kWhite}},
        PaddedCase{"SixteenBitGrey", Format::Gray, 16, 2, 6, "10102020EEEE 40405050EEEE",
                   QImage::Format_Grayscale16,
                   {grey(0x10), grey(0x20), grey(0x40), grey(0x50)}},
        PaddedCase{"EightBitColour", Format::Rgb, 8, 2, 8, "101112202122EEEE 404142505152EEEE",
                   QImage::Format_RGB888,
                   {qRgb(0x10, 0x11, 0x12), qRgb(0x20, 0x21, 0x22), qRgb(0x40, 0x41, 0x42),
                    qRgb(0x50, 0x51, 0x52)}},
        PaddedCase{"SixteenBitColour", Format::Rgb, 16, 1, 8, "101011111212EEEE 404041414242EEEE",
                   QImage::Format_RGBX64, {qRgb(0x10, 0x11, 0x12), qRgb(0x40, 0x41, 0x42)}},
        // A set bit is full intensity: 111 000 000 and 000 111 000, then a pad byte.
        PaddedCase{"OneBitColour", Format::Rgb, 1, 3, 3, "E000EE 1C00EE", QImage::Format_RGB888,
                   {kWhite, kBlack, kBlack, kBlack, kWhite, kBlack}},
        PaddedCase{"ThreePassColour", Format::Red, 8, 3, 4, "102030EE 405060EE",
                   QImage::Format_RGB888,
                   {qRgb(0x10, 0x11, 0x12), qRgb(0x20, 0x21, 0x22), qRgb(0x30, 0x31, 0x32),
                    qRgb(0x40, 0x41, 0x42), qRgb(0x50, 0x51, 0x52), qRgb(0x60, 0x61, 0x62)}}),
    [](const ::testing::TestParamInfo<PaddedCase> &info) { return std::string(info.param.name); });

} // namespace
