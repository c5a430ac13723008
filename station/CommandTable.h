#pragma once

#include <QtGlobal>

// What the operator's session is doing now, as one value, and what each operator command does
// in each such state: it runs now, it is deferred (carried out when the work under way ends), or
// it is refused with a status text. A refused command changes nothing. No control is ever
// disabled for a refusal: only Start Scan and clear change their states, and the status bar
// says why a command was refused.
enum class StationState {
    Idle,          // nothing under way (sheets read ahead may be arriving or held)
    Discovering,   // Start Scan waits for the device discovery before it scans
    Acquiring,     // Start Scan's sheet is on its way into the strip
    Reading,       // the reading pass reads the strip's pages
    ReadingThenClear, // a clear waits for the pass to end to empty the strip
    ReadingThenClose, // a close waits for the pass to end
    ReadingThenClearAndClose, // both, the clear first
    Closing,       // a close waits for the sheets on their way to be in the strip
    Closed         // the close was granted: nothing more runs
};

enum class StationCommand {
    StartScan,
    Read,           // the read button
    Clear,
    Export,
    PageCommand,    // the strip's context menu
    SourceOrSettings, // the scanner list, Show Dialog, the export folder
    ContinuousBox,  // the continuous-mode box
    Columns,        // the strip's column count
    Review,
    Close
};

struct CommandVerdict {
    enum class Kind { Runs, Deferred, Refused };
    Kind kind = Kind::Runs;
    // The status text of a refusal (translated in the "StationController" context); null for
    // none: a command refused after the close says nothing, the window is gone.
    const char *text = nullptr;
};

class CommandTable
{
public:
    static CommandVerdict Verdict(StationState state, StationCommand command);
    // Names for messages and test output.
    static const char *StateName(StationState state);
    static const char *CommandName(StationCommand command);

    // The refusals' texts.
    static constexpr char kScanDuringScan[] =
        QT_TRANSLATE_NOOP("StationController", "Start Scan: a sheet is already on its way into the strip");
    static constexpr char kScanDuringReading[] = QT_TRANSLATE_NOOP(
        "StationController", "Start Scan: a reading is under way; press it again when the reading has ended");
    static constexpr char kReadDuringScan[] = QT_TRANSLATE_NOOP(
        "StationController", "Read button: a sheet is on its way into the strip; press it again once it is in");
    static constexpr char kReadDuringReading[] = QT_TRANSLATE_NOOP(
        "StationController", "Read button: a reading is under way; its pages are read to the end first");
    static constexpr char kPagesDuringReading[] =
        QT_TRANSLATE_NOOP("StationController", "Page commands wait: the strip is being read");
    static constexpr char kWhileClosing[] = QT_TRANSLATE_NOOP(
        "StationController", "Closing: the window closes once the work under way has ended");
};
