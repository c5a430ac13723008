// The window's decode helper: pages decoded in quorvel-decode, a crash inside libdmtx costing
// only its page, and the next page read by a new helper.
#include "reading/ProcessDecodeRunner.h"
#include "reading/BlockingDecode.h"
#include "reading/DecodeProtocol.h"
#include "reading/TicketReader.h"
#include "support/CleanCard.h"
#include "support/DecodeHelperPath.h"
#include "support/DmtxStandIn.h"
#include "support/FileBytes.h"
#include "support/StandInHelper.h"
#include "support/ScopedDmtxLibraryFile.h"
#include "support/ScopedEnv.h"
#include "support/SymbolFactory.h"

#include <QCoreApplication>
#include <QtCore/qtestsupport_core.h>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <cstdio>
#include <signal.h>

namespace {

int argc = 1;
char arg0[] = "tst_ProcessDecodeRunner";
char *argv[] = {arg0, nullptr};

bool ProcessExists(qint64 id)
{
    return ::kill(pid_t(id), 0) == 0;
}

TEST(ProcessDecodeRunner, DecodesACleanCardInTheHelperWhileTheCallerServesItsQueue)
{
    QCoreApplication app(argc, argv);
    SymbolFactory::UseSystemLibdmtx();
    const QImage card = CleanCard({"QV2024031500017", "second line"});
    ProcessDecodeRunner runner(DecodeHelperPath());
    bool waitingInTimer = false;
    QTimer::singleShot(0, [&] { waitingInTimer = runner.isWaiting(); });

    const DecodeAnswer result = DecodeTicket(card, TicketDecodeOptions(), runner);

    EXPECT_TRUE(waitingInTimer);
    EXPECT_FALSE(runner.isWaiting());
    EXPECT_FALSE(result.failed) << result.failure.toStdString();
    // Both symbols cross the pipe as the in-process decode finds them: their bytes and where
    // they lie.
    const DecodeAnswer here = DecodeTicket(card, TicketDecodeOptions());
    EXPECT_EQ(result.lines().size(), 2);
    EXPECT_EQ(result.lines(), here.lines());
    EXPECT_EQ(result.symbols, here.symbols);
    EXPECT_EQ(result.symbols.value(0).corners().size(), 4);
    EXPECT_EQ(TicketCodeOf(result), TicketCodeOf(here));
    EXPECT_NE(runner.helperId(), 0);
}

// With two decoders a decode may share the processor with the other, so each helper is asked to
// make up for the time it lacked; a single decoder has the processor to itself and is not. The
// request is looked at as a helper gets it: a stand-in helper keeps what it reads.
TEST(ProcessDecodeRunner, TwoDecodersAskTheirHelpersToMakeUpForASharedProcessorAndOneDoesNot)
{
    QCoreApplication app(argc, argv);
    SymbolFactory::UseSystemLibdmtx();
    for (const int decoders : {1, 2}) {
        QTemporaryDir dir;
        const QString kept = dir.filePath(QStringLiteral("request"));
        const QString helper = dir.filePath(QStringLiteral("helper"));
        QFile script(helper);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexec cat > '" + QFile::encodeName(kept) + "'\n");
        script.close();
        ASSERT_TRUE(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        QImage image;
        TDecodeOptions options;
        bool makeUp = false;
        // The whole request, once the stand-in has it.
        const auto received = [&] {
            std::FILE *in = std::fopen(QFile::encodeName(kept).constData(), "rb");
            if (!in)
                return false;
            const bool whole = ReadDecodeRequest(in, image, options, makeUp);
            std::fclose(in);
            return whole;
        };
        ProcessDecodeRunner runner(helper, 60000, decoders);
        runner.startDecode(CleanCard({"MAKE-UP"}), TicketDecodeOptions());
        ASSERT_TRUE(QTest::qWaitFor(received, 10000));
        EXPECT_EQ(makeUp, decoders == 2) << decoders << " decoder(s)";
        EXPECT_EQ(image.size(), CleanCard({"MAKE-UP"}).size());
    }
}

// A decode process of another build (the program updated while the window runs) is told by its
// hello, before any reply of its is read: the page fails with a clear reason, and so does the
// next one. A helper of another version, and one from before the hello, whose first bytes are a
// reply.
TEST(ProcessDecodeRunner, ADecodeProcessOfAnotherVersionFailsEachPageWithAClearReason)
{
    QCoreApplication app(argc, argv);
    SymbolFactory::UseSystemLibdmtx();
    const QByteArray otherVersion = EncodeDecodeHello(kDecodeProtocolVersion + 1);
    DecodeAnswer old;
    old.symbols = {DecodedSymbol::OfText(QStringLiteral("OLD-1"))};
    const QByteArray beforeTheHello = EncodeDecodeReply(old);
    for (const QByteArray &says : {otherVersion, beforeTheHello}) {
        QTemporaryDir dir;
        const QString helper = WriteStandInHelper(dir.path(), says);
        ASSERT_FALSE(helper.isEmpty());
        ProcessDecodeRunner runner(helper);
        for (int page = 0; page < 2; ++page) {
            const DecodeAnswer result = DecodeTicket(CleanCard({"NEW-1"}), TicketDecodeOptions(), runner);
            EXPECT_TRUE(result.failed) << page;
            EXPECT_EQ(result.failure, DecodeProtocolMismatch()) << page;
            EXPECT_TRUE(result.lines().isEmpty()) << page;
        }
    }
}

// A symbol's bytes that go on past a zero byte cross the pipe whole, as the in-process decode
// finds them: the line ends at the zero byte, and the bytes tell it was cut.
TEST(ProcessDecodeRunner, ALineCutAtAZeroByteIsToldAcrossThePipe)
{
    QCoreApplication app(argc, argv);
    SymbolFactory::UseSystemLibdmtx();
    ProcessDecodeRunner runner(DecodeHelperPath());
    const struct
    {
        QByteArray bytes;
        bool cut;
    } cases[] = {{QByteArray("AB\0CD", 5), true}, {QByteArray("AB"), false}};
    for (const auto &c : cases) {
        const DecodeAnswer result = DecodeTicket(CleanCard({c.bytes}), TicketDecodeOptions(), runner);
        EXPECT_FALSE(result.failed) << result.failure.toStdString();
        EXPECT_EQ(result.lines(), QStringList{"AB"});
        EXPECT_EQ(result.cutAtZeroByte(), c.cut) << c.bytes.size() << " bytes";
        EXPECT_EQ(result.symbols.value(0).bytes(), c.bytes);
    }
}

// A page on which the decoder goes wrong: the stand-in's switch and the first pixel that sets it
// off, the runner's answer limit, the page's error, and the most the failed page may take (well
// below the default limit, so a shorter limit of the runner's own is shown to be the one kept).
struct BadPage {
    const char *name;
    const char *standInSwitch;
    QColor mark;
    int answerLimitMs;
    const char *error;
    int failsWithinMs;
};

void PrintTo(const BadPage &bad, std::ostream *out)
{
    *out << bad.name;
}

class DecoderGoesWrong : public ::testing::TestWithParam<BadPage>
{
};

TEST_P(DecoderGoesWrong, ThePageFailsWithTheReasonTheHelperIsGoneAndTheNextPageIsRead)
{
    const BadPage &bad = GetParam();
    QCoreApplication app(argc, argv);
    SymbolFactory::UseSystemLibdmtx();
    const QImage card = CleanCard({"QV2024031500017"});
    ProcessDecodeRunner runner(DecodeHelperPath(), bad.answerLimitMs);
    qint64 first = 0;
    {
        // The helper starts with the stand-in, which goes wrong on the marked page only.
        ScopedDmtxLibraryFile standIn(DmtxStandIn::libraryPath(DmtxStandIn::Variant::Full));
        ScopedEnv goWrongOnMark(bad.standInSwitch, "1");
        const DecodeAnswer before = DecodePage(DmtxStandIn::MarkedPage(), QImage(), TicketDecodeOptions(), runner);
        EXPECT_FALSE(before.failed) << before.failure.toStdString();
        first = runner.helperId();
        ASSERT_NE(first, 0);

        QElapsedTimer taken;
        taken.start();
        const DecodeAnswer failed = DecodePage(DmtxStandIn::MarkedPage(bad.mark), QImage(), TicketDecodeOptions(), runner);
        EXPECT_LT(taken.elapsed(), bad.failsWithinMs);
        EXPECT_TRUE(failed.failed);
        EXPECT_EQ(failed.failure, QString::fromLatin1(bad.error));
        EXPECT_TRUE(TicketCodeOf(failed).isEmpty());
        EXPECT_EQ(runner.helperId(), 0);
        EXPECT_FALSE(runner.isWaiting());
    }
    // The helper is gone (ended and reaped from the queue), not left running beside the next one.
    EXPECT_TRUE(QTest::qWaitFor([first] { return !ProcessExists(first); }, 10000));
    // The next page starts a new helper, which loads the real library again and reads the card.
    const DecodeAnswer next = DecodePage(card, QImage(), TicketDecodeOptions(), runner);
    EXPECT_FALSE(next.failed) << next.failure.toStdString();
    EXPECT_EQ(TicketCodeOf(next), QStringLiteral("QV2024031500017"));
    EXPECT_NE(runner.helperId(), first);
}

INSTANTIATE_TEST_SUITE_P(
    ProcessDecodeRunner, DecoderGoesWrong,
    ::testing::Values(
        BadPage{"Crashes", "DMTX_STANDIN_ABORT_ON_MAGENTA", QColor(255, 0, 255), ProcessDecodeRunner::kAnswerLimitMs,
                "The decoder stopped while reading this page (signal 6); it has been restarted", 30000},
        // A limit long enough for a real page under a loaded test run, short enough to wait for.
        BadPage{"IsStuck", "DMTX_STANDIN_HANG_ON_GREEN", QColor(0, 255, 0), 5000,
                "The decoder did not answer within 5 s on this page; it has been restarted", 30000}),
    [](const ::testing::TestParamInfo<BadPage> &info) { return std::string(info.param.name); });

TEST(ProcessDecodeRunner, AFailureReportedByTheHelperIsThePagesErrorAndTheHelperStays)
{
    QCoreApplication app(argc, argv);
    ProcessDecodeRunner runner(DecodeHelperPath());
    ScopedDmtxLibraryFile missing(QStringLiteral("/nonexistent/libdmtx.so.0"));
    const DecodeAnswer first = DecodeTicket(DmtxStandIn::MarkedPage(), TicketDecodeOptions(), runner);
    const qint64 helper = runner.helperId();
    const DecodeAnswer second = DecodeTicket(DmtxStandIn::MarkedPage(), TicketDecodeOptions(), runner);

    EXPECT_TRUE(first.failed);
    EXPECT_FALSE(first.failure.isEmpty());
    EXPECT_EQ(second.failure, first.failure);
    EXPECT_NE(helper, 0);
    EXPECT_EQ(runner.helperId(), helper);
}

TEST(ProcessDecodeRunner, AMissingHelperFailsThePageWithTheReason)
{
    QCoreApplication app(argc, argv);
    ProcessDecodeRunner runner(QStringLiteral("/nonexistent/quorvel-decode"));
    const DecodeAnswer result = DecodeTicket(DmtxStandIn::MarkedPage(), TicketDecodeOptions(), runner);
    EXPECT_TRUE(result.failed);
    EXPECT_TRUE(result.failure.startsWith(QStringLiteral("The decoder could not be started")))
        << result.failure.toStdString();
}

} // namespace
