#pragma once

#include "reading/PageOutcome.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>

class ReviewFolder;
class QDateTime;

// Every sheet of a run accounted for: the counters since the last clear, repeated ticket codes,
// and what the review folder keeps (the pages not filed, the earlier image of a repeated code).
// The window calls it around each page's filing and shows its texts in the status bar.
class ReadingLedger
{
  public:
    struct Counters {
        int scanned = 0;
        int filed = 0;
        int notRead = 0;         // no code
        int refusedOrFailed = 0; // a code that can't be a file name or was cut at a zero byte, a
                                 // filing or decode that failed
        int repeated = 0;        // filed under a code already in the day folder or the code list
        int skippedFiles = 0;    // files of a folder source skipped as unreadable (no sheet)
        int filedOnSecondLook = 0; // of filed: read on the second look at the page as scanned
        int filedSharpened = 0;    // of filed: read on the sharpened look
        int keyed = 0;             // codes the operator accepted or typed for pages in review
        bool operator==(const Counters &) const = default;
    };

    ReadingLedger();

    // A sheet arrived in the strip.
    void sheetScanned() { ++m_counters.scanned; }

    // Before a decoded page is filed: whether its code is repeated (its <code>.bmp is in the
    // day folder, or the code is in codeList). The earlier <code>.bmp is kept in the review
    // folder first, so that the filing can replace it.
    bool beforeFiling(const DecodeAnswer &decoded, const QStringList &codeList, const QString &exportFolder);

    // After the page has been read: counts it; a page that was not filed is kept in the review
    // folder as it was scanned.
    void afterReading(const PageOutcome &outcome, const QImage &scanned, const QString &exportFolder);

    // After a code the operator gave for a page in review was filed (or not): counts it.
    void afterDecision(const PageOutcome &outcome);

    // The files the scan station skipped (ScanStation::skippedFiles), so that the counters add
    // up to the files that left a folder source. The session sets it after each scan.
    void setSkippedFiles(int count) { m_counters.skippedFiles = count; }

    const Counters &counters() const { return m_counters; }
    // "Scanned 20 · Filed 17 · Not read 3 · Refused or failed 0 · Repeated 2", and
    // " · Skipped 1" after it when files were skipped; Filed says how many a later look read,
    // "Filed 17 (2 on a second look, 1 sharpened)", when any did.
    QString countersText() const;
    // What the last page left to say: "Repeated code: <code>", "Read on the second look", "Read
    // on the sharpened look", "Nothing kept for review: <why>".
    const QStringList &notes() const { return m_notes; }
    // A note of the session's own, said with the last page's until the next page.
    void addNote(const QString &note) { m_notes.append(note); }
    // Whether the last page read was filed under a repeated code: its note stays until the next
    // page or a clear.
    bool lastPageRepeated() const { return m_lastPageRepeated; }
    // The file the last page's keeping made in a review folder (the page not filed, or the
    // earlier image of a repeated code); empty when nothing was kept.
    const QString &lastKept() const { return m_lastKept; }

    // Clear: a new run.
    void clear();

    // Keeping in the review folder is on unless switched off (long runs in tests).
    void setKeeping(bool keeping) { m_keeping = keeping; }
    bool isKeeping() const { return m_keeping; }
    // The folder whose review folder takes what the export folder's can't (the state folder
    // unless set; empty: none).
    void setLastResortFolder(const QString &folder) { m_lastResort = folder; }
    const QString &lastResortFolder() const { return m_lastResort; }

  private:
    void keep(const std::function<QString(const ReviewFolder &)> &keepIt, const QString &exportFolder,
              const QDateTime &now);

    Counters m_counters;
    QStringList m_notes;
    QString m_lastKept;
    bool m_keeping = true;
    QString m_lastResort;
    bool m_lastPageRepeated = false;
};
