/*
 * Keeps one scaled thumbnail per page image, keyed by the image's cache key. Each thumbnail is
 * made on first request and dropped when the box changes or keepOnly leaves its key out.
 */
#include "view/ThumbnailCache.h"

#include <algorithm>
#include <unordered_set>

void ThumbnailCache::setBox(const QSize &box)
{
    // A zero or negative box is raised to 1 x 1, so scaling always has a nonempty target.
    const QSize bounded(std::max(1, box.width()), std::max(1, box.height()));
    if (bounded == m_box)
        return;
    m_box = bounded;
    m_thumbnails.clear();
}

const QImage &ThumbnailCache::thumbnail(const QImage &page)
{
    auto found = m_thumbnails.find(page.cacheKey());
    if (found != m_thumbnails.end())
        return found->second;
    QImage scaled = page.scaled(m_box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Scanned pages come as greys, palettes or 24-bit; 32-bit pixels blit straight.
    scaled = scaled.convertToFormat(scaled.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                             : QImage::Format_RGB32);
    ++m_made;
    // The returned reference stays valid until setBox or keepOnly erases the entry.
    return m_thumbnails.emplace(page.cacheKey(), std::move(scaled)).first->second;
}

void ThumbnailCache::keepOnly(const std::vector<qint64> &cacheKeys)
{
    const std::unordered_set<qint64> keep(cacheKeys.begin(), cacheKeys.end());
    std::erase_if(m_thumbnails, [&keep](const auto &entry) { return !keep.contains(entry.first); });
}
