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

    // A code the operator accepted or typed for a page kept in review (typed: as typed; the same
    // trimming and file-name rules as a read code): filed as the pass files a read code, with a
    // repeated code's earlier image kept in review, and counted as keyed. On a refusal or a
    // failure nothing more is kept: the page is in review already.
    PageOutcome settleDecided(const QString &typed, const QImage &picture, const QStringList &codes,
                              const QString &exportFolder, const QString &dayFolderProblem);

private:
    // The filing both share: a repeated code's earlier image kept, the file written or refused,
    // a missing day folder's reason added to a filing that failed for want of it.
    PageOutcome file(const DecodeAnswer &decoded, const QImage &picture, const QStringList &codes,
                     const QString &exportFolder, const QString &dayFolderProblem);

    ReadingLedger &m_ledger;
};
