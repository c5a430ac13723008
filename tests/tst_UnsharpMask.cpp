// The unsharp mask: cases with their expected pixels as literals, worked out from
// out = in + amount * (in - blurred) with the Gaussian weights written beside them.
#include "base/QuorvelError.h"
#include "imaging/UnsharpMask.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An 8-bit grey image of `height` equal rows.
QImage Rows(const std::vector<int> &row, int height)
{
    QImage image(int(row.size()), height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
        for (size_t x = 0; x < row.size(); ++x)
            image.scanLine(y)[x] = uchar(row[x]);
    return image;
}

std::vector<int> RowOf(const QImage &image, int y)
{
    std::vector<int> row;
    for (int x = 0; x < image.width(); ++x)
        row.push_back(image.constScanLine(y)[x]);
    return row;
}

std::vector<int> Repeated(int value, int count) { return std::vector<int>(size_t(count), value); }

std::vector<int> Joined(std::vector<int> a, const std::vector<int> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Case {
    const char *name;
    std::vector<int> row; // every row of the image
    int height;
    double radius;
    double amount;
    std::vector<int> expected; // every row of the result
};

// Radius 1: the weights at distance 0..3 are 0.39905, 0.24204, 0.05401, 0.00443.
// Radius 2: at distance 0..6 0.19968, 0.17621, 0.12111, 0.06483, 0.02702, 0.00877, 0.00222.
const Case kCases[] = {
    {"a flat image stays flat", Repeated(137, 12), 9, 2, 1.5, Repeated(137, 12)},
    {"a flat white image stays white", Repeated(255, 12), 9, 2, 1.5, Repeated(255, 12)},
    {"radius 0 leaves every pixel", {0, 255, 3, 200, 17, 90}, 3, 0, 1.5, {0, 255, 3, 200, 17, 90}},
    {"amount 0 leaves every pixel", {0, 255, 3, 200, 17, 90}, 3, 2, 0, {0, 255, 3, 200, 17, 90}},
    // A 60-level spot: blurred 100 + 60 x 0.39905 = 123.94 at the spot, so 160 + 36.06 = 196;
    // 100 + 60 x 0.24204 = 114.52 beside it, so 100 - 14.52 = 85; 103.24 two away, so 97.
    {"a spot, radius 1, amount 1", {100, 100, 160, 100, 100}, 1, 1, 1, {97, 85, 196, 85, 97}},
    // The same differences times 1.5: 160 + 54.09, 100 - 21.78, 100 - 4.86.
    {"a spot, radius 1, amount 1.5", {100, 100, 160, 100, 100}, 4, 1, 1.5, {95, 78, 214, 78, 95}},
    // A ramp blurs to itself inside; its ends, where the edge pixel repeats, are pushed out:
    // 10 is blurred to 12.42 and goes to 6, 70 to 67.58 and goes to 74.
    {"a ramp, radius 1, amount 1", {10, 20, 30, 40, 50, 60, 70}, 2, 1, 1,
     {6, 19, 30, 40, 50, 61, 74}},
    // A step of 40 levels: beside it the blur is 100 + 40 x 0.40016 = 116.01 on the dark side,
    // so 100 - 1.5 x 16.01 = 76, and 140 - 16.01 on the light side, so 164; the overshoot fades
    // over 3 radii and the pixels beyond stay as they were.
    {"an edge overshoots on both sides, radius 2, amount 1.5",
     Joined(Repeated(100, 8), Repeated(140, 8)), 5, 2, 1.5,
     {100, 100, 100, 99, 98, 94, 87, 76, 164, 153, 146, 142, 141, 140, 140, 140}},
    // A black to white step, radius 0.5 (weights 0.78657, 0.10645, 0.00026): the overshoot is
    // clamped.
    {"an overshoot past black or white is clamped", {0, 0, 0, 255, 255, 255}, 2, 0.5, 2,
     {0, 0, 0, 255, 255, 255}},
};

TEST(UnsharpMask, SharpensAsTheMaskSays)
{
    for (const Case &c : kCases) {
        const QImage result = UnsharpMask(c.radius, c.amount).apply(Rows(c.row, c.height));
        ASSERT_EQ(result.format(), QImage::Format_Grayscale8) << c.name;
        ASSERT_EQ(result.size(), QSize(int(c.row.size()), c.height)) << c.name;
        for (int y = 0; y < c.height; ++y)
            EXPECT_EQ(RowOf(result, y), c.expected) << c.name << ", row " << y;
    }
}

// The table's rows turned a quarter turn clockwise into columns: the columns pass gives what
// the rows pass gives.
TEST(UnsharpMask, SharpensColumnsAsRows)
{
    for (const Case &c : kCases) {
        const QImage turned = Rows(c.row, c.height).transformed(QTransform().rotate(90));
        const QImage result = UnsharpMask(c.radius, c.amount).apply(turned);
        for (int x = 0; x < result.width(); ++x) {
            std::vector<int> column;
            for (int y = 0; y < result.height(); ++y)
                column.push_back(result.constScanLine(y)[x]);
            EXPECT_EQ(column, c.expected) << c.name << ", column " << x;
        }
    }
}

TEST(UnsharpMask, ColourIsTakenAsGrey)
{
    struct ColourCase {
        const char *name;
        QImage::Format format;
        QRgb pixel;
        int grey;
    } cases[] = {
        {"RGB888 mid grey", QImage::Format_RGB888, qRgb(90, 90, 90), 90},
        {"RGB32 white", QImage::Format_RGB32, qRgb(255, 255, 255), 255},
        {"RGB888 black", QImage::Format_RGB888, qRgb(0, 0, 0), 0},
    };
    for (const ColourCase &c : cases) {
        QImage image(7, 5, c.format);
        image.fill(c.pixel);
        const QImage result = UnsharpMask(1.5, 1.5).apply(image);
        EXPECT_EQ(result.format(), QImage::Format_Grayscale8) << c.name;
        for (int y = 0; y < result.height(); ++y)
            EXPECT_EQ(RowOf(result, y), Repeated(c.grey, 7)) << c.name;
    }
}

TEST(UnsharpMask, RefusesRadiiAndAmountsOutOfRange)
{
    struct Bad {
        double radius;
        double amount;
    } cases[] = {{-1, 1.5}, {2, -0.5}, {51, 1.5}, {2, 17}};
    for (const Bad &c : cases)
        EXPECT_THROW(UnsharpMask(c.radius, c.amount), QuorvelError) << c.radius << " " << c.amount;
}

} // namespace
