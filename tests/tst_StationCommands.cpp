// Each operator command in each state of the operator's session, given to the real controller
// as the window gives it: the controller is driven into the state (waiting for the discovery, a
// sheet held at the scanner's gate, a page held in its decode, a close waiting, after the close)
// and the command is given there. What it did is read from its effects: a scan started, a pass
// read, the strip or the list emptied, a file written, a page gone, a close granted, or a
// refusal's text in the status bar with nothing else changed.
#include "support/StationFixture.h"

#include "base/Clock.h"
#include "reading/CodeListExport.h"
#include "reading/ReviewFolder.h"
#include "station/ReviewRecord.h"
#include "scan/ScanStation.h"
#include "strip/StripPages.h"
#include "support/CleanCard.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QtCore/qtestsupport_core.h>

#include <string>

namespace {

enum class Did {
    Ran,      // it took effect at once
    Deferred, // it took effect when the work under way had ended
    Refused   // nothing changed; the status bar says why (when the window is still there)
};

struct CommandCase {
    StationState state;
    StationCommand command;
    Did did;
    const char *text = nullptr; // the status text of a refusal, or of a deferral
};

// What the table test watches, taken just before and just after a command.
struct Before {
    int starts = 0;
    int pages = 0;
    qsizetype codes = 0;
    int statusCount = 0;
};

class StationCommands : public StationFixture, public ::testing::WithParamInterface<CommandCase>
{
  protected:
    void SetUp() override
    {
        readAhead = ScanStation::ReadAhead::Off;
        StationFixture::SetUp();
        QObject::connect(controller.get(), &StationController::scanStatusChanged, controller.get(),
                         [this] { statuses.append(controller->statusHistory().constLast()); });
    }

    QStringList statuses;
    std::optional<StationController::CloseAnswer> closeAnswer;
    std::optional<bool> readAnswer;
    std::optional<bool> reviewAnswer;
    QString reviewFile; // a page waiting in review, for the review command
    Before before;
    Before after; // just after the command returned
    int stateChecked = 0;

    Before now() { return {watch.starts(), pages().imageCount(), controller->codes().size(), int(statuses.size())}; }

