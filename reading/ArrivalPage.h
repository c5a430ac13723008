#pragma once

#include <QByteArray>
#include <QImage>
#include <QMetaType>

// A sheet read ahead, made ready for its decode as it arrives, on the scan thread: its 740 x 480
// page image as the pass will make it (turned when narrow, Lanczos3), and a hash of that image's
// pixels and of the page as scanned. When the pass reaches the page it takes the decode made
// on arrival only when both hashes match what it is about to decode: a page turned or replaced
// in the strip meanwhile, or made differently by the pass, is decoded afresh.
struct ArrivalPage
{
    QImage pageImage;
    QByteArray pageImageHash;
    QByteArray scannedHash;

    // Throws nothing: a page that can't be made ready gives a null page image.
    static ArrivalPage Prepare(const QImage &scanned);
    // The hash of an image's pixels as a decode sees them: 24-bit colour, row by row, with its
    // size.
    static QByteArray PixelsHash(const QImage &image);
};

Q_DECLARE_METATYPE(ArrivalPage)
