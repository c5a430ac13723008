#pragma once

#include "dmtx/DataMatrixBarcode.h"

#include <QList>

// The looks at a page that DecodePage may take, each decoded with the same options and time
// limit: the 740 x 480 page image; the page as scanned, at its own size and orientation; the
// page as scanned in 8-bit grey, sharpened (SharpenedPage).
enum class PageLook { Normalised, AsScanned, Sharpened };

// What DecodePage is given: the decode options of every look, and the looks it may take, in the
// order it takes them.
struct PageReadOptions {
    // Every look, in the order that costs a readable page one decode.
    static QList<PageLook> AllLooks()
    {
        return {PageLook::Normalised, PageLook::AsScanned, PageLook::Sharpened};
    }

    // Not explicit: a page decoded with plain decode options gets every look.
    PageReadOptions(const TDecodeOptions &decodeOptions, QList<PageLook> pageLooks = AllLooks())
        : decode(decodeOptions), looks(std::move(pageLooks))
    {
    }

    TDecodeOptions decode;
    QList<PageLook> looks;
};
