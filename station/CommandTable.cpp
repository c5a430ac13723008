#include "station/CommandTable.h"

namespace {
using Kind = CommandVerdict::Kind;
constexpr CommandVerdict kRuns{Kind::Runs, nullptr};
constexpr CommandVerdict kDeferred{Kind::Deferred, nullptr};
constexpr CommandVerdict Refused(const char *text) { return {Kind::Refused, text}; }
} // namespace

CommandVerdict CommandTable::Verdict(StationState state, StationCommand command)
{
    switch (state) {
    case StationState::Idle:
        return kRuns;
    case StationState::Discovering:
    case StationState::Acquiring:
        switch (command) {
        case StationCommand::StartScan:
            return Refused(kScanDuringScan);
        case StationCommand::Read:
            // A pass now would end by emptying the strip before the sheet is in.
            return Refused(kReadDuringScan);
        case StationCommand::Close:
            // Waiting for the discovery nothing has left the feeder: the scan is dropped and the
            // close goes at once. A sheet being scanned may be out of the feeder: it is waited for.
            return state == StationState::Discovering ? kRuns : kDeferred;
        default:
            // Clear runs at once: the page that then arrives is the strip's only page.
            return kRuns;
        }
    case StationState::Reading:
    case StationState::ReadingThenClear:
    case StationState::ReadingThenClose:
    case StationState::ReadingThenClearAndClose: {
        const bool closing =
            state == StationState::ReadingThenClose || state == StationState::ReadingThenClearAndClose;
        switch (command) {
        case StationCommand::StartScan:
            return closing ? Refused(kWhileClosing) : Refused(kScanDuringReading);
        case StationCommand::Read:
            return closing ? Refused(kWhileClosing) : Refused(kReadDuringReading);
        case StationCommand::PageCommand:
            // The pass reads the strip as it was written into its file.
            return Refused(kPagesDuringReading);
        case StationCommand::Clear:
        case StationCommand::Close:
            // The pass reads its pages to the end first: no page is left half read.
            return kDeferred;
        default:
            return kRuns;
        }
    }
    case StationState::Closing:
        switch (command) {
        case StationCommand::StartScan:
        case StationCommand::Read:
        case StationCommand::PageCommand:
            return Refused(kWhileClosing);
        case StationCommand::Close:
            return kDeferred;
        default:
            return kRuns;
        }
    case StationState::Closed:
        return Refused(nullptr);
    }
    return kRuns;
}

const char *CommandTable::StateName(StationState state)
{
    switch (state) {
    case StationState::Idle:
        return "Idle";
    case StationState::Discovering:
        return "Discovering";
    case StationState::Acquiring:
        return "Acquiring";
    case StationState::Reading:
        return "Reading";
    case StationState::ReadingThenClear:
        return "ReadingThenClear";
    case StationState::ReadingThenClose:
        return "ReadingThenClose";
    case StationState::ReadingThenClearAndClose:
        return "ReadingThenClearAndClose";
    case StationState::Closing:
        return "Closing";
    case StationState::Closed:
        return "Closed";
    }
    return "?";
}

const char *CommandTable::CommandName(StationCommand command)
{
    switch (command) {
    case StationCommand::StartScan:
        return "StartScan";
    case StationCommand::Read:
        return "Read";
    case StationCommand::Clear:
        return "Clear";
    case StationCommand::Export:
        return "Export";
    case StationCommand::PageCommand:
        return "PageCommand";
    case StationCommand::SourceOrSettings:
        return "SourceOrSettings";
    case StationCommand::ContinuousBox:
        return "ContinuousBox";
    case StationCommand::Columns:
        return "Columns";
    case StationCommand::Review:
        return "Review";
    case StationCommand::Close:
        return "Close";
    }
    return "?";
}
