// Two decode helpers at once: pages decoded side by side in quorvel-decode, a decode alone that
// waits for the others, a crash that costs only its own page, what a page costs in decodes with
// two decoders and one, and the look a page is read on, which is the one the looks in turn give.
#include "imaging/PageNormalizer.h"
#include "reading/ArrivalDecodes.h"
#include "reading/DecodeProtocol.h"
#include "reading/ProcessDecodeRunner.h"
#include "reading/BlockingDecode.h"
#include "reading/TicketReader.h"
#include "support/CleanCard.h"
#include "support/CountingHelpers.h"
#include "support/DecodeHelperPath.h"
#include "support/DmtxStandIn.h"
#include "support/ImagingSamples.h"
#include "support/ScopedDmtxLibraryFile.h"
#include "support/ScopedEnv.h"
#include "support/SecondLookTicket.h"
#include "support/SharpenedLookTicket.h"
#include "support/SymbolFactory.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

int argc = 1;
char arg0[] = "tst_TwoDecoders";
char *argv[] = {arg0, nullptr};

class TwoDecoders : public ::testing::Test
{
  protected:
    TwoDecoders() { SymbolFactory::UseSystemLibdmtx(); }
    QCoreApplication app{argc, argv};
};

TEST_F(TwoDecoders, TwoPagesDecodeAtOnceAndADecodeAloneWaitsForThem)
{
    ProcessDecodeRunner runner(DecodeHelperPath(), ProcessDecodeRunner::kAnswerLimitMs, 2);
    const DecodeRunner::Job a = runner.startDecode(CleanCard({"SIDE-A"}), TicketDecodeOptions(),
                                                   DecodeRunner::Priority::Arrival);
    const DecodeRunner::Job b = runner.startDecode(CleanCard({"SIDE-B"}), TicketDecodeOptions());
    EXPECT_EQ(runner.running(), 2);
    // A third waits for a free helper; the decode alone waits for all of them and runs by itself.
    const DecodeRunner::Job c = runner.startDecode(CleanCard({"SIDE-C"}), TicketDecodeOptions(),
                                                   DecodeRunner::Priority::Arrival);
    EXPECT_EQ(runner.running(), 2);
    const DecodeAnswer alone = WaitForAnswer(runner, runner.startAlone(CleanCard({"ALONE"}), TicketDecodeOptions()));
    EXPECT_EQ(alone.lines(), QStringList{"ALONE"});
    EXPECT_FALSE(alone.overlapped);
    EXPECT_TRUE(runner.isAnswered(a));
    EXPECT_TRUE(runner.isAnswered(b));

    const DecodeAnswer answerA = WaitForAnswer(runner, a);
    const DecodeAnswer answerB = WaitForAnswer(runner, b);
    EXPECT_EQ(answerA.lines(), QStringList{"SIDE-A"});
    EXPECT_EQ(answerB.lines(), QStringList{"SIDE-B"});
    EXPECT_TRUE(answerA.overlapped);
    EXPECT_TRUE(answerB.overlapped);
    // The page that waited ran after the decode alone, by itself.
    const DecodeAnswer answerC = WaitForAnswer(runner, c);
    EXPECT_EQ(answerC.lines(), QStringList{"SIDE-C"});
    EXPECT_FALSE(answerC.overlapped);
    EXPECT_EQ(runner.running(), 0);
    // A job taken already is known no more.
    EXPECT_TRUE(WaitForAnswer(runner, a).failed);
}

