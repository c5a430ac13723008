#pragma once

#include "imaging/Lanczos3Resampler.h"

#include <QImage>
#include <QString>

#include <optional>

// Brings one scanned page into the page image that the reader decodes: a page narrower than
// 500 pixels is turned a quarter turn clockwise (its left edge becomes the top edge; the
// station's feeder delivers tickets upright, but the reader expects them lying), then the page is
// stretched or squeezed to exactly 740 x 480 pixels with Lanczos3, 24-bit colour.
class PageNormalizer
{
public:
    static constexpr int kPageWidth = 740;
    static constexpr int kPageHeight = 480;
    // Pages narrower than this are turned; the height is not looked at.
    static constexpr int kTurnBelowWidth = 500;

    // The 740 x 480 RGB888 page image. The weights of the last page size are kept, since the
    // pages of one strip mostly share their size. Throws QuorvelError for a null page.
    QImage normalize(const QImage &page);

    // Normalises the page and writes it to path as a 24-bit BMP (BmpWriter), replacing an
    // existing file; throws QuorvelError as BmpWriter::Write does.
    void writePageImage(const QImage &page, const QString &path);

private:
    std::optional<Lanczos3Resampler> resampler_;
};

// One page through a PageNormalizer of its own.
QImage NormalizePage(const QImage &page);

// One page normalised and written as a page image to path.
void WritePageImage(const QImage &page, const QString &path);
