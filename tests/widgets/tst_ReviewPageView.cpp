// The page of a review item, large: fit to the widget, zoomed with the wheel, and the rectangle
// the operator drags told in the page's own pixels.
#include "view/ReviewPageView.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A 740 x 480 page in a view of 370 x 300: fit at half size, centred with a band of 30 px above
// and below.
void ShowPage(ReviewPageView &view)
{
    QImage page(740, 480, QImage::Format_RGB888);
    page.fill(Qt::white);
    view.setImage(page);
    view.resize(370, 300);
}

TEST(ReviewPageView, ADraggedRectangleIsToldInThePagesPixelsAtAnyZoom)
{
    ReviewPageView view;
    ShowPage(view);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QSignalSpy changed(&view, &ReviewPageView::selectionChanged);
    const struct
    {
        const char *name;
        double zoom;
        QPoint from, to;
        QRect selection;
    } cases[] = {
        {"fit", 1.0, {50, 80}, {100, 110}, QRect(QPoint(100, 100), QPoint(200, 160))},
        {"dragged up and left", 1.0, {100, 110}, {50, 80}, QRect(QPoint(100, 100), QPoint(200, 160))},
        // Twice: the page's middle stays in the middle, one widget pixel is one page pixel.
        {"zoomed twice", 2.0, {185, 150}, {210, 175}, QRect(QPoint(370, 240), QPoint(395, 265))},
        {"past the page's edge", 1.0, {300, 200}, {369, 299}, QRect(QPoint(600, 340), QPoint(738, 479))},
        {"a click picks nothing", 1.0, {50, 80}, {52, 81}, QRect()},
    };
    for (const auto &c : cases) {
        view.setZoom(c.zoom);
        const qsizetype before = changed.size();
        QTest::mousePress(&view, Qt::LeftButton, {}, c.from);
        QTest::mouseMove(&view, c.to);
        QTest::mouseRelease(&view, Qt::LeftButton, {}, c.to);
        EXPECT_EQ(view.selection(), c.selection) << c.name;
        EXPECT_EQ(changed.size(), before + 1) << c.name;
    }
}

TEST(ReviewPageView, TheWheelZoomsWithinItsBoundsAndANewPageStartsAtFit)
{
    ReviewPageView view;
    ShowPage(view);
    const auto wheel = [&view](int notches) {
        QWheelEvent event(QPointF(185, 150), view.mapToGlobal(QPointF(185, 150)), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &event);
    };
    wheel(2);
    EXPECT_DOUBLE_EQ(view.zoom(), ReviewPageView::kZoomStep * ReviewPageView::kZoomStep);
    wheel(-5);
    EXPECT_DOUBLE_EQ(view.zoom(), 1.0);
    wheel(40);
    EXPECT_DOUBLE_EQ(view.zoom(), ReviewPageView::kMostZoom);
    ShowPage(view);
    EXPECT_DOUBLE_EQ(view.zoom(), 1.0);
    EXPECT_TRUE(view.selection().isNull());
}

} // namespace
