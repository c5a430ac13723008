// Continuous mode: scan and pass starting each other through queued calls, with a stand-in
// scan that feeds pages into the strip and the real reading pass on real files.
#include "app/WorkFolder.h"
#include "reading/ReadingPass.h"
#include "reading/ScanReadChain.h"
#include "reading/TicketReader.h"
#include "support/CleanCard.h"
#include "support/SymbolFactory.h"
#include "view/StripPages.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

int argc = 1;
char arg0[] = "tst_ScanReadChain";
char *argv[] = {arg0, nullptr};

// The station in miniature: a feeder of `sheets` pages, Start Scan, the reading pass and the
// chain between them, as the window wires them.
struct Station
{
    StripPages pages;
    std::function<QImage(int)> sheet; // the page the feeder brings at scan i
    int sheets = 0;
    bool continuous = true;
    int scans = 0;
    int passes = 0;
    QStringList codes;
    QStringList shown;
    QStringList errors;
    // false: a stand-in pass that only empties the strip, for runs where the chain alone is
    // under test.
    bool readForReal = true;
    std::vector<std::uintptr_t> scanFrames; // address of a local at the start of each scan
    std::function<void()> duringPass;

    ScanReadChain chain{{[this] { scan(); }, [this] { pass(); },
                         [this] { ends.push_back("close"); },
                         [this] {
                             ends.push_back(chain.isPassRunning() ? "release during a pass"
                                                                  : "release");
                         },
                         // As the window's clear: the strip goes, and the chain stops.
                         [this] {
                             ends.push_back(chain.isPassRunning() ? "clear during a pass" : "clear");
                             pages.clear();
                             chain.stop();
                         }}};
    // The close, release and clear steps, in the order they ran.
    std::vector<std::string> ends;
    int closes() const { return int(std::count(ends.begin(), ends.end(), "close")); }

    void scan()
    {
        volatile char marker = 0;
        scanFrames.push_back(reinterpret_cast<std::uintptr_t>(&marker));
        if (scans++ < sheets)
            pages.appendImage(sheet(scans - 1));
        chain.scanEnded(continuous);
    }

    // As the window runs a handler: whatever leaves the pass is reported, never thrown into the
    // event loop.
    void pass()
    {
        ++passes;
        try {
            readingPass();
        } catch (const std::exception &error) {
            errors.append(QString::fromUtf8(error.what()));
        }
    }

    void readingPass()
    {
        const ScanReadChain::PassScope running(chain);
        if (!readForReal) {
            if (pages.imageCount() == 0) {
                shown.append(QString::fromLatin1(ReadingPass::kNoImageMessage));
                return;
            }
            pages.clear();
            chain.passEnded();
            return;
        }
        ReadingPass({pages,
                     [this](const QString &path, const QImage &) {
                         if (duringPass)
                             duringPass();
                         codes.append(DecodeTicket(LoadTicketImage(path), TicketDecodeOptions()).code);
                     },
                     [this] { chain.passEnded(); },
                     [this](const QString &text) { shown.append(text); }, [] {}})
            .run();
    }

    // Runs the queue until nothing more is queued for a while, or the deadline.
    void runQueue(int ms = 60000)
    {
        QDeadlineTimer deadline(ms);
        int lastWork = -1;
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QCoreApplication::sendPostedEvents();
            const int work = scans + passes;
            if (work == lastWork)
                break;
            lastWork = work;
        }
    }
};

struct ChainFixture : ::testing::Test
{
    QTemporaryDir tmp;
    static void SetUpTestSuite() { SymbolFactory::UseSystemLibdmtx(); }
    void SetUp() override { qputenv("TMPDIR", tmp.path().toUtf8()); }
    void TearDown() override { qunsetenv("TMPDIR"); }
};

TEST_F(ChainFixture, OneScanReadsTheFeederSheetBySheetUntilNoImage)
{
    QCoreApplication app(argc, argv);
    Station station;
    station.sheets = 4;
    station.sheet = [](int i) { return CleanCard({"SHEET-" + QByteArray::number(i)}); };
    station.scan();
    station.runQueue();

    EXPECT_EQ(station.codes, (QStringList{"SHEET-0", "SHEET-1", "SHEET-2", "SHEET-3"}));
    EXPECT_EQ(station.scans, 5);
    EXPECT_EQ(station.passes, 5);
    EXPECT_EQ(station.shown, QStringList{"No Image !"});
    EXPECT_TRUE(QDir(WorkFolderPath()).entryList(QDir::Files).isEmpty());
    // The feeder ran dry: the chain ended without a stop, so there is nothing to release.
    EXPECT_TRUE(station.ends.empty());
}

