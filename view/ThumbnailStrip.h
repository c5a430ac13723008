#pragma once

#include "strip/StripPages.h"
#include "view/ThumbnailCache.h"
#include "view/ThumbnailGrid.h"

#include <QAbstractScrollArea>
#include <memory>

// The thumbnail strip: shows the pages of a StripPages in columns of thumbnails, with a
// vertical scroll bar only. A page is selected when the left mouse button is released over it;
// the right button (which opens the context menu) leaves the selection alone. Thumbnails are
// made when a page is first painted at the current thumbnail size and kept until the size
// changes or the page's image is replaced.
class ThumbnailStrip : public QAbstractScrollArea, public ThumbnailGrid
{
    Q_OBJECT
public:
    static constexpr int kSpacing = 4;          // between thumbnails, both ways
    static constexpr int kSelectionWidth = 3;   // navy frame around the selected page

    // A strip with pages of its own.
    explicit ThumbnailStrip(QWidget *parent = nullptr);
    // A strip that shows `pages` (its own when null), which must outlive it.
    ThumbnailStrip(StripPages *pages, QWidget *parent);

    StripPages &pages() { return m_pages; }
    const StripPages &pages() const { return m_pages; }

    int outerWidth() const override { return width(); }
    int gridWidth() const { return m_columns; }
    int thumbWidth() const override { return m_thumbWidth; }
    int thumbHeight() const { return m_thumbHeight; }
    void setGridWidth(int columns) override;
    void setThumbWidth(int width) override;
    void setThumbHeight(int height) override;

    // Counted redraw lock: while locked the setters only record their values; the strip is
    // laid out and repainted once when the last lock is released.
    void lockUpdate() override;
    void unlockUpdate() override;
    int lockCount() const { return m_lockCount; }

    // How many thumbnails the strip has made so far.
    int thumbnailsMade() const { return m_thumbnails.madeCount(); }

    // Index of the page whose thumbnail is at pos (viewport coordinates), or -1.
    int imageAt(const QPoint &pos) const;
    // The rectangle of a page's thumbnail cell, in viewport coordinates.
    QRect thumbRect(int index) const;

signals:
    void resized();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();
    void dropUnusedThumbnails();

    std::unique_ptr<StripPages> m_ownPages;
    StripPages &m_pages;
    int m_columns = 1;
    int m_thumbWidth = 160;
    int m_thumbHeight = 150;
    int m_lockCount = 0;
    ThumbnailCache m_thumbnails;
};
