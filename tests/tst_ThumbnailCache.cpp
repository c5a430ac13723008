// The strip's thumbnails: made once per page image and box, kept across moves, remade after a
// new layout or a rotation.
#include "imaging/Rotation.h"
#include "support/ImagingSamples.h"
#include "view/ThumbnailCache.h"

#include <gtest/gtest.h>

namespace {

// A 400 x 200 page in a 100 x 80 box is scaled by its width, 100 / 400, so it comes out 100 x 50;
// a 60-wide box gives 60 x 30 the same way.
TEST(ThumbnailCache, MadeOncePerPageAndBox)
{
    ThumbnailCache cache;
    cache.setBox(QSize(100, 80));
    const QImage page = PatternImage(400, 200, QImage::Format_Grayscale8);
    const QImage copy = page; // the same page held in another place (a moved page)

    const QImage &thumbnail = cache.thumbnail(page);
    EXPECT_EQ(thumbnail.size(), QSize(100, 50));
    EXPECT_EQ(thumbnail.format(), QImage::Format_RGB32);
    // The copy and a second setBox with the same size both reuse the first thumbnail, so only one
    // has been made when the count is checked.
    cache.thumbnail(copy);
    cache.setBox(QSize(100, 80));
    cache.thumbnail(page);
    EXPECT_EQ(cache.madeCount(), 1);

    cache.setBox(QSize(60, 80));
    EXPECT_EQ(cache.thumbnail(page).size(), QSize(60, 30));
    EXPECT_EQ(cache.madeCount(), 2);
}

TEST(ThumbnailCache, ReplacedImageGetsANewThumbnailAndTheOldOneIsDropped)
{
    ThumbnailCache cache;
    cache.setBox(QSize(100, 100));
    const QImage page = PatternImage(400, 200, QImage::Format_RGB888);
    const QImage other = PatternImage(50, 50, QImage::Format_RGB888);
    cache.thumbnail(page);
    cache.thumbnail(other);

    // Turned, the page is 200 x 400 and is limited by the box's height: 100 / 400 gives 50 x 100.
    const QImage turned = RotateQuarterCcw(page);
    EXPECT_EQ(cache.thumbnail(turned).size(), QSize(50, 100));
    EXPECT_EQ(cache.madeCount(), 3);

    // Only the turned page and the other image are kept, so the first thumbnail goes and asking
    // for the other image again makes nothing new.
    cache.keepOnly({turned.cacheKey(), other.cacheKey()});
    EXPECT_EQ(cache.size(), 2);
    cache.thumbnail(other);
    EXPECT_EQ(cache.madeCount(), 3);
}

TEST(ThumbnailCache, EmptyOrNegativeBoxKeepsOnePixel)
{
    ThumbnailCache cache;
    // Each side below one is raised to one pixel.
    cache.setBox(QSize(-5, 0));
    EXPECT_EQ(cache.box(), QSize(1, 1));
    EXPECT_EQ(cache.thumbnail(PatternImage(30, 30, QImage::Format_RGB888)).size(), QSize(1, 1));
}

} // namespace
