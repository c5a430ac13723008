#include "base/QuorvelError.h"
#include "imaging/Lanczos3Resampler.h"
#include "support/ImagingSamples.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// A colour step edge: dark on the left, light on the right, each channel at its own levels, and
// a second step half way down so that both passes see an edge.
QImage StepEdge(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2;
            const bool low = y >= height / 2;
            image.setPixel(x, y, qRgb(right ? 240 : 10, low ? 200 : 40, right != low ? 255 : 0));
        }
    return image;
}

// The largest difference of any channel between a and b, leaving out a margin of marginX and
// marginY pixels along the edges, where the edge treatment differs by design: Pillow drops the
// taps beyond an edge, this resampler repeats the edge pixel.
int LargestInnerDifference(const QImage &a, const QImage &b, int marginX, int marginY)
{
    int largest = 0;
    for (int y = marginY; y < a.height() - marginY; ++y)
        for (int x = marginX; x < a.width() - marginX; ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)),
                                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

// Target pixels whose kernel reaches past an edge, plus one.
int Margin(int source, int target)
{
    const double scale = double(target) / source;
    return int(std::ceil(3 * std::max(scale, 1.0))) + 1;
}

struct PillowCase
{
    const char *name;
    QImage source;
    int width;
    int height;
};

class Lanczos3AgainstPillow : public testing::TestWithParam<PillowCase>
{
};

TEST_P(Lanczos3AgainstPillow, AgreesWithinTwoLevelsAwayFromTheEdges)
{
    const PillowCase c = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QString error;
    const QImage pillow = PillowLanczos(c.source, c.width, c.height, folder.path(), &error);
    ASSERT_FALSE(pillow.isNull()) << error.toStdString();
    ASSERT_EQ(pillow.size(), QSize(c.width, c.height));

    const QImage ours = ResampleLanczos3(c.source, c.width, c.height);

    ASSERT_EQ(ours.size(), QSize(c.width, c.height));
    EXPECT_EQ(ours.format(), QImage::Format_RGB888);
    const int marginX = Margin(c.source.width(), c.width);
    const int marginY = Margin(c.source.height(), c.height);
    EXPECT_LE(LargestInnerDifference(ours, pillow, marginX, marginY), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Lanczos3AgainstPillow,
    testing::Values(PillowCase{"ShrinkScan", ScanLikePage(400, 300), 150, 110},
                    PillowCase{"ShrinkFarScan", ScanLikePage(1200, 900), 61, 45},
                    PillowCase{"GrowStepEdge", StepEdge(20, 16), 83, 61},
                    PillowCase{"ShrinkOneWayGrowTheOther", ScanLikePage(300, 50), 100, 200},
                    PillowCase{"ShrinkStepEdge", StepEdge(333, 111), 74, 48},
                    // one direction only: the other pass is skipped
                    PillowCase{"PageHeightOnly", ScanLikePage(740, 600), 740, 480},
                    PillowCase{"PageWidthOnly", ScanLikePage(600, 480), 740, 480}),
    [](const testing::TestParamInfo<PillowCase> &info) { return std::string(info.param.name); });

class Lanczos3Input : public testing::TestWithParam<QImage::Format>
{
};

TEST_P(Lanczos3Input, AnyFormatComesOutTwentyFourBitAsItsColoursWould)
{
    const QImage source = PatternImage(57, 43, GetParam());
    const QImage resampled = ResampleLanczos3(source, 31, 70);
    EXPECT_EQ(resampled.format(), QImage::Format_RGB888);
    EXPECT_EQ(resampled,
              ResampleLanczos3(source.convertToFormat(QImage::Format_RGB888), 31, 70));
}

TEST_P(Lanczos3Input, ImageOfTheTargetSizeKeepsItsPixelValues)
{
    const QImage source = PatternImage(740, 480, GetParam());
    const QImage resampled = ResampleLanczos3(source, 740, 480);
    EXPECT_EQ(resampled.format(), QImage::Format_RGB888);
    EXPECT_EQ(resampled, source.convertToFormat(QImage::Format_RGB888));
}

INSTANTIATE_TEST_SUITE_P(Formats, Lanczos3Input,
                         testing::Values(QImage::Format_Mono, QImage::Format_Grayscale8,
                                         QImage::Format_Indexed8, QImage::Format_RGB888,
                                         QImage::Format_RGB32, QImage::Format_ARGB32));

TEST(Lanczos3, PlainAreasStayExactlyPlainUpToTheEdges)
{
    // Edge pixels repeat beyond the edge and the weights sum to one: nothing darkens or rings.
    const QSize targets[] = {{740, 480}, {5, 3}, {2000, 17}, {1, 1}};
    QImage plain(211, 97, QImage::Format_RGB888);
    plain.fill(qRgb(17, 130, 250));
    for (QSize target : targets) {
        QImage expected(target, QImage::Format_RGB888);
        expected.fill(qRgb(17, 130, 250));
        EXPECT_EQ(ResampleLanczos3(plain, target.width(), target.height()), expected)
            << target.width() << "x" << target.height();
    }
}

TEST(Lanczos3, OvershootAtAStepIsClampedToTheChannelRange)
{
    // Lanczos rings past a hard edge; black and white stay black and white.
    QImage edge(8, 8, QImage::Format_RGB888);
    edge.fill(qRgb(0, 0, 0));
    for (int y = 0; y < 8; ++y)
        for (int x = 4; x < 8; ++x)
            edge.setPixel(x, y, qRgb(255, 255, 255));
    const QImage grown = ResampleLanczos3(edge, 64, 8);
    EXPECT_EQ(grown.pixel(0, 4), qRgb(0, 0, 0));
    EXPECT_EQ(grown.pixel(63, 4), qRgb(255, 255, 255));
    // Right beside the edge the kernel's negative lobe would go below 0 and above 255.
    EXPECT_EQ(qRed(grown.pixel(25, 4)), 0);
    EXPECT_EQ(qRed(grown.pixel(38, 4)), 255);
}

TEST(Lanczos3, WeightsAreReusableOnlyForTheirSize)
{
    const Lanczos3Resampler resampler(QSize(100, 80), QSize(740, 480));
    EXPECT_EQ(resampler.resample(ScanLikePage(100, 80)).size(), QSize(740, 480));
    EXPECT_THROW(resampler.resample(ScanLikePage(80, 100)), QuorvelError);
    EXPECT_THROW(Lanczos3Resampler(QSize(100, 80), QSize(0, 480)), QuorvelError);
    EXPECT_THROW(ResampleLanczos3(QImage(), 740, 480), QuorvelError);
}

} // namespace