    void give(StationCommand command)
    {
        EXPECT_EQ(controller->state(), GetParam().state) << CommandTable::StateName(controller->state());
        ++stateChecked;
        before = now();
        switch (command) {
        case StationCommand::StartScan:
            // Pressed, not waited for: its effects are read once the station has settled.
            controller->operatorStartsScan();
            break;
        case StationCommand::Read:
            readAnswer = controller->operatorReads();
            if (*readAnswer)
                controller->pass();
            break;
        case StationCommand::Clear:
            controller->clear();
            break;
        case StationCommand::Export:
            controller->exportList();
            break;
        case StationCommand::PageCommand:
            pages().setSelectedImage(0);
            controller->pageCommand(StationController::PageCommand::Delete);
            break;
        case StationCommand::Close:
            closeAnswer = close();
            break;
        case StationCommand::Review:
            // A code typed for the page waiting in review.
            reviewAnswer = controller->fileReviewItem(reviewFile, QStringLiteral("REV-1"), ReviewItem::Decision::Keyed);
            break;
        default:
            FAIL() << "not in this table";
        }
        after = now();
    }
};

TEST_P(StationCommands, RunOrWaitOrAreRefusedWithAReason)
{
    const CommandCase c = GetParam();
    // One sheet in the strip already (except where the pass has taken it), two in the feeder.
    feed(CleanCard({"CMD-1"}));
    feed(CleanCard({"CMD-2"}));
    feed(CleanCard({"CMD-3"}));
    startScan();
    ASSERT_EQ(pages().imageCount(), 1);
    // A page of an earlier run waits in review.
    reviewFile = QFileInfo(ReviewFolder(exportFolder, CurrentLocalDateTime()).keepUnread(CleanCard({"REV-1"}))).fileName();
    ReviewItem waiting;
    waiting.file = reviewFile;
    waiting.kind = ReviewItem::Kind::Unread;
    waiting.time = CurrentLocalDateTime();
    ReviewRecord(ReviewFolder::Path(exportFolder, kDay)).add(waiting);

    const auto act = [&] { give(c.command); };
    const int startsAtEntry = watch.starts();
    switch (c.state) {
    case StationState::Idle:
        act();
        break;
    case StationState::Discovering:
        // The discovery's answer comes through the queue, which has not run yet.
        station().requestDiscovery();
        controller->operatorStartsScan();
        act();
        break;
    case StationState::Acquiring:
    case StationState::Closing:
        watch.holdStart(watch.starts() + 1);
        QTimer::singleShot(0, controller.get(), [&] {
            if (c.state == StationState::Closing) {
                ASSERT_EQ(close(), StationController::CloseAnswer::Wait);
            }
            act();
            watch.open();
        });
        startScan();
        break;
    case StationState::Reading:
    case StationState::ReadingThenClear:
    case StationState::ReadingThenClose:
    case StationState::ReadingThenClearAndClose:
        runner->whileWaiting = [&] {
            runner->whileWaiting = nullptr;
            if (c.state == StationState::ReadingThenClear || c.state == StationState::ReadingThenClearAndClose)
                controller->clear();
            if (c.state == StationState::ReadingThenClose || c.state == StationState::ReadingThenClearAndClose) {
                ASSERT_EQ(close(), StationController::CloseAnswer::Wait);
            }
            act();
        };
        read();
        break;
    case StationState::Closed:
        ASSERT_EQ(close(), StationController::CloseAnswer::Granted);
        act();
        break;
    }
    settle();
    ASSERT_EQ(stateChecked, 1) << "the command was never given in its state";

    const QStringList said = statuses.mid(before.statusCount);
    if (c.did == Did::Refused && c.text) {
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.text))) << said.join(" | ").toStdString();
    }
    if (c.did == Did::Refused && !c.text) {
        EXPECT_TRUE(said.isEmpty()) << said.join(" | ").toStdString();
    }
    if (c.did != Did::Refused) {
        for (const char *refusal : {CommandTable::kScanDuringScan, CommandTable::kScanDuringReading,
                                    CommandTable::kReadDuringScan, CommandTable::kReadDuringReading,
                                    CommandTable::kPagesDuringReading, CommandTable::kWhileClosing}) {
            EXPECT_FALSE(said.contains(QString::fromUtf8(refusal))) << refusal;
        }
    }

    switch (c.command) {
    case StationCommand::StartScan:
    {
        // The scan under way (or waiting for the discovery) starts the scanner once, and so
        // does the pass's end, which starts the next scan unless a close stopped the run; a
        // Start Scan that runs starts it once more.
        const bool scanUnderWay = c.state == StationState::Discovering || c.state == StationState::Acquiring ||
                                  c.state == StationState::Closing || c.state == StationState::Reading;
        EXPECT_EQ(watch.starts() - startsAtEntry, (scanUnderWay ? 1 : 0) + (c.did == Did::Ran ? 1 : 0));
        break;
    }
    case StationCommand::Read:
        EXPECT_EQ(readAnswer, std::optional<bool>(c.did == Did::Ran));
        if (c.did == Did::Ran) {
            EXPECT_EQ(controller->codes().size(), before.codes + 1);
        }
        break;
    case StationCommand::Clear:
        if (c.did == Did::Ran) {
            EXPECT_EQ(after.pages, 0);
        }
        if (c.did == Did::Deferred) {
            EXPECT_TRUE(said.contains(QCoreApplication::translate("StationController",
                                                                  StationController::kClearDeferredMessage)));
            EXPECT_EQ(pages().imageCount(), 0);
        }
        break;
    case StationCommand::Export:
        EXPECT_EQ(QFileInfo::exists(CodeListFilePath(exportFolder, kDay)), c.did == Did::Ran);
        break;
    case StationCommand::PageCommand:
        EXPECT_EQ(after.pages, c.did == Did::Ran ? before.pages - 1 : before.pages);
        break;
    case StationCommand::Review:
        EXPECT_EQ(reviewAnswer, std::optional<bool>(c.did == Did::Ran));
        EXPECT_EQ(QFileInfo::exists(dayFolder + QStringLiteral("/REV-1.bmp")), c.did == Did::Ran);
        if (c.did == Did::Ran) {
            EXPECT_EQ(after.codes, before.codes + 1);
        }
        break;
    case StationCommand::Close:
        ASSERT_TRUE(closeAnswer.has_value());
        EXPECT_EQ(*closeAnswer == StationController::CloseAnswer::Granted, c.did == Did::Ran);
        EXPECT_EQ(closesGranted, 1);
        break;
    default:
        break;
    }
}

