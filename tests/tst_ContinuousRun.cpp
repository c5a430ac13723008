// Continuous mode's chain: scan and pass starting each other through queued calls, with
// stand-ins for the steps, so that the chain alone is under test. The station's own steps (the
// real scan, the reading pass, clear and close) are tested with StationController, in
// tst_StationController.
#include "station/ContinuousRun.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

int argc = 1;
char arg0[] = "tst_ContinuousRun";
char *argv[] = {arg0, nullptr};

// Stand-ins for the steps a chain starts: a scan that brings one of `sheets` sheets into the
// strip while there are any, and a pass that empties the strip and hands over to the chain, or,
// over an empty strip, ends without it. The close, release and clear steps are recorded; the
// clear stops the chain again, as that step must.
struct Rig
{
    int sheets = 0;
    int inStrip = 0; // pages in the strip
    bool continuous = true;
    int scans = 0;
    int passes = 0;
    int emptyPasses = 0; // passes that found no page
    QStringList errors;
    std::vector<std::uintptr_t> scanFrames; // address of a local at the start of each scan
    std::function<void()> duringPass;       // runs while a pass reads its pages

    ContinuousRun chain{{[this] { scan(); }, [this] { pass(); },
                         [this] { ends.push_back("close"); },
                         [this] {
                             ends.push_back(chain.isPassRunning() ? "release during a pass"
                                                                  : "release");
                         },
                         [this] {
                             ends.push_back(chain.isPassRunning() ? "clear during a pass" : "clear");
                             chain.stop();
                         }}};
    // The close, release and clear steps, in the order they ran.
    std::vector<std::string> ends;

    void scan()
    {
        volatile char marker = 0;
        scanFrames.push_back(reinterpret_cast<std::uintptr_t>(&marker));
        if (scans++ < sheets)
            ++inStrip;
        chain.scanEnded(continuous);
    }

