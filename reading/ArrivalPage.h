#pragma once

#include <QImage>
#include <QMetaType>

// A sheet read ahead, made ready for its decode as it arrives, on the scan thread: its 740 x 480
// page image as the pass will make it (turned when narrow, Lanczos3). The pass takes the decode
// made from it by the page's key (PageKey): a page turned or replaced in the strip meanwhile has
// another key and is decoded afresh.
struct ArrivalPage
{
    QImage pageImage;

    // Throws nothing: a page that can't be made ready gives a null page image.
    static ArrivalPage Prepare(const QImage &scanned);
};

Q_DECLARE_METATYPE(ArrivalPage)
