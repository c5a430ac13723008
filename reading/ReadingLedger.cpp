#include "reading/ReadingLedger.h"

#include <QCoreApplication>

#include "base/Clock.h"
#include "base/QuorvelError.h"
#include "base/StateFolder.h"
#include "reading/ReviewFolder.h"
#include "reading/TicketFiling.h"
#include "reading/TicketReader.h"

#include <QCoreApplication>
#include <QFileInfo>

ReadingLedger::ReadingLedger() : m_lastResort(StateFolder()) {}

bool ReadingLedger::beforeFiling(const DecodeAnswer &decoded, const QStringList &codeList,
                                 const QString &exportFolder)
{
    m_lastPageRepeated = false;
    m_notes.clear();
    m_lastKept.clear();
    // A code cut at a zero byte is refused by the filing: the ticket on file under the cut code
    // is another one.
    const QString code = TicketCodeOf(decoded);
    if (code.isEmpty() || decoded.cutAtZeroByte())
        return false;
    const QDateTime now = CurrentLocalDateTime();
    // Only a code that can be a file name names a file: any other is refused by the filing.
    const QString filed = FiledTicketPath(exportFolder, now.date(), code);
    const bool onFile = !exportFolder.isEmpty() && IsValidTicketFileName(code) && QFileInfo(filed).isFile();
    if (onFile)
        keep([&](const ReviewFolder &review) { return review.keepReplaced(filed, code); }, exportFolder, now);
    const bool repeated = onFile || codeList.contains(code);
    if (repeated)
        m_notes.prepend(QCoreApplication::translate("ReadingLedger", "Repeated code: %1").arg(code));
    m_lastPageRepeated = repeated;
    return repeated;
}

void ReadingLedger::afterReading(const PageOutcome &outcome, const QImage &scanned, const QString &exportFolder)
{
    // The operator hears which look read a page that the first one did not.
    const PageLook look = outcome.decoded.look;
    if (!outcome.code.isEmpty() && look == PageLook::AsScanned)
        m_notes.append(QCoreApplication::translate("ReadingLedger", "Read on the second look"));
    if (!outcome.code.isEmpty() && look == PageLook::Sharpened)
        m_notes.append(QCoreApplication::translate("ReadingLedger", "Read on the sharpened look"));
    switch (outcome.kind) {
    case PageOutcome::Kind::Filed:
        ++m_counters.filed;
        if (outcome.repeated)
            ++m_counters.repeated;
        if (look == PageLook::AsScanned)
            ++m_counters.filedOnSecondLook;
        if (look == PageLook::Sharpened)
            ++m_counters.filedSharpened;
        return;
    case PageOutcome::Kind::NoCode:
        ++m_counters.notRead;
        keep([&](const ReviewFolder &review) { return review.keepUnread(scanned); }, exportFolder,
             CurrentLocalDateTime());
        return;
    case PageOutcome::Kind::Error:
        ++m_counters.refusedOrFailed;
        break;
    }
    // Which kind of page it is shows in its name: a code refused, a code read and not filed, or
    // a decode that failed (nothing read).
    keep(
        [&](const ReviewFolder &review) {
            if (outcome.refused())
                return review.keepRefused(scanned);
            if (!outcome.code.isEmpty())
                return review.keepNotFiled(scanned);
            return review.keepUnread(scanned);
        },
        exportFolder, CurrentLocalDateTime());
}

void ReadingLedger::afterDecision(const PageOutcome &outcome)
{
    if (outcome.kind != PageOutcome::Kind::Filed)
        return;
    ++m_counters.keyed;
    if (outcome.repeated)
        ++m_counters.repeated;
}

void ReadingLedger::keep(const std::function<QString(const ReviewFolder &)> &keepIt, const QString &exportFolder,
                         const QDateTime &now)
{
    if (!m_keeping)
        return;
    const ReviewFolder review(exportFolder, now, m_lastResort);
    try {
        const QString kept = keepIt(review);
        m_lastKept = kept;
        // Not where the operator looks: the status bar names the folder.
        if (review.isLastResort(kept))
            m_notes.append(QCoreApplication::translate("ReadingLedger", "Kept for review in %1: the export folder can't take it")
                               .arg(ReviewFolder::Path(m_lastResort, now.date())));
    } catch (const std::exception &error) {
        // Keeping is a help to the operator, not part of the filing: the run goes on and the
        // status bar says what was not kept.
        m_notes.append(QCoreApplication::translate("ReadingLedger", "Nothing kept for review: %1").arg(ErrorMessage(error)));
    }
}

QString ReadingLedger::countersText() const
{
    QString filed = QString::number(m_counters.filed);
    if (m_counters.filedOnSecondLook > 0 || m_counters.filedSharpened > 0)
        filed += QCoreApplication::translate("ReadingLedger", " (%n on a second look, %1 sharpened)", nullptr,
                                             m_counters.filedOnSecondLook)
                     .arg(m_counters.filedSharpened);
    return QCoreApplication::translate("ReadingLedger", "Scanned %1 \u00b7 Filed %2 \u00b7 Not read %3 \u00b7 "
                                                        "Refused or failed %4 \u00b7 Repeated %5")
        .arg(m_counters.scanned)
        .arg(filed)
        .arg(m_counters.notRead)
        .arg(m_counters.refusedOrFailed)
        .arg(m_counters.repeated) +
           (m_counters.skippedFiles > 0 ? QCoreApplication::translate("ReadingLedger", " \u00b7 Skipped %1").arg(m_counters.skippedFiles) : QString()) +
           (m_counters.keyed > 0 ? QCoreApplication::translate("ReadingLedger", " \u00b7 Keyed %1").arg(m_counters.keyed) : QString());
}

void ReadingLedger::clear()
{
    m_counters = Counters();
    m_notes.clear();
    m_lastPageRepeated = false;
    m_lastKept.clear();
}
