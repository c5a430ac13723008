// The read-ahead's bookkeeping on its own: each case drives the queue through a run of events (an
// arm after Start Scan's sheet, a start, an arrival, Start Scan asking for the oldest, a take, a
// release, the end of continuous mode, a cancel) and checks what the queue answers to each and the
// states it is left in. The station that scans the sheets is tested with real devices in
// tst_ReadAhead.
#include "scan/ReadAheadQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One event fed to the queue, with the whole line the test expects back after it: the answer, then
// " | ", then the chain and sheet states that Describe gives.
struct Step {
    // Arm and ArmFlatbed ask to read ahead from a source with and without a feeder. ArriveEmpty
    // delivers a FeederEmpty sheet. StopFeeding only flips the test's feeding flag, so the
    // predicate refuses every arm after it.
    enum Event { Arm, ArmFlatbed, Start, Arrive, ArriveEmpty, Ask, Take, Release, End, Cancel, StopFeeding };
    Event event;
    // What the queue answered, then its chain and its sheets oldest first.
    std::string expected;
};

// A named run of steps, played in order on one fresh queue; the name also becomes the test's name.
struct Case {
    const char *name;
    std::vector<Step> steps;
};

// Lets gtest print a failing Case by its name instead of its bytes.
std::ostream &operator<<(std::ostream &out, const Case &c) { return out << c.name; }

// Renders the chain name and each sheet's state oldest first, e.g. "Feeding [Held Arriving]". An
// empty queue gives "Feeding []".
std::string Describe(const ReadAheadQueue &queue)
{
    std::string out = ReadAheadQueue::ChainName(queue.chain());
    out += " [";
    // takeOldest removes sheets, so the walk drains a copy and leaves the queue under test as it
    // was for the next step.
    ReadAheadQueue copy = queue;
    for (bool first = true; !copy.empty(); first = false) {
        if (!first)
            out += ' ';
        out += ReadAheadQueue::SheetStateName(copy.takeOldest().state);
    }
    return out + "]";
}

// Joins the Arrival flags in a fixed order after "arrived:". With no flag set the text stays
// "arrived:", as after an empty feeder or a cancelled chain.
std::string Answer(const ReadAheadQueue::Arrival &arrival)
{
    std::vector<std::string> parts;
    if (arrival.startNext)
        parts.push_back("next");
    if (arrival.announce)
        parts.push_back("announce");
    if (arrival.takeOver)
        parts.push_back("take over");
    if (arrival.release)
        parts.push_back("release");
    std::string out = "arrived:";
    for (const std::string &part : parts)
        out += (out.back() == ':' ? "" : ",") + part;
    return out;
}

// Only a Good sheet carries an 8x8 page; every sheet claims a feeder, so the status alone is what
// varies.
SheetResult Sheet(ScanStatus status)
{
    SheetResult sheet;
    sheet.status = status;
    sheet.hasFeeder = true;
    if (status == ScanStatus::Good)
        sheet.page = QImage(8, 8, QImage::Format_Grayscale8);
    return sheet;
}

class ReadAheadQueueTable : public testing::TestWithParam<Case> {};

TEST_P(ReadAheadQueueTable, AnswersEachEventAndKeepsItsStates)
{
    bool feeding = true; // the station's settings still let the feeder source read ahead
    // The predicate grants read-ahead only while feeding is true, the source has a feeder and its
    // name is "feeder". In the first case arm answers no with two sheets in the queue and yes
    // again after one take, which matches the 2 passed here.
    ReadAheadQueue queue(2, [&feeding](const QString &source, bool hasFeeder) {
        return feeding && hasFeeder && source == QStringLiteral("feeder");
    });
    // Counts steps so a failing expectation names the step it came from.
    int index = 0;
    for (const Step &step : GetParam().steps) {
        std::string answer;
        switch (step.event) {
        case Step::Arm:
            answer = queue.arm(QStringLiteral("feeder"), true) ? "arm:yes" : "arm:no";
            break;
        case Step::ArmFlatbed:
            answer = queue.arm(QStringLiteral("flatbed"), false) ? "arm:yes" : "arm:no";
            break;
        case Step::Start:
            queue.started(QStringLiteral("feeder"), ScanSettings{});
            answer = "started";
            break;
        case Step::Arrive:
            answer = Answer(queue.arrived(Sheet(ScanStatus::Good)));
            break;
        case Step::ArriveEmpty:
            answer = Answer(queue.arrived(Sheet(ScanStatus::FeederEmpty)));
            break;
        case Step::Ask:
            answer = queue.ask() ? "ask:held" : "ask:waits";
            break;
        case Step::Take:
            // Reports whether the oldest sheet held a Good result; a FeederEmpty arrival is taken
            // as "took:no page".
            answer = queue.takeOldest().result.status == ScanStatus::Good ? "took:page" : "took:no page";
            break;
        case Step::Release:
            queue.release();
            // After release, releasable tells whether the held sheets went in at once. For
            // example, Released [Held Arriving] answers now. Released with only [Arriving] answers
            // later, and that sheet's arrival then answers release.
            answer = queue.releasable() ? "released:now" : "released:later";
            break;
        case Step::End:
            queue.end();
            answer = "ended";
            break;
        case Step::Cancel:
            queue.cancel();
            answer = "cancelled";
            break;
        case Step::StopFeeding:
            feeding = false;
            answer = "settings";
            break;
        }
        // Answer and state are compared as one string, so a mismatch shows both together against
        // the expected line.
        EXPECT_EQ(answer + " | " + Describe(queue), step.expected) << "step " << index;
        ++index;
    }
}

