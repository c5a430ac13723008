// The strip's column layout: thumbnail width and height for a strip width and column count, and
// how the layout is applied under the strip's redraw lock.
#include "view/ThumbnailGrid.h"
#include "view/ThumbnailLayout.h"

#include <QStringList>
#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

struct LayoutRow
{
    int outerWidth;
    int columns;
    int thumbWidth;
    int thumbHeight;
};

void ExpectLayouts(const std::vector<LayoutRow> &rows)
{
    for (const LayoutRow &row : rows) {
        SCOPED_TRACE(testing::Message() << "W=" << row.outerWidth << " n=" << row.columns);
        const std::optional<ThumbnailLayout> layout = ThumbnailLayoutFor(row.outerWidth, row.columns);
        ASSERT_TRUE(layout);
        EXPECT_EQ(*layout, (ThumbnailLayout{row.columns, row.thumbWidth, row.thumbHeight}));
    }
}

TEST(ThumbnailLayout, DesignedStripWidth)
{
    ExpectLayouts({
        {1112, 1, 1084, 184},
        {1112, 2, 542, 146},
        {1112, 3, 361, 134},
        {1112, 4, 271, 127},
        {1112, 5, 217, 124},
    });
}

// Rows where a double product, or rounding a half away from zero, gives another answer.
TEST(ThumbnailLayout, ExtendedProductRoundedHalfToEven)
{
    ExpectLayouts({
        {78, 1, 50, 8},     // 50 x 0.17 is 8.5 exactly in extended; a double gives 8.500...01
        {328, 2, 150, 40},  // 40.5 exactly: the even neighbour
        {1528, 2, 750, 203}, // 750 x 0.27 lies above 202.5 in extended, below it in double
        {678, 1, 650, 110}, // 110.5 exactly: qRound would give 111
        {778, 5, 150, 86},  // 150 x 0.57 is 85.5 in extended; a double gives 85.4999...
        {1109, 2, 540, 146}, // 1081 / 2 = 540.5: the even neighbour
        {1111, 2, 542, 146}, // 1083 / 2 = 541.5: the even neighbour
    });
}

TEST(ThumbnailLayout, NarrowStripKeepsOnePixelThumbnails)
{
    ExpectLayouts({
        {29, 2, 1, 1},
        {30, 5, 1, 1},
        {28, 1, 1, 1},
        {0, 3, 1, 1},
        {-40, 1, 1, 1},
        {31, 1, 3, 1},
    });
}

TEST(ThumbnailLayout, ColumnCountOutsideOneToFiveGivesNoLayout)
{
    for (const int columns : {-1, 0, 6, 100})
        EXPECT_FALSE(ThumbnailLayoutFor(1112, columns)) << columns;
}

#if LDBL_MANT_DIG == 64
// Where long double is the 80-bit extended type (x86 with GCC or Clang), the integer
// computation gives what the hardware's extended multiply and round-half-even give.
TEST(ThumbnailLayout, HeightsEqualHardwareExtendedArithmetic)
{
    static_assert(LDBL_MANT_DIG == 64, "80-bit extended long double");
    const long double factors[] = {0.17L, 0.27L, 0.37L, 0.47L, 0.57L};
    for (int columns = 1; columns <= 5; ++columns) {
        const long double factor = factors[columns - 1];
        for (int width = 1; width <= 20000; ++width) {
            const long double product = static_cast<long double>(width) * factor;
            const int expected = std::max(1, static_cast<int>(std::nearbyintl(product)));
            ASSERT_EQ(ThumbnailHeightFor(width, columns), expected) << "width " << width << " n " << columns;
        }
    }
}
#endif

// A grid that records what the layout does to it, in order; the real strip can't show which
// calls came under the lock, nor fail in the middle.
class RecordingGrid : public ThumbnailGrid
{
public:
    int width = 1112;
    int storedWidth = 160;
    bool failOnHeight = false;
    QStringList calls;

    int outerWidth() const override { return width; }
    void setGridWidth(int columns) override { calls << QStringLiteral("columns %1").arg(columns); }
    void setThumbWidth(int value) override
    {
        storedWidth = value;
        calls << QStringLiteral("width %1").arg(value);
    }
    int thumbWidth() const override { return storedWidth; }
    void setThumbHeight(int value) override
    {
        if (failOnHeight)
            throw std::runtime_error("height refused");
        calls << QStringLiteral("height %1").arg(value);
    }
    void lockUpdate() override { calls << QStringLiteral("lock"); }
    void unlockUpdate() override { calls << QStringLiteral("unlock"); }
};

TEST(ApplyThumbnailLayout, SetsTheLayoutUnderOneLock)
{
    RecordingGrid grid;
    EXPECT_TRUE(ApplyThumbnailLayout(grid, 3));
    EXPECT_EQ(grid.calls, (QStringList{"lock", "columns 3", "width 361", "height 134", "unlock"}));
}

TEST(ApplyThumbnailLayout, ColumnCountOutsideOneToFiveTouchesNothing)
{
    for (const int columns : {0, 6}) {
        RecordingGrid grid;
        EXPECT_FALSE(ApplyThumbnailLayout(grid, columns));
        EXPECT_TRUE(grid.calls.isEmpty()) << columns << ": " << grid.calls.join(", ").toStdString();
    }
}

TEST(ApplyThumbnailLayout, LockIsReleasedWhenASetterFails)
{
    RecordingGrid grid;
    grid.failOnHeight = true;
    EXPECT_THROW(ApplyThumbnailLayout(grid, 2), std::runtime_error);
    EXPECT_EQ(grid.calls, (QStringList{"lock", "columns 2", "width 542", "unlock"}));
}

} // namespace
