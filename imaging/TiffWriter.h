#pragma once

#include "imaging/TiffHandle.h"

#include <QImage>
#include <QString>

// Writes a multi-page TIFF page by page, uncompressed, as the strip file of the reading pass.
// Each page keeps its depth where TIFF has a natural form for it:
//   Mono -> 1-bit bilevel, Grayscale8 (or Indexed8 with the 256 greys) -> 8-bit grey,
//   other Indexed8 -> 8-bit palette, images with alpha -> RGBA, everything else -> 8-bit RGB.
class TiffWriter
{
public:
    // Creates the file, replacing an existing one. Throws QuorvelError
    // "Cannot create file \"<path>\". <reason>".
    explicit TiffWriter(const QString &path);

    // Appends one page. Throws QuorvelError naming the path and the page.
    void writePage(const QImage &page);

    // Finishes the file; throws QuorvelError when it can't be written out. The destructor
    // closes a file that wasn't closed, without reporting.
    void close();

    int pageCount() const { return pages_; }

private:
    TiffHandle tiff_;
    int pages_ = 0;
};
