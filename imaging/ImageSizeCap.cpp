/*
 * Tests claimed dimensions against the pixel cap and phrases the reason given when they exceed it.
 */
#include "imaging/ImageSizeCap.h"

bool WithinImageSizeCap(qint64 width, qint64 height)
{
    // Bounding each side first keeps the product from overflowing.
    return width > 0 && height > 0 && width <= kLargestImagePixels && height <= kLargestImagePixels &&
           width * height <= kLargestImagePixels;
}

QString OverImageSizeCapReason(qint64 width, qint64 height)
{
    return QStringLiteral("The image claims %1 x %2 pixels, more than the program loads (%3 pixels at most)")
        .arg(width)
        .arg(height)
        .arg(kLargestImagePixels);
}
