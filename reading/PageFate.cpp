#include "reading/PageFate.h"

#include "base/Clock.h"
#include "reading/ReadingLedger.h"
#include "reading/TicketFiling.h"

#include <QFileInfo>

PageFate::PageFate(ReadingLedger &ledger) : m_ledger(ledger) {}

PageFate::Outcome PageFate::settle(TicketReadResult decoded, const QImage &picture, const QImage &scanned,
                                   const QStringList &codes, const QString &exportFolder,
                                   const QString &dayFolderProblem)
{
    Outcome outcome;
    outcome.repeated = m_ledger.beforeFiling(decoded, codes, exportFolder);
    FileDecodedTicket(decoded, picture, exportFolder);
    // A filing that fails for want of the day folder says why that folder is missing, not only
    // that the ticket's file can't be created in it.
    if (decoded.outcome == TicketReadResult::Outcome::Error && !dayFolderProblem.isEmpty() &&
        !QFileInfo(DayFolderPath(exportFolder, CurrentLocalDateTime().date())).isDir())
        decoded.error += QStringLiteral(" (%1)").arg(dayFolderProblem);
    // Counted and kept before any message box of the page.
    m_ledger.afterReading(decoded, outcome.repeated, scanned.isNull() ? picture : scanned, exportFolder);
    outcome.result = std::move(decoded);
    return outcome;
}
