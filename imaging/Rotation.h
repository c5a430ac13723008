#pragma once

#include <QImage>

// Exact quarter turns of a page. Pixels are moved, never resampled: the turned image keeps its
// format, colour table and resolution (the two resolutions swap with the sides).

// One quarter turn counter-clockwise: the top edge becomes the left edge and the sides swap.
QImage RotateQuarterCcw(const QImage &image);

// A turn by any multiple of 90 degrees, positive counter-clockwise (-90 and 270 are the same
// quarter turn clockwise: the left edge becomes the top edge). Throws QuorvelError for any other
// angle, since no angle between quarter turns can be done without resampling.
QImage RotateCcw(const QImage &image, int degrees);
