// The window's decode helper: pages decoded in quorvel-decode, a crash inside libdmtx costing
// only its page, and the next page read by a new helper.
#include "reading/ProcessDecodeRunner.h"
#include "reading/TicketReader.h"
#include "support/CleanCard.h"
#include "support/DmtxStandIn.h"
#include "support/ScopedDmtxLibraryFile.h"
#include "support/ScopedEnv.h"
#include "support/SymbolFactory.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

int argc = 1;
char arg0[] = "tst_ProcessDecodeRunner";
char *argv[] = {arg0, nullptr};

QString HelperPath()
{
    return QStringLiteral(QUORVEL_BINARY_DIR "/quorvel-decode");
}

// A white page; marked, its first pixel is the magenta on which the stand-in aborts (or the
// colour given).
QImage BlankPage(bool marked, QColor mark = QColor(255, 0, 255))
{
    QImage page(740, 480, QImage::Format_RGB888);
    page.fill(Qt::white);
    if (marked)
        page.setPixelColor(0, 0, mark);
    return page;
}

bool ProcessExists(qint64 id)
{
    return ::kill(pid_t(id), 0) == 0;
}

TEST(ProcessDecodeRunner, DecodesACleanCardInTheHelperWhileTheCallerServesItsQueue)
{
    QCoreApplication app(argc, argv);
    SymbolFactory::UseSystemLibdmtx();
    const QImage card = CleanCard({"QV2024031500017", "second line"});
    ProcessDecodeRunner runner(HelperPath());
    bool waitingInTimer = false;
    QTimer::singleShot(0, [&] { waitingInTimer = runner.isWaiting(); });

    const TicketReadResult result = DecodeTicket(card, TicketDecodeOptions(), runner);

    EXPECT_TRUE(waitingInTimer);
    EXPECT_FALSE(runner.isWaiting());
    EXPECT_EQ(result.outcome, TicketReadResult::Outcome::NoCode) << result.error.toStdString();
    // Both symbols cross the pipe as the in-process decode finds them.
    const TicketReadResult here = DecodeTicket(card, TicketDecodeOptions());
    EXPECT_EQ(result.lines.size(), 2);
    EXPECT_EQ(result.lines, here.lines);
    EXPECT_EQ(result.code, here.code);
    EXPECT_NE(runner.helperId(), 0);
}

TEST(ProcessDecodeRunner, APageThatCrashesTheDecoderFailsWithTheReasonAndTheNextPageIsRead)
{
    QCoreApplication app(argc, argv);
    SymbolFactory::UseSystemLibdmtx();
    const QImage card = CleanCard({"QV2024031500017"});
    ProcessDecodeRunner runner(HelperPath());
    {
        // The helper starts with the stand-in, which aborts on the marked page.
        ScopedDmtxLibraryFile standIn(DmtxStandIn::libraryPath(DmtxStandIn::Variant::Full));
        ScopedEnv abortOnMark("DMTX_STANDIN_ABORT_ON_MAGENTA", "1");
        const TicketReadResult before = DecodePage(BlankPage(false), QImage(), TicketDecodeOptions(), runner);
        EXPECT_EQ(before.outcome, TicketReadResult::Outcome::NoCode) << before.error.toStdString();
        EXPECT_NE(runner.helperId(), 0);

        const TicketReadResult crashed = DecodePage(BlankPage(true), QImage(), TicketDecodeOptions(), runner);
        EXPECT_EQ(crashed.outcome, TicketReadResult::Outcome::Error);
        EXPECT_EQ(crashed.error, QStringLiteral("The decoder stopped while reading this page (signal 6); "
                                                "it has been restarted"));
        EXPECT_TRUE(crashed.code.isEmpty());
        EXPECT_EQ(runner.helperId(), 0);
        EXPECT_FALSE(runner.isWaiting());
    }
    // The next page starts a new helper, which loads the real library again and reads the card.
    const TicketReadResult next = DecodePage(card, QImage(), TicketDecodeOptions(), runner);
    EXPECT_EQ(next.outcome, TicketReadResult::Outcome::NoCode) << next.error.toStdString();
    EXPECT_EQ(next.code, QStringLiteral("QV2024031500017"));
}

