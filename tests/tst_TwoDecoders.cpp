// Two decode helpers at once: pages decoded side by side in quorvel-decode, a decode alone that
// waits for the others, a crash that costs only its own page, what a page costs in decodes with
// two decoders and one, and the look a page is read on, which is the one the looks in turn give.
#include "imaging/PageNormalizer.h"
#include "reading/ArrivalDecodes.h"
#include "reading/ProcessDecodeRunner.h"
#include "reading/TicketReader.h"
#include "support/CleanCard.h"
#include "support/DmtxStandIn.h"
#include "support/ScopedDmtxLibraryFile.h"
#include "support/ScopedEnv.h"
#include "support/SecondLookTicket.h"
#include "support/SharpenedLookTicket.h"
#include "support/SymbolFactory.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

int argc = 1;
char arg0[] = "tst_TwoDecoders";
char *argv[] = {arg0, nullptr};

QString HelperPath()
{
    return QStringLiteral(QUORVEL_BINARY_DIR "/quorvel-decode");
}

QImage Blank(QSize size, QColor firstPixel = Qt::white)
{
    QImage page(size, QImage::Format_RGB888);
    page.fill(Qt::white);
    page.setPixelColor(0, 0, firstPixel);
    return page;
}

// The helpers, with a count of the decodes asked for and of those alone.
class CountingHelpers : public ProcessDecodeRunner
{
  public:
    explicit CountingHelpers(int decoders) : ProcessDecodeRunner(HelperPath(), kAnswerLimitMs, decoders) {}
    Job startDecode(const QImage &image, const TDecodeOptions &options, Priority priority) override
    {
        ++decodes;
        return ProcessDecodeRunner::startDecode(image, options, priority);
    }
    DecodeAnswer decodeAlone(const QImage &image, const TDecodeOptions &options) override
    {
        ++decodes;
        ++alone;
        return ProcessDecodeRunner::decodeAlone(image, options);
    }
    int decodes = 0;
    int alone = 0;
};

class TwoDecoders : public ::testing::Test
{
  protected:
    TwoDecoders() { SymbolFactory::UseSystemLibdmtx(); }
    QCoreApplication app{argc, argv};
};

TEST_F(TwoDecoders, TwoPagesDecodeAtOnceAndADecodeAloneWaitsForThem)
{
    ProcessDecodeRunner runner(HelperPath(), ProcessDecodeRunner::kAnswerLimitMs, 2);
    const DecodeRunner::Job a = runner.startDecode(CleanCard({"SIDE-A"}), TicketDecodeOptions(),
                                                   DecodeRunner::Priority::Arrival);
    const DecodeRunner::Job b = runner.startDecode(CleanCard({"SIDE-B"}), TicketDecodeOptions());
    EXPECT_EQ(runner.running(), 2);
    // A third waits for a free helper; the decode alone waits for all of them and runs by itself.
    const DecodeRunner::Job c = runner.startDecode(CleanCard({"SIDE-C"}), TicketDecodeOptions(),
                                                   DecodeRunner::Priority::Arrival);
    EXPECT_EQ(runner.running(), 2);
    const DecodeAnswer alone = runner.decodeAlone(CleanCard({"ALONE"}), TicketDecodeOptions());
    EXPECT_EQ(alone.lines, QStringList{"ALONE"});
    EXPECT_FALSE(alone.overlapped);
    EXPECT_TRUE(runner.isAnswered(a));
    EXPECT_TRUE(runner.isAnswered(b));

    const DecodeAnswer answerA = runner.takeAnswer(a);
    const DecodeAnswer answerB = runner.takeAnswer(b);
    EXPECT_EQ(answerA.lines, QStringList{"SIDE-A"});
    EXPECT_EQ(answerB.lines, QStringList{"SIDE-B"});
    EXPECT_TRUE(answerA.overlapped);
    EXPECT_TRUE(answerB.overlapped);
    // The page that waited ran after the decode alone, by itself.
    const DecodeAnswer answerC = runner.takeAnswer(c);
    EXPECT_EQ(answerC.lines, QStringList{"SIDE-C"});
    EXPECT_FALSE(answerC.overlapped);
    EXPECT_EQ(runner.running(), 0);
    // A job taken already is known no more.
    EXPECT_TRUE(runner.takeAnswer(a).failed);
}

// A decode started for a page on its way that the helper dies on fails that page alone, with
// the reason, when the page's turn comes; the page beside it and the next one are read.
TEST_F(TwoDecoders, AHelperThatDiesOnAPageDecodedAheadCostsOnlyThatPage)
{
    ScopedDmtxLibraryFile standIn(DmtxStandIn::libraryPath(DmtxStandIn::Variant::Full));
    ScopedEnv goWrongOnMark("DMTX_STANDIN_ABORT_ON_MAGENTA", "1");
    ProcessDecodeRunner runner(HelperPath(), ProcessDecodeRunner::kAnswerLimitMs, 2);
    const DecodeRunner::Job beside = runner.startDecode(Blank({740, 480}), TicketDecodeOptions());
    const DecodeRunner::Job ahead = runner.startDecode(Blank({740, 480}, QColor(255, 0, 255)),
                                                       TicketDecodeOptions(), DecodeRunner::Priority::Arrival);
    const TicketReadResult besideResult = ReadResultOf(runner.takeAnswer(beside));
    EXPECT_EQ(besideResult.outcome, TicketReadResult::Outcome::NoCode) << besideResult.error.toStdString();

    const TicketReadResult failed =
        DecodePage(Blank({740, 480}, QColor(255, 0, 255)), QImage(), TicketDecodeOptions(), runner, ahead);
    EXPECT_EQ(failed.outcome, TicketReadResult::Outcome::Error);
    EXPECT_EQ(failed.error, "The decoder stopped while reading this page (signal 6); it has been restarted");
    const TicketReadResult next = DecodePage(Blank({740, 480}), QImage(), TicketDecodeOptions(), runner);
    EXPECT_EQ(next.outcome, TicketReadResult::Outcome::NoCode) << next.error.toStdString();
}

