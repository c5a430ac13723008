// The strip widget: its counted redraw lock and where its thumbnails lie.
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
    EXPECT_EQ(strip.thumbRect(0), QRect(4, 4, 100, 50));
    EXPECT_EQ(strip.thumbRect(2), QRect(4 + 2 * 104, 4, 100, 50));
    EXPECT_EQ(strip.thumbRect(3), QRect(4, 4 + 54, 100, 50));
    EXPECT_EQ(strip.imageAt(QPoint(4 + 104 + 10, 4 + 54 + 10)), 4);
    EXPECT_EQ(strip.imageAt(QPoint(2, 2)), -1) << "the spacing belongs to no page";
}

TEST_F(StripFixture, LockedSettersTakeEffectWhenTheLastLockIsReleased)
{
    strip.setThumbHeight(150);
    const int before = strip.verticalScrollBar()->maximum();
    ASSERT_GT(before, 0);
    strip.lockUpdate();
    strip.lockUpdate();
    strip.setThumbHeight(10);
    EXPECT_EQ(strip.thumbHeight(), 10) << "the value is recorded at once";
    EXPECT_EQ(strip.verticalScrollBar()->maximum(), before) << "but nothing is laid out";
    strip.unlockUpdate();
    EXPECT_EQ(strip.verticalScrollBar()->maximum(), before) << "one lock still holds";
    strip.unlockUpdate();
    EXPECT_EQ(strip.lockCount(), 0);
    EXPECT_EQ(strip.verticalScrollBar()->maximum(), 0) << "ten 10-pixel rows fit the viewport";
    strip.unlockUpdate();
    EXPECT_EQ(strip.lockCount(), 0) << "an extra release does not go below zero";
}

TEST_F(StripFixture, ZeroOrNegativeThumbnailSizeKeepsTheStripUsable)
{
    strip.setThumbWidth(-5);
    strip.setThumbHeight(0);
    EXPECT_GE(strip.thumbWidth(), 1);
    EXPECT_GE(strip.thumbHeight(), 1);
    strip.repaint();
}

} // namespace
