/*
 * Checks that every scan comes out of the normaliser as a 740x480 RGB888 page. The table expects a
 * clockwise quarter turn for widths 400, 480 and 499, and none for 500 and wider. Pages with
 * coloured corners show the orientation after the stretch. A reused PageNormalizer must give the
 * same pages as NormalizePage whatever sizes came before, and the written page image must be the
 * BMP encoding of the normalised page.
 */
#include "base/QuorvelError.h"
#include "imaging/BmpWriter.h"
#include "imaging/PageNormalizer.h"
#include "imaging/Rotation.h"
#include "support/ImagingSamples.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Four distinct colours, so each corner can be told apart after a turn.
const QRgb kTopLeft = qRgb(220, 30, 30);
const QRgb kTopRight = qRgb(30, 200, 30);
const QRgb kBottomLeft = qRgb(30, 30, 220);
const QRgb kBottomRight = qRgb(230, 220, 20);

// A grey page with a solid block of its own colour in each corner, a fifth of each side.
QImage MarkedPage(int width, int height)
{
    QImage page(width, height, QImage::Format_RGB888);
    page.fill(qRgb(128, 128, 128));
    QPainter painter(&page);
    const int w = width / 5, h = height / 5;
    painter.fillRect(0, 0, w, h, QColor(kTopLeft));
    painter.fillRect(width - w, 0, w, h, QColor(kTopRight));
    painter.fillRect(0, height - h, w, h, QColor(kBottomLeft));
    painter.fillRect(width - w, height - h, w, h, QColor(kBottomRight));
    return page;
}

bool Near(QRgb a, QRgb b)
{
    // A tolerance of 1 per channel absorbs rounding from resampling.
    return std::abs(qRed(a) - qRed(b)) <= 1 && std::abs(qGreen(a) - qGreen(b)) <= 1 &&
           std::abs(qBlue(a) - qBlue(b)) <= 1;
}

struct GeometryCase
{
    const char *name;
    int width;
    int height;
    bool turned;
};

class PageGeometry : public testing::TestWithParam<GeometryCase>
{
};

TEST_P(PageGeometry, NarrowPagesAreTurnedClockwiseThenAllFillTheTicketSize)
{
    const GeometryCase c = GetParam();
    const QImage page = NormalizePage(MarkedPage(c.width, c.height));
    ASSERT_EQ(page.size(), QSize(740, 480));
    EXPECT_EQ(page.format(), QImage::Format_RGB888);

    // A quarter turn clockwise: the left edge becomes the top edge, so the source's bottom-left
    // corner ends top-left and its top-left corner ends top-right.
    const QRgb topLeft = c.turned ? kBottomLeft : kTopLeft;
    const QRgb topRight = c.turned ? kTopLeft : kTopRight;
    const QRgb bottomLeft = c.turned ? kBottomRight : kBottomLeft;
    const QRgb bottomRight = c.turned ? kTopRight : kBottomRight;
    // The middle of each corner block, well inside it whatever the stretch.
    EXPECT_TRUE(Near(page.pixel(74, 48), topLeft));
    EXPECT_TRUE(Near(page.pixel(665, 48), topRight));
    EXPECT_TRUE(Near(page.pixel(74, 431), bottomLeft));
    EXPECT_TRUE(Near(page.pixel(665, 431), bottomRight));
    EXPECT_TRUE(Near(page.pixel(370, 240), qRgb(128, 128, 128)));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PageGeometry,
    testing::Values(GeometryCase{"PortraitTicket480x740", 480, 740, true},
                    GeometryCase{"Width500NotTurned", 500, 800, false},
                    GeometryCase{"Landscape1700x1100", 1700, 1100, false},
                    GeometryCase{"SmallLandscape400x300Turned", 400, 300, true},
                    GeometryCase{"Width499Turned", 499, 2000, true},
                    GeometryCase{"A4At200Dpi", 1654, 2339, false}),
    [](const testing::TestParamInfo<GeometryCase> &info) { return std::string(info.param.name); });

TEST(PageNormalizer, PortraitTicketIsOnlyTurnedNotResampled)
{
    const QImage source = PatternImage(480, 740, QImage::Format_RGB888);
    // A 480x740 page only needs turning to reach 740x480. Exact equality with the clockwise turn
    // shows that no resampling happened.
    EXPECT_EQ(NormalizePage(source), RotateCcw(source, 270));
}

TEST(PageNormalizer, TicketSizedPagePassesUnchanged)
{
    const QImage source = ScanLikePage(740, 480);
    EXPECT_EQ(NormalizePage(source), source);
}

TEST(PageNormalizer, BilevelPageComesOutTwentyFourBit)
{
    QImage source(800, 600, QImage::Format_Mono);
    source.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    // Index 0 is white and index 1 is black, so the top half is white and the bottom half black.
    // Rows 60 and 420 of the 480-row result lie well inside each half.
    source.fill(0);
    for (int y = 300; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            source.setPixel(x, y, 1);
    const QImage page = NormalizePage(source);
    EXPECT_EQ(page.format(), QImage::Format_RGB888);
    EXPECT_EQ(page.size(), QSize(740, 480));
    EXPECT_EQ(page.pixel(370, 60), qRgb(255, 255, 255));
    EXPECT_EQ(page.pixel(370, 420), qRgb(0, 0, 0));
}

TEST(PageNormalizer, PagesOfChangingSizeShareOneNormalizer)
{
    PageNormalizer normalizer;
    const QImage first = ScanLikePage(1000, 700);
    const QImage second = ScanLikePage(450, 900);
    const QImage expectedFirst = NormalizePage(first);
    EXPECT_EQ(normalizer.normalize(first), expectedFirst);
    EXPECT_EQ(normalizer.normalize(second), NormalizePage(second));
    // Normalising the first page again after a different size shows that nothing kept from the
    // earlier page changes the result.
    EXPECT_EQ(normalizer.normalize(first), expectedFirst);
}

TEST(PageNormalizer, PageImageIsTheTwentyFourBitBitmapOfTheNormalisedPage)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("zel_0.bmp"));
    const QImage source = ScanLikePage(1700, 1100);
    WritePageImage(source, path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // 740 × 3 = 2220 bytes per row, a multiple of 4 so rows carry no padding. 2220 × 480 =
    // 1065600, plus the 54-byte header.
    EXPECT_EQ(bytes.size(), 1065654);
    EXPECT_EQ(bytes, BmpWriter::Encode(NormalizePage(source)));
}

TEST(PageNormalizer, EmptyPageIsRefused)
{
    EXPECT_THROW(NormalizePage(QImage()), QuorvelError);
}

} // namespace
