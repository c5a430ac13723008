/*
 * A scroll area that lays page thumbnails out in rows of m_columns cells, each m_thumbWidth by
 * m_thumbHeight with kSpacing around them, scrolling vertically only. Pages come from a StripPages
 * object, either the one passed in or one the strip owns. Its pagesChanged drops thumbnails of
 * vanished images and relays out, and its selectionChanged repaints. While the lock count is above
 * zero, relayout and painting do nothing, and the last unlock runs one relayout.
 */
#include "view/ThumbnailStrip.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

ThumbnailStrip::ThumbnailStrip(QWidget *parent) : ThumbnailStrip(nullptr, parent) {}

// m_pages binds to m_ownPages when no pages are given, so this relies on m_ownPages being
// initialised first.
ThumbnailStrip::ThumbnailStrip(StripPages *pages, QWidget *parent)
    : QAbstractScrollArea(parent), m_ownPages(pages ? nullptr : std::make_unique<StripPages>()),
      m_pages(pages ? *pages : *m_ownPages)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    viewport()->setBackgroundRole(QPalette::Button);
    viewport()->setAutoFillBackground(true);
    connect(&m_pages, &StripPages::pagesChanged, this, [this](int) {
        dropUnusedThumbnails();
        relayout();
    });
    connect(&m_pages, &StripPages::selectionChanged, this, [this](int) {
        // A selection change made under the lock shows after the last unlock, whose relayout
        // repaints.
        if (m_lockCount == 0)
            viewport()->update();
    });
}

void ThumbnailStrip::setGridWidth(int columns)
{
    // At least one column, so the division and modulo in thumbRect and relayout never divide by
    // zero.
    m_columns = std::max(1, columns);
    relayout();
}

void ThumbnailStrip::setThumbWidth(int width)
{
    // A strip too narrow for a thumbnail keeps a one-pixel one, so it stays usable.
    m_thumbWidth = std::max(1, width);
    relayout();
}

void ThumbnailStrip::setThumbHeight(int height)
{
    m_thumbHeight = std::max(1, height);
    relayout();
}

void ThumbnailStrip::lockUpdate()
{
    // The lock is counted, so nested locks need matching unlocks.
    ++m_lockCount;
}

void ThumbnailStrip::unlockUpdate()
{
    // An unlock without a lock is ignored, so the count never goes negative.
    if (m_lockCount == 0)
        return;
    if (--m_lockCount == 0)
        relayout();
}

QRect ThumbnailStrip::thumbRect(int index) const
{
    const int row = index / m_columns;
    const int column = index % m_columns;
    const int x = kSpacing + column * (m_thumbWidth + kSpacing);
    // Subtracting the scroll value gives viewport coordinates. With 3 columns, index 7 lands in
    // row 2, column 1.
    const int y = kSpacing + row * (m_thumbHeight + kSpacing) - verticalScrollBar()->value();
    return QRect(x, y, m_thumbWidth, m_thumbHeight);
}

int ThumbnailStrip::imageAt(const QPoint &pos) const
{
    // A linear scan that returns -1 for spacing gaps and empty space.
    for (int i = 0; i < m_pages.imageCount(); ++i)
        if (thumbRect(i).contains(pos))
            return i;
    return -1;
}

void ThumbnailStrip::relayout()
{
    if (m_lockCount > 0)
        return;
    // Ceiling division: 7 pages in 3 columns need 3 rows.
    const int rows = (m_pages.imageCount() + m_columns - 1) / m_columns;
    const int contentHeight = kSpacing + rows * (m_thumbHeight + kSpacing);
    // When the content fits, the range is 0, so nothing scrolls and the as-needed scroll bar
    // hides.
    verticalScrollBar()->setRange(0, std::max(0, contentHeight - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    // At least 1 pixel per step, even for thumbnails under 4 pixels tall.
    verticalScrollBar()->setSingleStep(m_thumbHeight / 4 + 1);
    viewport()->update();
}

void ThumbnailStrip::dropUnusedThumbnails()
{
    std::vector<qint64> keys;
    keys.reserve(static_cast<size_t>(m_pages.imageCount()));
    for (int i = 0; i < m_pages.imageCount(); ++i)
        keys.push_back(m_pages.image(i).cacheKey());
    m_thumbnails.keepOnly(keys);
}

void ThumbnailStrip::paintEvent(QPaintEvent *)
{
    // Nothing is drawn under the lock, and the cache box is not reset either.
    if (m_lockCount > 0)
        return;
    // The thumbnail fits inside the selection frame; a new size drops every thumbnail.
    m_thumbnails.setBox(QSize(m_thumbWidth - 2 * kSelectionWidth, m_thumbHeight - 2 * kSelectionWidth));
    QPainter painter(viewport());
    const QColor face = palette().color(QPalette::Button);
    const QRect visible = viewport()->rect();
    for (int i = 0; i < m_pages.imageCount(); ++i) {
        const QRect cell = thumbRect(i);
        if (!cell.intersects(visible))
            continue;
        painter.fillRect(cell, face);
        // Thumbnails keep their aspect ratio and are centred in the cell. A page already cached at
        // this box is reused rather than rescaled.
        const QImage &thumbnail = m_thumbnails.thumbnail(m_pages.image(i));
        const QPoint topLeft(cell.x() + (cell.width() - thumbnail.width()) / 2,
                             cell.y() + (cell.height() - thumbnail.height()) / 2);
        painter.drawImage(topLeft, thumbnail);
        if (i == m_pages.selectedImage()) {
            QPen pen(QColor(0, 0, 128), kSelectionWidth);
            pen.setJoinStyle(Qt::MiterJoin);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            const int inset = kSelectionWidth / 2;
            // The pen straddles its path, so insetting by half the width, and by one more on the
            // right and bottom, keeps the frame inside the cell.
            painter.drawRect(cell.adjusted(inset, inset, -inset - 1, -inset - 1));
        }
    }
}

void ThumbnailStrip::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Selection happens on release and only over a thumbnail. A release in a gap keeps the
        // current selection.
        const int index = imageAt(event->position().toPoint());
        if (index >= 0)
            m_pages.setSelectedImage(index);
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void ThumbnailStrip::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The viewport height sets the scroll range and page step, so the layout is redone before
    // resized is emitted.
    relayout();
    emit resized();
}
