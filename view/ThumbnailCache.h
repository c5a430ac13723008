#pragma once

#include <QImage>
#include <QSize>
#include <unordered_map>
#include <vector>

// The strip's thumbnails: each page image scaled once to fit the thumbnail box, kept until the
// box changes (a new layout) or the page's image is replaced (a rotation). A page is known by its
// image's cache key, which moves with the page when pages are reordered and changes when its
// image is replaced, so moving or deleting pages remakes no thumbnail.
class ThumbnailCache
{
public:
    // Sets the box that thumbnails fit into; a different box drops every thumbnail.
    void setBox(const QSize &box);
    QSize box() const { return m_box; }

    // The page's thumbnail, made on first use: scaled smoothly to fit the box, aspect kept,
    // in a format that paints without conversion.
    const QImage &thumbnail(const QImage &page);

    // Drops the thumbnails of images that are not among these (pages deleted or replaced).
    void keepOnly(const std::vector<qint64> &cacheKeys);

    // How many thumbnails were made since the cache was created.
    int madeCount() const { return m_made; }
    int size() const { return static_cast<int>(m_thumbnails.size()); }

private:
    QSize m_box{1, 1};
    std::unordered_map<qint64, QImage> m_thumbnails;
    int m_made = 0;
};
