#pragma once

#include <QString>
#include <QtGlobal>

// The largest image the program loads, checked against every file's header before a pixel is
// decoded or its memory is taken: an A3 sheet scanned at 600 dpi (7016 x 9921, 70 million
// pixels) fits with room to spare, while a header that claims more is damaged or hostile.
inline constexpr qint64 kLargestImagePixels = qint64(1) << 27;

// The same cap as Qt's image readers take it: megabytes for the widest form they decode into
// (32 bits per pixel).
inline constexpr int kImageAllocationLimitMB = int(kLargestImagePixels * 4 / (1024 * 1024));

// Whether a header's width and height are within the cap (both positive).
bool WithinImageSizeCap(qint64 width, qint64 height);

// The reason given for an image over the cap: "The image claims <w> x <h> pixels, more than the
// program loads (<cap> pixels at most)".
QString OverImageSizeCapReason(qint64 width, qint64 height);