// What a page costs in decodes, and the look it is read on, with the looks in turn on one
// decoder and side by side on two. The first look of an arriving page is decoded beside the
// pass's (overlapped): a page that no look reads has each look that shared the processors
// decoded again alone.
struct Cost {
    const char *name;
    QImage (*draw)(); // drawn once libdmtx is loaded
    QString code;
    PageLook look;
    int oneDecoder;
    int twoDecoders;       // the first look decoded by itself
    int twoDecodersAhead;  // the first look decoded on arrival beside another page
    int aloneAhead;        // of those, decoded alone
};

void PrintTo(const Cost &cost, std::ostream *out)
{
    *out << cost.name;
}

class PageCost : public TwoDecoders, public ::testing::WithParamInterface<Cost>
{
};

TEST_P(PageCost, IsTheLooksInTurnOnOneDecoderAndSideBySideOnTwo)
{
    const Cost &cost = GetParam();
    const QImage scanned = cost.draw();
    const QImage pageImage = NormalizePage(scanned);
    const auto read = [&](int decoders, bool ahead) {
        CountingHelpers runner(decoders);
        std::optional<DecodeRunner::Job> first;
        DecodeRunner::Job other = 0;
        if (ahead) {
            // Another page decodes while this one's first look is made on its arrival.
            other = runner.startDecode(CleanCard({"OTHER"}), TicketDecodeOptions(), DecodeRunner::Priority::Pass);
            first = runner.startDecode(pageImage, TicketDecodeOptions(), DecodeRunner::Priority::Arrival);
            EXPECT_EQ(runner.takeAnswer(other).lines, QStringList{"OTHER"});
        }
        const TicketReadResult result = DecodePage(pageImage, scanned, TicketDecodeOptions(), runner, first);
        EXPECT_EQ(result.code, cost.code) << decoders << " decoders";
        EXPECT_EQ(result.look, cost.look) << decoders << " decoders";
        return std::pair(runner.decodes - (ahead ? 1 : 0), runner.alone);
    };
    EXPECT_EQ(read(1, false).first, cost.oneDecoder);
    EXPECT_EQ(read(2, false).first, cost.twoDecoders);
    const auto [decodes, alone] = read(2, true);
    EXPECT_EQ(decodes, cost.twoDecodersAhead);
    EXPECT_EQ(alone, cost.aloneAhead);
}

INSTANTIATE_TEST_SUITE_P(
    TwoDecoders, PageCost,
    ::testing::Values(
        Cost{"Readable", [] { return CleanCard({"READ-1"}); }, "READ-1", PageLook::Normalised, 1, 1, 1, 0},
        Cost{"SecondLook", [] { return SecondLookTicket::draw(SecondLookTicket::Recipe::CornerOfLargeSheet); },
             QString::fromLatin1(SecondLookTicket::code(SecondLookTicket::Recipe::CornerOfLargeSheet)),
             PageLook::AsScanned, 2, 3, 3, 0},
        Cost{"Sharpened", [] { return SharpenedLookTicket::draw(SharpenedLookTicket::Recipe::SoftPrint); },
             QString::fromLatin1(SharpenedLookTicket::code(SharpenedLookTicket::Recipe::SoftPrint)),
             PageLook::Sharpened, 3, 3, 3, 0},
        // Unread: the two later looks ran side by side, so each is made again alone; ahead,
        // the first look too.
        Cost{"Unread", [] { return Blank({1000, 650}); }, QString(), PageLook::Normalised, 3, 5, 6, 3},
        // A 740 x 480 page has no second look: the page image and the sharpened one, which
        // runs by itself.
        Cost{"UnreadCard", [] { return Blank({740, 480}); }, QString(), PageLook::Normalised, 2, 2, 3, 1}),
    [](const ::testing::TestParamInfo<Cost> &info) { return std::string(info.param.name); });

// The pass takes a decode made on arrival only for the very pixels it was made from.
TEST_F(TwoDecoders, ADecodeOnArrivalIsTakenOnlyForThePixelsItWasMadeFrom)
{
    ProcessDecodeRunner runner(HelperPath(), ProcessDecodeRunner::kAnswerLimitMs, 2);
    ArrivalDecodes arrivals;
    arrivals.setRunner(&runner);
    const QImage sheet = CleanCard({"ARRIVED"});
    ASSERT_TRUE(arrivals.start(ArrivalPage::Prepare(sheet), TicketDecodeOptions()));
    QImage turned = sheet.mirrored(true, true);
    EXPECT_FALSE(arrivals.take(NormalizePage(turned), turned));
    EXPECT_FALSE(arrivals.take(NormalizePage(sheet), turned));
    // The same pixels in another format are the same page to the decoder.
    const QImage rgb32 = sheet.convertToFormat(QImage::Format_RGB32);
    const std::optional<DecodeRunner::Job> job = arrivals.take(NormalizePage(rgb32), rgb32);
    ASSERT_TRUE(job);
    EXPECT_EQ(runner.takeAnswer(*job).lines, QStringList{"ARRIVED"});
    EXPECT_FALSE(arrivals.take(NormalizePage(sheet), sheet)); // taken once
    EXPECT_EQ(arrivals.taken(), 1);

    // With one decoder nothing is decoded ahead.
    ProcessDecodeRunner one(HelperPath());
    arrivals.setRunner(&one);
    EXPECT_FALSE(arrivals.start(ArrivalPage::Prepare(sheet), TicketDecodeOptions()));
}

} // namespace