// The pass waits for nothing but its own page: a decode of a page on its way that has not yet
// run half its time limit gives its helper to a decode of the pass's and starts again later,
// from the start, with the same answer. One further on is let finish.
TEST_F(TwoDecoders, APageOnItsWayGivesWayToThePassOnlyBeforeHalfItsLimit)
{
    const struct {
        const char *name;
        int afterMs; // how long the pages on their way have been decoding
        int givenWay;
    } cases[] = {
        {"just started", 0, 1},
        {"past half the limit", 300, 0},
    };
    // The pages are made before any decode starts, so that "just started" is a matter of
    // microseconds between the starts, however busy the machine.
    const QImage ahead = CleanCard({"AHEAD-1"});
    // A page without a symbol: its search runs to the limit.
    const QImage unread = NormalizePage(ScanLikePage(1000, 650));
    const QImage passPage = CleanCard({"PASS"});
    for (const auto &c : cases) {
        ProcessDecodeRunner runner(DecodeHelperPath(), ProcessDecodeRunner::kAnswerLimitMs, 2);
        const DecodeRunner::Job first = runner.startDecode(ahead, TicketDecodeOptions(), DecodeRunner::Priority::Arrival);
        const DecodeRunner::Job second = runner.startDecode(unread, TicketDecodeOptions(), DecodeRunner::Priority::Arrival);
        // The helpers decode on without the event loop; their answers wait in the pipes.
        if (c.afterMs > 0)
            QThread::msleep(c.afterMs);
        const DecodeRunner::Job pass = runner.startDecode(passPage, TicketDecodeOptions());
        EXPECT_EQ(runner.givenWay(), c.givenWay) << c.name;
        EXPECT_EQ(runner.running(), 2) << c.name;
        EXPECT_EQ(WaitForAnswer(runner, pass).lines(), QStringList{"PASS"}) << c.name;
        // The later page gave way, not the earlier, which the pass needs first: it starts again
        // once a helper is free.
        if (c.givenWay > 0) {
            EXPECT_FALSE(runner.isAnswered(second)) << c.name;
        }
        EXPECT_EQ(WaitForAnswer(runner, first).lines(), QStringList{"AHEAD-1"}) << c.name;
        const DecodeAnswer again = WaitForAnswer(runner, second);
        EXPECT_FALSE(again.failed) << c.name << ": " << again.failure.toStdString();
        EXPECT_TRUE(again.lines().isEmpty()) << c.name;
        // A whole search of its own, not the rest of the one stopped.
        EXPECT_GE(again.wallMicros, 490000) << c.name;
        EXPECT_EQ(runner.running(), 0) << c.name;
    }
}

// A decode started for a page on its way that the helper dies on fails that page alone, with
// the reason, when the page's turn comes; the page beside it and the next one are read.
TEST_F(TwoDecoders, AHelperThatDiesOnAPageDecodedAheadCostsOnlyThatPage)
{
    ScopedDmtxLibraryFile standIn(DmtxStandIn::libraryPath(DmtxStandIn::Variant::Full));
    ScopedEnv goWrongOnMark("DMTX_STANDIN_ABORT_ON_MAGENTA", "1");
    ProcessDecodeRunner runner(DecodeHelperPath(), ProcessDecodeRunner::kAnswerLimitMs, 2);
    const DecodeRunner::Job beside = runner.startDecode(DmtxStandIn::MarkedPage(), TicketDecodeOptions());
    const DecodeRunner::Job ahead = runner.startDecode(DmtxStandIn::MarkedPage(QColor(255, 0, 255)),
                                                       TicketDecodeOptions(), DecodeRunner::Priority::Arrival);
    const DecodeAnswer besideResult = WaitForAnswer(runner, beside);
    EXPECT_FALSE(besideResult.failed) << besideResult.failure.toStdString();

    const DecodeAnswer failed =
        DecodePage(DmtxStandIn::MarkedPage(QColor(255, 0, 255)), QImage(), TicketDecodeOptions(), runner, ahead);
    EXPECT_TRUE(failed.failed);
    EXPECT_EQ(failed.failure, "The decoder stopped while reading this page (signal 6); it has been restarted");
    const DecodeAnswer next = DecodePage(DmtxStandIn::MarkedPage(), QImage(), TicketDecodeOptions(), runner);
    EXPECT_FALSE(next.failed) << next.failure.toStdString();
}

// Threads that keep every processor busy while they live: decodes beside each other then
// surely have less than a processor each.
class BusyProcessors
{
  public:
    BusyProcessors()
    {
        for (unsigned i = 0; i < 2 * std::max(2u, std::thread::hardware_concurrency()); ++i)
            m_threads.emplace_back([this] {
                while (!m_stop.load(std::memory_order_relaxed)) {
                }
            });
    }
    ~BusyProcessors()
    {
        m_stop = true;
        for (std::thread &thread : m_threads)
            thread.join();
    }