TEST_F(ChainFixture, EachCycleStartsAtTheSameStackDepth)
{
    QCoreApplication app(argc, argv);
    Station station;
    station.sheets = 210;
    // Tiny blank sheets and a pass that only empties the strip: the chain is under test here.
    // The real pass hands over to the chain the same way (its last step queues the scan), and
    // 200 real passes would take most of a minute under the sanitizers.
    station.readForReal = false;
    QImage blank(8, 6, QImage::Format_Grayscale8);
    blank.fill(255);
    station.sheet = [&blank](int) { return blank; };
    station.scan();
    station.runQueue(120000);

    ASSERT_EQ(station.scans, 211);
    ASSERT_EQ(station.passes, 211);
    EXPECT_EQ(station.scanFrames[10], station.scanFrames[200]);
    EXPECT_EQ(station.scanFrames[1], station.scanFrames[200]);
    EXPECT_EQ(station.shown, QStringList{"No Image !"});
}

struct StopCase
{
    const char *name;
    std::function<void(Station &)> during; // runs while the second sheet is read
    int scans;
    int passes;
    std::vector<std::string> ends; // a stopped chain releases once no pass runs
    int errors = 0;
};

class ChainStops : public ChainFixture, public ::testing::WithParamInterface<StopCase>
{
};

TEST_P(ChainStops, NoFurtherCycle)
{
    QCoreApplication app(argc, argv);
    Station station;
    station.sheets = 6;
    station.sheet = [](int i) { return CleanCard({"S" + QByteArray::number(i)}); };
    station.duringPass = [&station] {
        if (station.passes == 2)
            GetParam().during(station);
    };
    station.scan();
    station.runQueue();
    EXPECT_EQ(station.scans, GetParam().scans);
    EXPECT_EQ(station.passes, GetParam().passes);
    EXPECT_EQ(station.errors.size(), GetParam().errors);
    EXPECT_EQ(station.ends, GetParam().ends);
}

const StopCase kStops[] = {
    // Continuous mode switched off: the pass still ends with a scan, which then stops.
    // The scan that ends it takes over whatever was read ahead: no release.
    {"ContinuousModeOff", [](Station &s) { s.continuous = false; }, 3, 2, {}},
    // Clear while the next step is queued drops it: the stop is queued during the pass, so it
    // runs after the pass has queued the next scan and before that scan.
    {"ClearBetweenSteps",
     [](Station &s) { QMetaObject::invokeMethod(&s.chain, [&s] { s.chain.stop(); }, Qt::QueuedConnection); }, 2, 2,
     {"release"}},
    // Clear (a stop) while the pass reads: the release waits for the pass's end.
    {"ClearDuringThePass", [](Station &s) { s.chain.stop(); }, 2, 2, {"release"}},
    // An error that ends the pass: no scan is queued, and the chain stays stopped.
    {"ErrorEndsThePass", [](Station &) { throw std::runtime_error("page gone"); }, 2, 2, {"release"}, 1},
    // Clear pressed while the pass reads: held, carried out once the pass has ended, and only
    // then the release, so a sheet read ahead is not emptied with the strip.
    {"ClearHeldDuringThePass", [](Station &s) { EXPECT_TRUE(s.chain.holdClear()); }, 2, 2, {"clear", "release"}},
    {"ClearHeldTwice",
     [](Station &s) {
         s.chain.holdClear();
         s.chain.holdClear();
     },
     2, 2, {"clear", "release"}},
    {"ClearHeldThenAnError",
     [](Station &s) {
         s.chain.holdClear();
         throw std::runtime_error("page gone");
     },
     2, 2, {"clear", "release"}, 1},
    // Clear, then a close, both while the pass reads: the clear first, and the close does not
    // wait for the release (the window's close waits for a sheet read ahead by itself).
    {"ClearThenCloseHeld",
     [](Station &s) {
         s.chain.holdClear();
         s.chain.holdClose();
     },
     2, 2, {"clear", "close", "release"}},
};

