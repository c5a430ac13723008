// The strip widget: its counted redraw lock, where its thumbnails lie, and when they are made.
#include "imaging/Rotation.h"
#include "strip/PageCommands.h"
#include "view/ThumbnailLayout.h"
#include "view/ThumbnailStrip.h"

#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QImage page(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(Qt::gray);
    return image;
}

// A shown 400×300 strip with ten 300×200 pages, enough to need vertical scrolling at the designed
// thumbnail size.
struct StripFixture : ::testing::Test
{
    ThumbnailStrip strip;
    void SetUp() override
    {
        strip.resize(400, 300);
        strip.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
        for (int i = 0; i < 10; ++i)
            strip.pages().appendImage(page(300, 200));
    }
};

TEST_F(StripFixture, StartsWithOneColumnOfDesignedThumbnails)
{
    EXPECT_EQ(strip.gridWidth(), 1);
    EXPECT_EQ(strip.thumbWidth(), 160);
    EXPECT_EQ(strip.thumbHeight(), 150);
    EXPECT_EQ(strip.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(StripFixture, CellsFollowColumnsAndSpacing)
{
    strip.setGridWidth(3);
    strip.setThumbWidth(100);
    strip.setThumbHeight(50);
    // Cells are 100×50 with 4-pixel spacing: cell i sits at column i % 3 and row i / 3, at x = 4 +
    // column × 104 and y = 4 + row × 54.
    EXPECT_EQ(strip.thumbRect(0), QRect(4, 4, 100, 50));
    EXPECT_EQ(strip.thumbRect(2), QRect(4 + 2 * 104, 4, 100, 50));
    EXPECT_EQ(strip.thumbRect(3), QRect(4, 4 + 54, 100, 50));
    // The point (118, 68) lies in column 1 of row 1, which is index 1 × 3 + 1 = 4.
    EXPECT_EQ(strip.imageAt(QPoint(4 + 104 + 10, 4 + 54 + 10)), 4);
    EXPECT_EQ(strip.imageAt(QPoint(2, 2)), -1) << "the spacing belongs to no page";
}

TEST_F(StripFixture, LockedSettersTakeEffectWhenTheLastLockIsReleased)
{
    // Ten 150-pixel rows in one column overflow the 300-pixel viewport, so the scroll range starts
    // above zero.
    strip.setThumbHeight(150);
    const int before = strip.verticalScrollBar()->maximum();
    ASSERT_GT(before, 0);
    // Locks are counted: layout waits until the count returns to zero, while setters still store
    // their values.
    strip.lockUpdate();
    strip.lockUpdate();
    strip.setThumbHeight(10);
    EXPECT_EQ(strip.thumbHeight(), 10) << "the value is recorded at once";
    EXPECT_EQ(strip.verticalScrollBar()->maximum(), before) << "but nothing is laid out";
    strip.unlockUpdate();
    EXPECT_EQ(strip.verticalScrollBar()->maximum(), before) << "one lock still holds";
    strip.unlockUpdate();
    EXPECT_EQ(strip.lockCount(), 0);
    // Ten rows of 10 pixels with 4-pixel spacing take about 144 pixels, which fits, so the scroll
    // range drops to zero.
    EXPECT_EQ(strip.verticalScrollBar()->maximum(), 0) << "ten 10-pixel rows fit the viewport";
    strip.unlockUpdate();
    EXPECT_EQ(strip.lockCount(), 0) << "an extra release does not go below zero";
}

TEST_F(StripFixture, ZeroOrNegativeThumbnailSizeKeepsTheStripUsable)
{
    strip.setThumbWidth(-5);
    strip.setThumbHeight(0);
    // Zero or negative sizes are raised to at least one pixel, and the repaint below checks that
    // painting with them runs.
    EXPECT_GE(strip.thumbWidth(), 1);
    EXPECT_GE(strip.thumbHeight(), 1);
    strip.repaint();
}

TEST_F(StripFixture, ThumbnailsAreMadeOncePerPageAndSizeNotOnEveryPaint)
{
    strip.setThumbWidth(100);
    strip.setThumbHeight(60);
    strip.repaint();
    // A counter of thumbnails built; only cells in sight are made at paint time.
    const int visible = strip.thumbnailsMade();
    ASSERT_GT(visible, 0);
    ASSERT_LT(visible, strip.pages().imageCount()) << "pages out of sight wait until scrolled to";
    strip.repaint();
    strip.repaint();
    EXPECT_EQ(strip.thumbnailsMade(), visible);

    // Reordering and deleting pages keeps the thumbnails of the pages that stay.
    strip.pages().setSelectedImage(1);
    // Page 1 moves to the front and is then deleted, which pulls one more page into sight.
    MoveSelectedPageToFront(strip.pages());
    DeleteSelectedPage(strip.pages());
    strip.repaint();
    EXPECT_EQ(strip.thumbnailsMade(), visible + 1) << "one page moved into sight";

    // A rotation remakes the turned page's thumbnail only.
    RotateSelectedPage(strip.pages(), 90);
    strip.repaint();
    EXPECT_EQ(strip.thumbnailsMade(), visible + 2);

    // A new thumbnail size remakes those in sight, once.
    strip.setThumbHeight(61);
    strip.repaint();
    strip.repaint();
    // A new height remakes every thumbnail in sight once: the first repaint adds visible more, and
    // the second adds none.
    EXPECT_EQ(strip.thumbnailsMade(), 2 * visible + 2);
}

TEST_F(StripFixture, PaintedThumbnailShowsThePageAsTurned)
{
    strip.pages().clear();
    // A 200×100 page with its left half red, so its turn can be read from the colours in the
    // painted cell.
    QImage page(200, 100, QImage::Format_RGB888);
    page.fill(Qt::white);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            page.setPixel(x, y, qRgb(255, 0, 0)); // the left half red
    strip.pages().appendImage(page);
    strip.setThumbWidth(206);
    strip.setThumbHeight(206);
    const QRect cell = strip.thumbRect(0);
    const auto colourAt = [&](int dx, int dy) {
        // Grabs the viewport on each call, so it reflects painting after the rotation too.
        return strip.viewport()->grab().toImage().pixel(cell.center() + QPoint(dx, dy));
    };
    EXPECT_EQ(colourAt(-20, 0), qRgb(255, 0, 0));
    EXPECT_EQ(colourAt(20, 0), qRgb(255, 255, 255));
    RotateSelectedPage(strip.pages(), 90); // the left half comes to the bottom
    // After a 90° turn, red lies below the cell centre and white above it.
    EXPECT_EQ(colourAt(0, 20), qRgb(255, 0, 0));
    EXPECT_EQ(colourAt(0, -20), qRgb(255, 255, 255));
}

TEST_F(StripFixture, LayoutOutsideOneToFiveColumnsLeavesTheStripAsItWas)
{
    // Two columns are accepted; the sizes that layout gives are the baseline the refused calls
    // must keep.
    ASSERT_TRUE(ApplyThumbnailLayout(strip, 2));
    const int maximum = strip.verticalScrollBar()->maximum();
    for (const int columns : {0, 6}) {
        // Column counts outside one to five return false and change nothing: grid, sizes, scroll
        // range, and no lock left held.
        EXPECT_FALSE(ApplyThumbnailLayout(strip, columns));
        EXPECT_EQ(strip.gridWidth(), 2);
        EXPECT_EQ(strip.thumbWidth(), 186);
        EXPECT_EQ(strip.thumbHeight(), 50);
        EXPECT_EQ(strip.lockCount(), 0);
        EXPECT_EQ(strip.verticalScrollBar()->maximum(), maximum);
    }
}

} // namespace