    // Whatever leaves the pass is recorded, never thrown into the event loop.
    void pass()
    {
        ++passes;
        try {
            const ContinuousRun::PassScope running(chain);
            if (duringPass)
                duringPass();
            if (inStrip == 0) {
                ++emptyPasses;
                return;
            }
            inStrip = 0;
            chain.passEnded();
        } catch (const std::exception &error) {
            errors.append(QString::fromUtf8(error.what()));
        }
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
};

TEST_F(ChainFixture, EachCycleStartsAtTheSameStackDepth)
{
    QCoreApplication app(argc, argv);
    Rig rig;
    // The real pass hands over to the chain the same way (its last step queues the scan), and
    // 200 real passes would take most of a minute under the sanitizers.
    rig.sheets = 210;
    rig.scan();
    rig.runQueue(120000);

    ASSERT_EQ(rig.scans, 211);
    ASSERT_EQ(rig.passes, 211);
    EXPECT_EQ(rig.scanFrames[10], rig.scanFrames[200]);
    EXPECT_EQ(rig.scanFrames[1], rig.scanFrames[200]);
    EXPECT_EQ(rig.emptyPasses, 1);
}

struct StopCase
{
    const char *name;
    std::function<void(Rig &)> during; // runs while the second sheet is read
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
    Rig rig;
    rig.sheets = 6;
    rig.duringPass = [&rig] {
        if (rig.passes == 2)
            GetParam().during(rig);
    };
    rig.scan();
    rig.runQueue();
    EXPECT_EQ(rig.scans, GetParam().scans);
    EXPECT_EQ(rig.passes, GetParam().passes);
    EXPECT_EQ(rig.errors.size(), GetParam().errors);
    EXPECT_EQ(rig.ends, GetParam().ends);
}

const StopCase kStops[] = {
    // Continuous mode switched off: the pass still ends with a scan, which then stops.
    // The scan that ends it takes over whatever was read ahead: no release.
    {"ContinuousModeOff", [](Rig &s) { s.continuous = false; }, 3, 2, {}},
    // Clear while the next step is queued drops it: the stop is queued during the pass, so it
    // runs after the pass has queued the next scan and before that scan.
    {"ClearBetweenSteps",
     [](Rig &s) { QMetaObject::invokeMethod(&s.chain, [&s] { s.chain.stop(); }, Qt::QueuedConnection); }, 2, 2,
     {"release"}},
    // Clear (a stop) while the pass reads: the release waits for the pass's end.
    {"ClearDuringThePass", [](Rig &s) { s.chain.stop(); }, 2, 2, {"release"}},
    // An error that ends the pass: no scan is queued, and the chain stays stopped.
    {"ErrorEndsThePass", [](Rig &) { throw std::runtime_error("page gone"); }, 2, 2, {"release"}, 1},
    // Clear pressed while the pass reads: held, carried out once the pass has ended, and only
    // then the release, so a sheet read ahead is not emptied with the strip.
    {"ClearDeferredDuringThePass", [](Rig &s) { EXPECT_TRUE(s.chain.deferClear()); }, 2, 2, {"clear", "release"}},
    {"ClearDeferredTwice",
     [](Rig &s) {
         s.chain.deferClear();
         s.chain.deferClear();
     },
     2, 2, {"clear", "release"}},
    {"ClearDeferredThenAnError",
     [](Rig &s) {
         s.chain.deferClear();
         throw std::runtime_error("page gone");
     },
     2, 2, {"clear", "release"}, 1},
    // Clear, then a close, both while the pass reads: the clear first, and the close does not
    // wait for the release (the window's close waits for a sheet read ahead by itself).
    {"ClearThenCloseDeferred",
     [](Rig &s) {
         s.chain.deferClear();
         s.chain.deferClose();
     },
     2, 2, {"clear", "close", "release"}},
};

INSTANTIATE_TEST_SUITE_P(Chain, ChainStops, ::testing::ValuesIn(kStops),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ChainFixture, ACloseRequestDuringAPassIsDeferredUntilItEndsAndStopsTheChain)
{
    QCoreApplication app(argc, argv);
    Rig rig;
    rig.sheets = 5;
    std::optional<bool> held;
    rig.duringPass = [&] {
        if (rig.passes == 2 && !held) {
            held = rig.chain.deferClose();
            // The operator's presses meanwhile change nothing.
            rig.chain.operatorStarted();
        }
    };
    rig.scan();
    rig.runQueue();
    EXPECT_EQ(held, std::optional<bool>(true));
    // Carried out once, after the release: a sheet read ahead goes into the strip before the
    // window closes.
    EXPECT_EQ(rig.ends, (std::vector<std::string>{"release", "close"}));
    EXPECT_EQ(rig.passes, 2);
    EXPECT_EQ(rig.scans, 2);
}

// Clear or a close between cycles: nothing to wait for, so the request is not held (the window
// carries it out at once); the chain stops and releases.
struct BetweenCyclesCase
{
    const char *name;
    bool (ContinuousRun::*hold)();
    bool (ContinuousRun::*isHeld)() const;
};

class RequestsBetweenCycles : public ChainFixture, public ::testing::WithParamInterface<BetweenCyclesCase>
{
};

TEST_P(RequestsBetweenCycles, GoAtOnceAndStopTheChain)
{
    QCoreApplication app(argc, argv);
    Rig rig;
    rig.sheets = 3;
    rig.scan(); // queues the first pass
    EXPECT_FALSE((rig.chain.*GetParam().hold)());
    EXPECT_FALSE((rig.chain.*GetParam().isHeld)());
    rig.runQueue();
    EXPECT_EQ(rig.passes, 0);
    EXPECT_EQ(rig.ends, std::vector<std::string>{"release"});
    // A new press of Start Scan runs the chain again.
    rig.chain.operatorStarted();
    rig.scan();
    rig.runQueue();
    EXPECT_EQ(rig.passes, 3);
}

TEST_F(ChainFixture, AStepQueuedBeforeAStopStaysDroppedWhenStartScanIsPressedAtOnce)
{
    QCoreApplication app(argc, argv);
    Rig rig;
    rig.sheets = 3;
    rig.scan(); // queues the pass over the first sheet
    rig.chain.stop();
    // Start Scan pressed before the queue has run: the chain runs again, for the steps of the
    // new press only.
    rig.chain.operatorStarted();
    rig.runQueue();
    EXPECT_EQ(rig.passes, 0);
    EXPECT_EQ(rig.ends, std::vector<std::string>{"release"});
}

INSTANTIATE_TEST_SUITE_P(
    Chain, RequestsBetweenCycles,
    ::testing::Values(BetweenCyclesCase{"Clear", &ContinuousRun::deferClear, &ContinuousRun::isClearDeferred},
                      BetweenCyclesCase{"Close", &ContinuousRun::deferClose, &ContinuousRun::isCloseDeferred}),
    [](const auto &info) { return std::string(info.param.name); });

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
    Rig rig;
    if (GetParam().stopped)
        rig.chain.stop();
    EXPECT_EQ(rig.chain.scanEnded(GetParam().continuous), GetParam().passQueued);
    rig.runQueue();
    EXPECT_EQ(rig.passes, GetParam().passQueued ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Chain, ScanEnds,
                         ::testing::Values(ScanEndCase{"Continuous", true, false, true},
                                           ScanEndCase{"SingleSheet", false, false, false},
                                           ScanEndCase{"Stopped", true, true, false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
