/*
 * Checks the quarter-turn functions on hand-placed pixels and on a pattern image in nine formats.
 * The tests cover which way a counter-clockwise turn goes, that -90 and 270 agree, and that
 * format, colour table and swapped resolution survive. They also check that four turns or 360 give
 * the original, that two quarter turns equal 180, and that 45 degrees throws QuorvelError.
 * PixelsOf turns images into nested vectors, so whole images compare exactly and a failure prints
 * every pixel.
 */
#include "base/QuorvelError.h"
#include "imaging/Rotation.h"
#include "support/ImagingSamples.h"

#include <gtest/gtest.h>

namespace {

// The colour of every pixel, row by row, for exact comparisons that print well.
std::vector<std::vector<QRgb>> PixelsOf(const QImage &image)
{
    // pixel() returns QRgb for every format, so images of different formats compare by colour.
    std::vector<std::vector<QRgb>> rows;
    for (int y = 0; y < image.height(); ++y) {
        rows.emplace_back();
        for (int x = 0; x < image.width(); ++x)
            rows.back().push_back(image.pixel(x, y));
    }
    return rows;
}

TEST(Rotation, QuarterTurnCounterClockwiseMovesTopEdgeToLeftEdge)
{
    //  a b c        c f
    //  d e f   ->   b e
    //               a d
    const QRgb a = qRgb(1, 0, 0), b = qRgb(2, 0, 0), c = qRgb(3, 0, 0);
    const QRgb d = qRgb(4, 0, 0), e = qRgb(5, 0, 0), f = qRgb(6, 0, 0);
    QImage image(3, 2, QImage::Format_RGB888);
    const QRgb source[2][3] = {{a, b, c}, {d, e, f}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.setPixel(x, y, source[y][x]);

    const QImage turned = RotateQuarterCcw(image);

    ASSERT_EQ(turned.size(), QSize(2, 3));
    EXPECT_EQ(turned.format(), QImage::Format_RGB888);
    const std::vector<std::vector<QRgb>> expected = {{c, f}, {b, e}, {a, d}};
    EXPECT_EQ(PixelsOf(turned), expected);
}

TEST(Rotation, MinusNinetyIsAQuarterTurnClockwise)
{
    //  a b c        d a
    //  d e f   ->   e b
    //               f c
    QImage image(3, 2, QImage::Format_Grayscale8);
    // Each grey is 10 times its place in reading order: a is 10, d is 40 and f is 60.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.setPixel(x, y, qRgb(10 * (1 + x + 3 * y), 10 * (1 + x + 3 * y), 10 * (1 + x + 3 * y)));
    auto grey = [](int v) { return qRgb(v, v, v); };
    // The first turned row is d then a, 40 then 10: the bottom-left pixel ends up at the top left.
    const std::vector<std::vector<QRgb>> expected = {
        {grey(40), grey(10)}, {grey(50), grey(20)}, {grey(60), grey(30)}};
    EXPECT_EQ(PixelsOf(RotateCcw(image, -90)), expected);
    EXPECT_EQ(PixelsOf(RotateCcw(image, 270)), expected);
}

class RotationFormat : public testing::TestWithParam<QImage::Format>
{
};

TEST_P(RotationFormat, KeepsFormatColourTableAndResolution)
{
    QImage image = PatternImage(13, 6, GetParam());
    // The two axes get different resolutions so that a missing swap shows. The turned image's x
    // axis is the source's y axis.
    image.setDotsPerMeterX(7874);
    image.setDotsPerMeterY(11811);
    const QImage turned = RotateQuarterCcw(image);
    EXPECT_EQ(turned.format(), image.format());
    EXPECT_EQ(turned.colorTable(), image.colorTable());
    EXPECT_EQ(turned.dotsPerMeterX(), 11811);
    EXPECT_EQ(turned.dotsPerMeterY(), 7874);
    // Every pixel moved, none changed: the source's left column is the turned image's bottom row.
    for (int y = 0; y < image.height(); ++y)
        EXPECT_EQ(turned.pixel(y, image.width() - 1), image.pixel(0, y)) << "row " << y;
}

TEST_P(RotationFormat, FourQuarterTurnsGiveTheOriginalBack)
{
    // Odd sides and a width that is no multiple of 8 catch slips in row padding and bit order.
    const QImage image = PatternImage(13, 6, GetParam());
    QImage turned = image;
    for (int i = 0; i < 4; ++i) {
        turned = RotateQuarterCcw(turned);
        // After one to three turns the image must differ from the source. A turn that did nothing
        // would otherwise pass the four-turn check.
        if (i < 3) {
            EXPECT_NE(PixelsOf(turned), PixelsOf(image)) << "after " << i + 1 << " turns";
        }
    }
    EXPECT_EQ(PixelsOf(turned), PixelsOf(image));
    EXPECT_EQ(PixelsOf(RotateCcw(image, 360)), PixelsOf(image));
}

TEST_P(RotationFormat, TwoQuarterTurnsAreOneHalfTurn)
{
    const QImage image = PatternImage(13, 6, GetParam());
    const QImage twice = RotateQuarterCcw(RotateQuarterCcw(image));
    const QImage half = RotateCcw(image, 180);
    EXPECT_EQ(half.size(), image.size());
    EXPECT_EQ(PixelsOf(twice), PixelsOf(half));
    // A half turn moves the bottom-right corner of the 13 by 6 image, (12, 5), to (0, 0).
    EXPECT_EQ(half.pixel(0, 0), image.pixel(12, 5));
    // -90 is three quarter turns: a half turn followed by one more quarter turn.
    EXPECT_EQ(PixelsOf(RotateCcw(image, -90)), PixelsOf(RotateQuarterCcw(half)));
}

// Formats cover both 1-bit bit orders, indexed and grey 8-bit, and 16-, 24-, 32- and 64-bit
// pixels.
INSTANTIATE_TEST_SUITE_P(Formats, RotationFormat,
                         testing::Values(QImage::Format_Mono, QImage::Format_MonoLSB,
                                         QImage::Format_Indexed8, QImage::Format_Grayscale8,
                                         QImage::Format_RGB16, QImage::Format_RGB888,
                                         QImage::Format_RGB32, QImage::Format_ARGB32,
                                         QImage::Format_RGBA64));

TEST(Rotation, RefusesAnglesBetweenQuarterTurns)
{
    // 45 degrees is no multiple of a quarter turn, so it throws instead of resampling.
    EXPECT_THROW(RotateCcw(PatternImage(4, 4, QImage::Format_RGB888), 45), QuorvelError);
}

} // namespace