INSTANTIATE_TEST_SUITE_P(Chain, ChainStops, ::testing::ValuesIn(kStops),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ChainFixture, ACloseRequestDuringAPassIsHeldUntilItEndsAndStopsTheChain)
{
    QCoreApplication app(argc, argv);
    Station station;
    station.sheets = 5;
    station.sheet = [](int i) { return CleanCard({"C" + QByteArray::number(i)}); };
    std::optional<bool> held;
    station.duringPass = [&] {
        if (station.passes == 2 && !held) {
            held = station.chain.holdClose();
            // The operator's presses meanwhile change nothing.
            station.chain.operatorStarted();
        }
    };
    station.scan();
    station.runQueue();
    EXPECT_EQ(held, std::optional<bool>(true));
    EXPECT_EQ(station.closes(), 1);
    // A sheet read ahead goes into the strip before the window closes.
    EXPECT_EQ(station.ends, (std::vector<std::string>{"release", "close"}));
    EXPECT_EQ(station.passes, 2);
    EXPECT_EQ(station.scans, 2);
    // The pass that was running read its page to the end.
    EXPECT_EQ(station.codes, (QStringList{"C0", "C1"}));
    EXPECT_EQ(station.pages.imageCount(), 0);
}

// Clear or a close between cycles: nothing to wait for, so the request is not held (the window
// carries it out at once); the chain stops and releases.
struct BetweenCyclesCase
{
    const char *name;
    bool (ScanReadChain::*hold)();
    bool (ScanReadChain::*isHeld)() const;
};

class RequestsBetweenCycles : public ChainFixture, public ::testing::WithParamInterface<BetweenCyclesCase>
{
};

TEST_P(RequestsBetweenCycles, GoAtOnceAndStopTheChain)
{
    QCoreApplication app(argc, argv);
    Station station;
    station.sheets = 3;
    station.sheet = [](int i) { return CleanCard({"B" + QByteArray::number(i)}); };
    station.scan(); // queues the first pass
    EXPECT_FALSE((station.chain.*GetParam().hold)());
    EXPECT_FALSE((station.chain.*GetParam().isHeld)());
    station.runQueue();
    EXPECT_EQ(station.passes, 0);
    EXPECT_EQ(station.ends, std::vector<std::string>{"release"});
    // A new press of Start Scan runs the chain again.
    station.chain.operatorStarted();
    station.scan();
    station.runQueue();
    EXPECT_EQ(station.passes, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Chain, RequestsBetweenCycles,
    ::testing::Values(BetweenCyclesCase{"Clear", &ScanReadChain::holdClear, &ScanReadChain::isClearHeld},
                      BetweenCyclesCase{"Close", &ScanReadChain::holdClose, &ScanReadChain::isCloseHeld}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ChainFixture, AStepQueuedBeforeAStopStaysDroppedWhenStartScanIsPressedAtOnce)
{
    QCoreApplication app(argc, argv);
    Station station;
    station.sheets = 3;
    station.sheet = [](int i) { return CleanCard({"Q" + QByteArray::number(i)}); };
    station.scan(); // queues the pass over the first sheet
    station.chain.stop();
    // Start Scan pressed before the queue has run: the chain runs again, for the steps of the
    // new press only.
    station.chain.operatorStarted();
    station.runQueue();
    EXPECT_EQ(station.passes, 0);
    EXPECT_EQ(station.ends, std::vector<std::string>{"release"});
}

struct ScanEndCase
{
    const char *name;
    bool continuous;
    bool stopped;
    bool passQueued; // what scanEnded answers: Start Scan reads ahead only then
};

class ScanEnds : public ChainFixture, public ::testing::WithParamInterface<ScanEndCase>
{
};

TEST_P(ScanEnds, SayWhetherAPassWasQueued)
{
    QCoreApplication app(argc, argv);
    Station station;
    station.readForReal = false;
    if (GetParam().stopped)
        station.chain.stop();
    EXPECT_EQ(station.chain.scanEnded(GetParam().continuous), GetParam().passQueued);
    station.runQueue();
    EXPECT_EQ(station.passes, GetParam().passQueued ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Chain, ScanEnds,
                         ::testing::Values(ScanEndCase{"Continuous", true, false, true},
                                           ScanEndCase{"SingleSheet", false, false, false},
                                           ScanEndCase{"Stopped", true, true, false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