  private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// What a page costs in decodes, and the look it is read on, with the looks in turn on one
// decoder and side by side on two. ahead: the first look decoded on the page's arrival beside
// another page. Unread pages (a scan-like page without a symbol, whose every look runs to the
// limit) are read with every processor kept busy, so that each look made beside another has
// less than a processor, can't make up for it by twice the limit, and is decoded again alone
// before the page counts as unread.
struct Cost {
    const char *name;
    QImage (*draw)(); // drawn once libdmtx is loaded
    QString code;
    PageLook look;
    bool busy;
    int oneDecoder;
    int twoDecoders; // beside the decodes again alone (known only on a busy machine)
    int twoDecodersAhead;
    int aloneTwo;
    int aloneAhead;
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
        std::optional<BusyProcessors> busy;
        if (cost.busy)
            busy.emplace();
        CountingHelpers runner(decoders);
        std::optional<DecodeRunner::Job> first;
        if (ahead) {
            // Another page decodes while this one's first look is made on its arrival.
            const DecodeRunner::Job other =
                runner.startDecode(CleanCard({"OTHER"}), TicketDecodeOptions(), DecodeRunner::Priority::Pass);
            first = runner.startDecode(pageImage, TicketDecodeOptions(), DecodeRunner::Priority::Arrival);
            EXPECT_EQ(WaitForAnswer(runner, other).lines(), QStringList{"OTHER"});
        }
        const DecodeAnswer result = DecodePage(pageImage, scanned, TicketDecodeOptions(), runner, first);
        EXPECT_EQ(TicketCodeOf(result), cost.code) << decoders << " decoders";
        EXPECT_EQ(result.look, cost.look) << decoders << " decoders";
        return std::pair(runner.decodes - runner.alone - (ahead ? 1 : 0), runner.alone);
    };
    EXPECT_EQ(read(1, false), std::pair(cost.oneDecoder, 0));
    const auto [two, aloneTwo] = read(2, false);
    EXPECT_EQ(two, cost.twoDecoders);
    const auto [ahead, aloneAhead] = read(2, true);
    EXPECT_EQ(ahead, cost.twoDecodersAhead);
    if (cost.busy) {
        EXPECT_EQ(aloneTwo, cost.aloneTwo);
        EXPECT_EQ(aloneAhead, cost.aloneAhead);
    }
}

INSTANTIATE_TEST_SUITE_P(
    TwoDecoders, PageCost,
    ::testing::Values(
        Cost{"Readable", [] { return CleanCard({"READ-1"}); }, "READ-1", PageLook::Normalised, false, 1, 1, 1, 0, 0},
        Cost{"SecondLook", [] { return SecondLookTicket::draw(SecondLookTicket::Recipe::CornerOfLargeSheet); },
             QString::fromLatin1(SecondLookTicket::code(SecondLookTicket::Recipe::CornerOfLargeSheet)),
             PageLook::AsScanned, false, 2, 3, 3, 0, 0},
        Cost{"Sharpened", [] { return SharpenedLookTicket::draw(SharpenedLookTicket::Recipe::SoftPrint); },
             QString::fromLatin1(SharpenedLookTicket::code(SharpenedLookTicket::Recipe::SoftPrint)),
             PageLook::Sharpened, false, 3, 3, 3, 0, 0},
        // The two later looks ran side by side, so each is made again alone; ahead, the first
        // look too.
        Cost{"Unread", [] { return ScanLikePage(1000, 650); }, QString(), PageLook::Normalised, true, 3, 3, 3, 2, 3},
        // A 740 x 480 page has no second look: the page image and the sharpened one, which
        // runs by itself.
        Cost{"UnreadCard", [] { return ScanLikePage(740, 480); }, QString(), PageLook::Normalised, true, 2, 2, 2, 0, 1}),
    [](const ::testing::TestParamInfo<Cost> &info) { return std::string(info.param.name); });

// When a look that gave nothing beside another decode is decoded again alone: only when it ran
// to the limit with less than a processor.
TEST(DecodeAnswer, MayHaveSearchedLessOnlyBesideAnotherToTheLimitWithLessThanAProcessor)
{
    const struct {
        bool overlapped;
        qint64 processorMicros;
        qint64 wallMicros;
        int limitMs;
        bool searchedLess;
    } cases[] = {
        {true, 300000, 503000, 500, true},   // beside another, to the limit, 60 % of a processor
        {true, 490000, 503000, 500, false},  // to the limit with (nearly) a processor to itself
        {true, 100000, 120000, 500, false},  // ended well before the limit: searched it all
        {false, 300000, 503000, 500, false}, // alone
        {true, 300000, 503000, 0, false},    // no limit
        {true, 470000, 492000, 500, false},  // 95.5 % of a processor
        {true, 460000, 492000, 500, true},   // 93.5 %, at the limit's edge
        {true, 500000, 640000, 500, false},  // made up for a shared processor past the limit
        {true, 420000, 1000000, 500, true},  // could not make up for it by twice the limit
    };
    for (const auto &c : cases) {
        DecodeAnswer answer;
        answer.overlapped = c.overlapped;
        answer.processorMicros = c.processorMicros;
        answer.wallMicros = c.wallMicros;
        EXPECT_EQ(answer.mayHaveSearchedLess(c.limitMs), c.searchedLess)
            << c.overlapped << ' ' << c.processorMicros << '/' << c.wallMicros << " limit " << c.limitMs;
    }
}

