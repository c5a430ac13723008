// Continuous mode's chain: scan and pass starting each other through queued calls, with
// stand-ins for the steps, so that the chain alone is under test. What waits for a pass (a clear,
// a close) and the release of the sheets read ahead are the session's: they are tested with
// StationController, in tst_StationController and tst_StationCommands.
#include "station/ContinuousRun.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

int argc = 1;
char arg0[] = "tst_ContinuousRun";
char *argv[] = {arg0, nullptr};

// Stand-ins for the steps a chain starts: a scan that brings one of `sheets` sheets into the
// strip while there are any, and a pass that empties the strip and hands over to the chain, or,
// over an empty strip, ends without it.
struct Rig
{
    int sheets = 0;
    int inStrip = 0; // pages in the strip
    bool continuous = true;
    int scans = 0;
    int passes = 0;
    int emptyPasses = 0; // passes that found no page
    std::vector<std::uintptr_t> scanFrames; // address of a local at the start of each scan
    std::function<void()> duringPass;       // runs while a pass reads its pages

    ContinuousRun chain{{[this] { scan(); }, [this] { pass(); }}};

    void scan()
    {
        volatile char marker = 0;
        scanFrames.push_back(reinterpret_cast<std::uintptr_t>(&marker));
        if (scans++ < sheets)
            ++inStrip;
        chain.scanEnded(continuous);
    }

    void pass()
    {
        ++passes;
        if (duringPass)
            duringPass();
        if (inStrip == 0) {
            ++emptyPasses;
            return;
        }
        inStrip = 0;
        chain.passEnded();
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
    EXPECT_TRUE(rig.chain.isStopped() || !rig.continuous);
}

const StopCase kStops[] = {
    // Continuous mode switched off: the pass still ends with a scan, which then stops.
    {"ContinuousModeOff", [](Rig &s) { s.continuous = false; }, 3, 2},
    // A stop while the next step is queued drops it: the stop is queued during the pass, so it
    // runs after the pass has queued the next scan and before that scan.
    {"StopBetweenSteps",
     [](Rig &s) { QMetaObject::invokeMethod(&s.chain, [&s] { s.chain.stop(); }, Qt::QueuedConnection); }, 2, 2},
    // A stop while the pass reads: the pass's hand-over queues nothing.
    {"StopDuringThePass", [](Rig &s) { s.chain.stop(); }, 2, 2},
};

INSTANTIATE_TEST_SUITE_P(Chain, ChainStops, ::testing::ValuesIn(kStops),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ChainFixture, AStopBetweenCyclesDropsTheQueuedPassAndStartScanRunsTheChainAgain)
{
    QCoreApplication app(argc, argv);
    Rig rig;
    rig.sheets = 3;
    rig.scan(); // queues the first pass
    rig.chain.stop();
    rig.runQueue();
    EXPECT_EQ(rig.passes, 0);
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
