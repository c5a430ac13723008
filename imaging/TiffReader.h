#pragma once

#include "imaging/TiffHandle.h"

#include <QImage>
#include <QString>

// Reads a (multi-page) TIFF page by page. The natural forms keep their depth:
//   1-bit bilevel or palette -> Mono, 8-bit grey -> Grayscale8, 8-bit palette -> Indexed8,
//   8-bit RGB -> RGB888, 8-bit RGB with alpha -> ARGB32.
// Every other form (tiles, 16 bits, CMYK, YCbCr, planes ...) goes through libtiff's RGBA reader
// and comes out RGB888, or ARGB32 with alpha.
class TiffReader
{
public:
    // Throws QuorvelError "Cannot open file \"<path>\". <reason>".
    explicit TiffReader(const QString &path);

    int pageCount() const { return pageCount_; }

    // Page index, counted from 0. Throws QuorvelError naming the path and the page when it is
    // out of range, damaged, or larger than its file can hold.
    QImage readPage(int index);

private:
    QImage readNatural(int width, int height);
    QImage readThroughRgba(int width, int height);
    [[noreturn]] void fail(int index, const QString &reason);

    TiffHandle tiff_;
    qint64 fileSize_ = 0;
    int pageCount_ = 0;
};
