/*
 * Shows one page image fitted into the widget and centred, zoomed by the wheel about the widget's
 * middle, and lets the operator drag a rectangle that is kept in page pixels. pageArea gives where
 * the page is drawn at the current zoom. toPage maps widget points back through that area, and
 * paintEvent maps the selection forward with the same scale. A press starts a drag, each move
 * reshapes the rectangle, and the release settles it and emits selectionChanged.
 */
#include "view/ReviewPageView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace {

// The rectangle between two corners, whichever way it was dragged.
QRect Spanned(const QPoint &a, const QPoint &b)
{
    // QRect built from two points includes both corners, so a drag from (10,10) to (17,17) gives a
    // width of 8.
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())), QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

} // namespace

ReviewPageView::ReviewPageView(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(160, 120);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::CrossCursor);
}

void ReviewPageView::setImage(const QImage &image)
{
    m_image = image;
    // A new page starts fitted with no selection, and no selectionChanged is emitted here.
    m_zoom = 1.0;
    m_selection = QRect();
    m_dragging = false;
    update();
}

void ReviewPageView::setZoom(double zoom)
{
    // Zoom stays between the fit and 8, so the wheel never shrinks the page below its fitted size.
    m_zoom = std::clamp(zoom, 1.0, kMostZoom);
    update();
}

void ReviewPageView::clearSelection()
{
    // Returns early when there is nothing to clear, so the signal fires only on a real change.
    if (m_selection.isNull())
        return;
    m_selection = QRect();
    update();
    emit selectionChanged(m_selection);
}

QRectF ReviewPageView::pageArea() const
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return {};
    // The smaller ratio keeps the whole page in view: a 3200 x 2100 page in an 800 x 600 widget
    // gives min(0.25, 0.286) = 0.25, drawn 800 x 525 at zoom 1.
    const double fit = std::min(double(width()) / m_image.width(), double(height()) / m_image.height());
    const QSizeF size(m_image.width() * fit * m_zoom, m_image.height() * fit * m_zoom);
    // Centred on both axes. Above zoom 1 the offsets go negative, which keeps the page's middle on
    // the widget's middle.
    return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

QPoint ReviewPageView::toPage(const QPointF &widgetPoint) const
{
    const QRectF area = pageArea();
    if (area.isEmpty())
        return {};
    const double scale = area.width() / m_image.width();
    const QPointF onPage = (widgetPoint - area.topLeft()) / scale;
    // Points off the page clamp to its edge pixels, so a drag past the border stops at the edge.
    return QPoint(std::clamp(int(onPage.x()), 0, m_image.width() - 1), std::clamp(int(onPage.y()), 0, m_image.height() - 1));
}

void ReviewPageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Dark));
    const QRectF area = pageArea();
    if (area.isEmpty())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(area, m_image);
    if (!m_selection.isNull()) {
        const double scale = area.width() / m_image.width();
        // The selection is scaled back to widget coordinates with the same factor that pageArea
        // used.
        const QRectF shown(area.topLeft() + QPointF(m_selection.topLeft()) * scale, QSizeF(m_selection.size()) * scale);
        painter.setPen(QPen(QColor(220, 40, 40), 2));
        painter.drawRect(shown);
    }
}

void ReviewPageView::wheelEvent(QWheelEvent *event)
{
    // One notch is 120, and integer division drops smaller deltas. Two notches up give 1.25 x 1.25
    // = 1.5625 times the zoom.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0)
        return;
    double zoom = m_zoom;
    for (int i = 0; i < std::abs(steps); ++i)
        zoom = steps > 0 ? zoom * kZoomStep : zoom / kZoomStep;
    setZoom(zoom);
    event->accept();
}

void ReviewPageView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_image.isNull())
        return;
    m_dragging = true;
    m_dragStart = toPage(event->position());
    // The old rectangle disappears at the press, but the signal waits for the release.
    m_selection = QRect();
    update();
}

void ReviewPageView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    m_selection = Spanned(m_dragStart, toPage(event->position()));
    update();
}

void ReviewPageView::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing another button does not end a left-button drag.
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    m_selection = Spanned(m_dragStart, toPage(event->position()));
    // A click without a drag picks no part.
    if (m_selection.width() < 8 || m_selection.height() < 8)
        m_selection = QRect();
    update();
    // Emitted on every left release, with a null rectangle after a short click.
    emit selectionChanged(m_selection);
}
