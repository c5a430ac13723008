#pragma once

#include "reading/PageOutcome.h"

#include <QImage>
#include <QString>
#include <QStringList>

class ReadingLedger;

// What becomes of a page once its decode has answered, decided and done in one place: the
// ticket filed under its code in the day folder, or refused (a code that can't be a file name or
// was cut at a zero byte), a repeated code noted with the earlier image kept in review, a page
// not read or not filed kept in review as scanned, and the counters. The caller then lists the
// code and shows what happened, in that order, as the operator sees it: the file, the list line,
// the counters, the status text, then the error box.
class PageFate
{
public:
    // ledger: counts and keeps for review; must outlive this.
    explicit PageFate(ReadingLedger &ledger);

    // picture: the page image as loaded (what is filed); scanned: the page as scanned (kept for
    // review when the page is not filed; the page image when null); codes: the list so far;
    // dayFolderProblem: why the day folder could not be made, added to a filing that failed for
    // want of it (empty: none).
    PageOutcome settle(const DecodeAnswer &decoded, const QImage &picture, const QImage &scanned, const QStringList &codes,
                   const QString &exportFolder, const QString &dayFolderProblem);

private:
    ReadingLedger &m_ledger;
};