using S = StationState;
using C = StationCommand;
const CommandCase kCases[] = {
    {S::Idle, C::StartScan, Did::Ran},
    {S::Idle, C::Read, Did::Ran},
    {S::Idle, C::Clear, Did::Ran},
    {S::Idle, C::Export, Did::Ran},
    {S::Idle, C::PageCommand, Did::Ran},
    {S::Idle, C::Close, Did::Ran},
    {S::Discovering, C::StartScan, Did::Refused, CommandTable::kScanDuringScan},
    {S::Discovering, C::Read, Did::Refused, CommandTable::kReadDuringScan},
    {S::Discovering, C::Clear, Did::Ran},
    {S::Discovering, C::Export, Did::Ran},
    {S::Discovering, C::PageCommand, Did::Ran},
    {S::Discovering, C::Close, Did::Ran},
    {S::Acquiring, C::StartScan, Did::Refused, CommandTable::kScanDuringScan},
    {S::Acquiring, C::Read, Did::Refused, CommandTable::kReadDuringScan},
    {S::Acquiring, C::Clear, Did::Ran},
    {S::Acquiring, C::Export, Did::Ran},
    {S::Acquiring, C::PageCommand, Did::Ran},
    {S::Acquiring, C::Close, Did::Deferred},
    {S::Reading, C::StartScan, Did::Refused, CommandTable::kScanDuringReading},
    {S::Reading, C::Read, Did::Refused, CommandTable::kReadDuringReading},
    {S::Reading, C::Clear, Did::Deferred},
    {S::Reading, C::Export, Did::Ran},
    {S::Reading, C::PageCommand, Did::Refused, CommandTable::kPagesDuringReading},
    {S::Reading, C::Close, Did::Deferred},
    {S::ReadingThenClear, C::StartScan, Did::Refused, CommandTable::kScanDuringReading},
    {S::ReadingThenClear, C::Read, Did::Refused, CommandTable::kReadDuringReading},
    {S::ReadingThenClear, C::Clear, Did::Deferred},
    {S::ReadingThenClear, C::Export, Did::Ran},
    {S::ReadingThenClear, C::PageCommand, Did::Refused, CommandTable::kPagesDuringReading},
    {S::ReadingThenClear, C::Close, Did::Deferred},
    {S::ReadingThenClose, C::StartScan, Did::Refused, CommandTable::kWhileClosing},
    {S::ReadingThenClose, C::Read, Did::Refused, CommandTable::kWhileClosing},
    {S::ReadingThenClose, C::Clear, Did::Deferred},
    {S::ReadingThenClose, C::Export, Did::Ran},
    {S::ReadingThenClose, C::PageCommand, Did::Refused, CommandTable::kPagesDuringReading},
    {S::ReadingThenClose, C::Close, Did::Deferred},
    {S::ReadingThenClearAndClose, C::StartScan, Did::Refused, CommandTable::kWhileClosing},
    {S::ReadingThenClearAndClose, C::Read, Did::Refused, CommandTable::kWhileClosing},
    {S::ReadingThenClearAndClose, C::Clear, Did::Deferred},
    {S::ReadingThenClearAndClose, C::Export, Did::Ran},
    {S::ReadingThenClearAndClose, C::PageCommand, Did::Refused, CommandTable::kPagesDuringReading},
    {S::ReadingThenClearAndClose, C::Close, Did::Deferred},
    {S::Closing, C::StartScan, Did::Refused, CommandTable::kWhileClosing},
    {S::Closing, C::Read, Did::Refused, CommandTable::kWhileClosing},
    {S::Closing, C::Clear, Did::Ran},
    {S::Closing, C::Export, Did::Ran},
    {S::Closing, C::PageCommand, Did::Refused, CommandTable::kWhileClosing},
    {S::Closing, C::Close, Did::Deferred},
    {S::Closed, C::StartScan, Did::Refused},
    {S::Closed, C::Read, Did::Refused},
    {S::Closed, C::Clear, Did::Refused},
    {S::Closed, C::Export, Did::Refused},
    {S::Closed, C::PageCommand, Did::Refused},
    // A page in review is settled whatever the station is doing, until the window is gone.
    {S::Idle, C::Review, Did::Ran},
    {S::Discovering, C::Review, Did::Ran},
    {S::Acquiring, C::Review, Did::Ran},
    {S::Reading, C::Review, Did::Ran},
    {S::ReadingThenClear, C::Review, Did::Ran},
    {S::ReadingThenClose, C::Review, Did::Ran},
    {S::ReadingThenClearAndClose, C::Review, Did::Ran},
    {S::Closing, C::Review, Did::Ran},
    {S::Closed, C::Review, Did::Refused},
};

INSTANTIATE_TEST_SUITE_P(Station, StationCommands, ::testing::ValuesIn(kCases), [](const auto &info) {
    return std::string(CommandTable::StateName(info.param.state)) + "_" +
           CommandTable::CommandName(info.param.command);
});

} // namespace