// How much longer a search that found no line by its limit goes on, making up for a shared
// processor: until it has had the limit's worth of processor time, never past twice the limit.
TEST(SearchMoreMs, MakesUpTheProcessorTimeMissingUpToTwiceTheLimit)
{
    const struct {
        int limitMs;
        std::int32_t processorMicros;
        std::int32_t wallMicros;
        int moreMs;
    } cases[] = {
        {500, 350000, 501000, 150},  // 70 % of a processor: the 150 ms it lacks
        {500, 499200, 501000, 1},    // less than a millisecond short: one more
        {500, 500000, 640000, 0},    // made up
        {500, 510000, 515000, 0},    // had the limit's processor time already
        {500, 100000, 900000, 100},  // short of more than is left: up to twice the limit
        {500, 200000, 1000000, 0},   // twice the limit has passed
        {0, 100000, 500000, 0},      // no limit
    };
    for (const auto &c : cases)
        EXPECT_EQ(SearchMoreMs(c.limitMs, DecodeTimes{c.processorMicros, c.wallMicros}), c.moreMs)
            << c.processorMicros << '/' << c.wallMicros << " limit " << c.limitMs;
}

// The pass takes a decode made on arrival only for the page it was made from: the same key, and
// not for a revision made since (a turn), nor twice.
TEST_F(TwoDecoders, ADecodeOnArrivalIsTakenOnlyForThePageItWasMadeFrom)
{
    ProcessDecodeRunner runner(DecodeHelperPath(), ProcessDecodeRunner::kAnswerLimitMs, 2);
    ArrivalDecodes arrivals;
    arrivals.setRunner(&runner);
    const QImage sheet = CleanCard({"ARRIVED"});
    const PageKey key = PageKey::New();
    ASSERT_TRUE(arrivals.start(key, ArrivalPage::Prepare(sheet), TicketDecodeOptions()));
    EXPECT_FALSE(arrivals.take(key.nextRevision()));
    EXPECT_FALSE(arrivals.take(PageKey::New()));
    EXPECT_FALSE(arrivals.take(PageKey()));
    const std::optional<DecodeRunner::Job> job = arrivals.take(key);
    ASSERT_TRUE(job);
    EXPECT_EQ(WaitForAnswer(runner, *job).lines(), QStringList{"ARRIVED"});
    EXPECT_FALSE(arrivals.take(key)); // taken once
    EXPECT_EQ(arrivals.taken(), 1);

    // With one decoder nothing is decoded ahead.
    ProcessDecodeRunner one(DecodeHelperPath());
    arrivals.setRunner(&one);
    EXPECT_FALSE(arrivals.start(PageKey::New(), ArrivalPage::Prepare(sheet), TicketDecodeOptions()));
}

// Decodes the pass never asks for (pages deleted, a clear) are let go once more wait than the
// sheets read ahead and the pass's page can be: the oldest goes, the newest kMostKept stay.
TEST_F(TwoDecoders, TheNewestDecodesOnArrivalAreKeptAndTheOldestLetGo)
{
    ProcessDecodeRunner runner(DecodeHelperPath(), ProcessDecodeRunner::kAnswerLimitMs, 2);
    ArrivalDecodes arrivals;
    arrivals.setRunner(&runner);
    const ArrivalPage page = ArrivalPage::Prepare(CleanCard({"KEPT"}));
    std::vector<PageKey> keys;
    for (int i = 0; i < ArrivalDecodes::kMostKept + 1; ++i) {
        keys.push_back(PageKey::New());
        ASSERT_TRUE(arrivals.start(keys.back(), page, TicketDecodeOptions()));
    }
    EXPECT_EQ(arrivals.waiting(), ArrivalDecodes::kMostKept);
    EXPECT_FALSE(arrivals.take(keys.front()));
    for (size_t i = 1; i < keys.size(); ++i) {
        const std::optional<DecodeRunner::Job> job = arrivals.take(keys[i]);
        ASSERT_TRUE(job) << i;
        runner.dropJob(*job);
    }
}

} // namespace