TEST(ProcessDecodeRunner, AHelperStuckOnAPageIsEndedAtTheLimitAndTheNextPageIsRead)
{
    QCoreApplication app(argc, argv);
    SymbolFactory::UseSystemLibdmtx();
    const QImage card = CleanCard({"QV2024031500017"});
    // Long enough for a real page under a loaded test run, short enough to wait for here.
    ProcessDecodeRunner runner(HelperPath(), 5000);
    qint64 stuck = 0;
    {
        // The helper starts with the stand-in, which never comes back from the green page.
        ScopedDmtxLibraryFile standIn(DmtxStandIn::libraryPath(DmtxStandIn::Variant::Full));
        ScopedEnv hangOnMark("DMTX_STANDIN_HANG_ON_GREEN", "1");
        const TicketReadResult before = DecodePage(BlankPage(false), QImage(), TicketDecodeOptions(), runner);
        EXPECT_EQ(before.outcome, TicketReadResult::Outcome::NoCode) << before.error.toStdString();
        stuck = runner.helperId();
        ASSERT_NE(stuck, 0);

        const TicketReadResult hung =
            DecodePage(BlankPage(true, QColor(0, 255, 0)), QImage(), TicketDecodeOptions(), runner);
        EXPECT_EQ(hung.outcome, TicketReadResult::Outcome::Error);
        EXPECT_EQ(hung.error, QStringLiteral("The decoder did not answer within 5 s on this page; "
                                             "it has been restarted"));
        EXPECT_TRUE(hung.code.isEmpty());
        EXPECT_EQ(runner.helperId(), 0);
        EXPECT_FALSE(runner.isWaiting());
    }
    // The stuck helper is gone (killed and reaped), not left running beside the new one.
    EXPECT_FALSE(ProcessExists(stuck));
    const TicketReadResult next = DecodePage(card, QImage(), TicketDecodeOptions(), runner);
    EXPECT_EQ(next.outcome, TicketReadResult::Outcome::NoCode) << next.error.toStdString();
    EXPECT_EQ(next.code, QStringLiteral("QV2024031500017"));
    EXPECT_NE(runner.helperId(), stuck);
}

TEST(ProcessDecodeRunner, AFailureReportedByTheHelperIsThePagesErrorAndTheHelperStays)
{
    QCoreApplication app(argc, argv);
    ProcessDecodeRunner runner(HelperPath());
    ScopedDmtxLibraryFile missing(QStringLiteral("/nonexistent/libdmtx.so.0"));
    const TicketReadResult first = DecodeTicket(BlankPage(false), TicketDecodeOptions(), runner);
    const qint64 helper = runner.helperId();
    const TicketReadResult second = DecodeTicket(BlankPage(false), TicketDecodeOptions(), runner);

    EXPECT_EQ(first.outcome, TicketReadResult::Outcome::Error);
    EXPECT_FALSE(first.error.isEmpty());
    EXPECT_EQ(second.error, first.error);
    EXPECT_NE(helper, 0);
    EXPECT_EQ(runner.helperId(), helper);
}

TEST(ProcessDecodeRunner, AMissingHelperFailsThePageWithTheReason)
{
    QCoreApplication app(argc, argv);
    ProcessDecodeRunner runner(QStringLiteral("/nonexistent/quorvel-decode"));
    const TicketReadResult result = DecodeTicket(BlankPage(false), TicketDecodeOptions(), runner);
    EXPECT_EQ(result.outcome, TicketReadResult::Outcome::Error);
    EXPECT_TRUE(result.error.startsWith(QStringLiteral("The decoder could not be started")))
        << result.error.toStdString();
}

} // namespace
