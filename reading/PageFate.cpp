#include "reading/PageFate.h"

#include "base/Clock.h"
#include "reading/ReadingLedger.h"
#include "reading/TicketFiling.h"
#include "reading/TicketReader.h"

#include <QFileInfo>

PageFate::PageFate(ReadingLedger &ledger) : m_ledger(ledger) {}

PageOutcome PageFate::file(const DecodeAnswer &decoded, const QImage &picture, const QStringList &codes,
                           const QString &exportFolder, const QString &dayFolderProblem)
{
    const bool repeated = m_ledger.beforeFiling(decoded, codes, exportFolder);
    PageOutcome outcome = FileDecodedTicket(decoded, picture, exportFolder);
    outcome.repeated = repeated;
    // A filing that fails for want of the day folder says why that folder is missing, not only
    // that the ticket's file can't be created in it.
    if (outcome.kind == PageOutcome::Kind::Error && !decoded.failed && !dayFolderProblem.isEmpty() &&
        !QFileInfo(DayFolderPath(exportFolder, CurrentLocalDateTime().date())).isDir())
        outcome.error += QStringLiteral(" (%1)").arg(dayFolderProblem);
    return outcome;
}

PageOutcome PageFate::settle(const DecodeAnswer &decoded, const QImage &picture, const QImage &scanned,
                             const QStringList &codes, const QString &exportFolder, const QString &dayFolderProblem)
{
    PageOutcome outcome = file(decoded, picture, codes, exportFolder, dayFolderProblem);
    // Counted and kept before any message box of the page.
    m_ledger.afterReading(outcome, scanned.isNull() ? picture : scanned, exportFolder);
    return outcome;
}

PageOutcome PageFate::settleDecided(const QString &typed, const QImage &picture, const QStringList &codes,
                                    const QString &exportFolder, const QString &dayFolderProblem)
{
    DecodeAnswer decided;
    decided.symbols = {DecodedSymbol::OfText(typed)};
    PageOutcome outcome = file(decided, picture, codes, exportFolder, dayFolderProblem);
    m_ledger.afterDecision(outcome);
    return outcome;
}
