#pragma once

#include "dmtx/DecodedSymbol.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>

// The looks at a page that a read may take, each decoded with the same options and time limit:
// the 740 x 480 page image; the page as scanned, at its own size and orientation; the page as
// scanned in 8-bit grey, sharpened.
enum class PageLook { Normalised, AsScanned, Sharpened };

// What one decode of one image gave, from the search to the filing: the symbols found in the
// order found, or the failure that ended the search with the symbols found before it; the look it
// decoded, and the times it took.
struct DecodeAnswer
{
    QList<DecodedSymbol> symbols;
    bool failed = false;
    QString failure;
    PageLook look = PageLook::Normalised;
    // Another decode ran for some of the time this one did.
    bool overlapped = false;
    // The processor time and the wall time of the decode where it ran (0 when not measured).
    qint64 processorMicros = 0;
    qint64 wallMicros = 0;

    // One line per symbol, as the results memo shows them.
    QStringList lines() const
    {
        QStringList texts;
        texts.reserve(symbols.size());
        for (const DecodedSymbol &symbol : symbols)
            texts.append(symbol.text());
        return texts;
    }

    // A symbol's bytes go on past a zero byte, where its line ends.
    bool cutAtZeroByte() const
    {
        return std::any_of(symbols.begin(), symbols.end(),
                           [](const DecodedSymbol &symbol) { return symbol.cutAtZeroByte(); });
    }

    // Of a decode beside another that gave no line: whether one alone might have found more.
    // libdmtx bounds its search by wall-clock time, so a search that ran to the limit with less
    // of a processor than the time it took searched less than one that had a processor to
    // itself. A search that ended before the limit searched the whole page; one that had
    // (nearly) a processor for the limit's time, as one alone does, or made up for a shared one
    // (SearchMoreMs), searched as far as one alone. timeLimitMs: the decode's limit (0 or less:
    // none).
    bool mayHaveSearchedLess(int timeLimitMs) const
    {
        if (!overlapped || timeLimitMs <= 0)
            return false;
        const qint64 limitMicros = qint64(timeLimitMs) * 1000;
        // libdmtx looks at the clock between steps of its search: one that reached the limit
        // ends a little after it.
        const bool ranToLimit = wallMicros >= limitMicros * 98 / 100;
        const bool hadLessThanAProcessor = processorMicros * 100 < std::min(wallMicros, limitMicros) * kFullShare;
        return ranToLimit && hadLessThanAProcessor;
    }
    // The share of the wall time, in percent, that counts as a processor to itself: the rest
    // is the window's, the scan thread's and the system's own due.
    static constexpr qint64 kFullShare = 95;
};
