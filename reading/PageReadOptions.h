#pragma once

#include "dmtx/DataMatrixBarcode.h"
#include "dmtx/DecodeAnswer.h"

#include <QList>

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