// Each case starts from an empty Feeding queue. Ended and Cancelled chains return to Feeding once
// the queue is empty. A Released chain stays Released through later end and cancel calls.
const Case kCases[] = {
    {"TwoAheadThenTheThirdWaitsForATake",
     {{Step::Arm, "arm:yes | Feeding []"},
      {Step::Start, "started | Feeding [Arriving]"},
      {Step::Arrive, "arrived:next,announce | Feeding [Held]"},
      {Step::Start, "started | Feeding [Held Arriving]"},
      {Step::Arrive, "arrived:announce | Feeding [Held Held]"},
      {Step::Arm, "arm:no | Feeding [Held Held]"},
      {Step::Ask, "ask:held | Feeding [Held Held]"},
      {Step::Take, "took:page | Feeding [Held]"},
      {Step::Arm, "arm:yes | Feeding [Held]"}}},
    {"StartScanWaitsForTheSheetOnItsWayAndTakesItOver",
     {{Step::Arm, "arm:yes | Feeding []"},
      {Step::Start, "started | Feeding [Arriving]"},
      {Step::Arm, "arm:no | Feeding [Arriving]"},
      {Step::Ask, "ask:waits | Feeding [Asked]"},
      {Step::Arrive, "arrived:next,take over | Feeding [Held]"},
      {Step::Take, "took:page | Feeding []"}}},
    {"AnEmptyFeederEndsTheChainUntilTheQueueIsEmpty",
     {{Step::Arm, "arm:yes | Feeding []"},
      {Step::Start, "started | Feeding [Arriving]"},
      {Step::ArriveEmpty, "arrived: | Ended [Held]"},
      {Step::Arm, "arm:no | Ended [Held]"},
      {Step::Take, "took:no page | Ended []"},
      {Step::Arm, "arm:yes | Feeding []"}}},
    {"AReleasePutsTheHeldSheetsInNowAndTheArrivingOneWhenItComes",
     {{Step::Arm, "arm:yes | Feeding []"},
      {Step::Start, "started | Feeding [Arriving]"},
      {Step::Arrive, "arrived:next,announce | Feeding [Held]"},
      {Step::Start, "started | Feeding [Held Arriving]"},
      {Step::Release, "released:now | Released [Held Arriving]"},
      {Step::Take, "took:page | Released [Arriving]"},
      {Step::Release, "released:later | Released [Arriving]"},
      {Step::Arrive, "arrived:release | Released [Held]"},
      {Step::Take, "took:page | Released []"}}},
    {"AReleaseDuringStartScansWaitLeavesTheAskedSheetToIt",
     {{Step::Arm, "arm:yes | Feeding []"},
      {Step::Start, "started | Feeding [Arriving]"},
      {Step::Ask, "ask:waits | Feeding [Asked]"},
      {Step::Release, "released:later | Released [Asked]"},
      {Step::Arrive, "arrived:take over | Released [Held]"}}},
    {"EndedTheSheetsOutOfTheFeederStillComeAndNoneAfterThem",
     {{Step::Arm, "arm:yes | Feeding []"},
      {Step::Start, "started | Feeding [Arriving]"},
      {Step::End, "ended | Ended [Arriving]"},
      {Step::Arrive, "arrived:announce | Ended [Held]"},
      {Step::Arm, "arm:no | Ended [Held]"},
      {Step::Release, "released:now | Released [Held]"},
      {Step::End, "ended | Released [Held]"}}},
    {"ACancelCutsTheChainAndAReleasedChainStaysReleased",
     {{Step::Arm, "arm:yes | Feeding []"},
      {Step::Start, "started | Feeding [Arriving]"},
      {Step::Cancel, "cancelled | Cancelled [Arriving]"},
      {Step::ArriveEmpty, "arrived: | Cancelled [Held]"},
      {Step::Arm, "arm:no | Cancelled [Held]"},
      {Step::Release, "released:now | Released [Held]"},
      {Step::Cancel, "cancelled | Released [Held]"},
      {Step::Take, "took:no page | Released []"}}},
    {"ACancelOfAnEmptyQueueChangesNothing",
     {{Step::Cancel, "cancelled | Feeding []"}, {Step::End, "ended | Feeding []"},
      {Step::Release, "released:later | Feeding []"}, {Step::Arm, "arm:yes | Feeding []"}}},
    {"ASourceWithoutAFeederIsNotReadAhead", {{Step::ArmFlatbed, "arm:no | Feeding []"}}},
    {"SettingsThatStopTheReadAheadStartNothingMore",
     {{Step::Arm, "arm:yes | Feeding []"},
      {Step::Start, "started | Feeding [Arriving]"},
      {Step::StopFeeding, "settings | Feeding [Arriving]"},
      {Step::Arrive, "arrived:announce | Feeding [Held]"},
      {Step::Arm, "arm:no | Feeding [Held]"},
      {Step::Take, "took:page | Feeding []"},
      {Step::Arm, "arm:no | Feeding []"}}},
};

// Test names come from Case::name, so each name must be unique and made only of letters and digits
// for gtest to accept it.
INSTANTIATE_TEST_SUITE_P(Events, ReadAheadQueueTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
