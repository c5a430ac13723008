#pragma once

#include <QString>

// The outcome of one step of a scan, as the station reports it. Expected outcomes of a scanner
// (an empty feeder, a jam, an open cover, a busy device) are values, never exceptions: the
// acquisition brings no page and the status bar names the reason.
enum class ScanStatus {
    Good,
    Cancelled,
    FeederEmpty,
    Jammed,
    CoverOpen,
    DeviceBusy,
    IoError,
    NoMemory,
    AccessDenied,
    Unsupported,
    Invalid,
    EndOfFile,    // the end of a frame while reading; a fault anywhere else
    PageTooShort, // a frame ended before the bytes its parameters promise
    NoDevice,     // no source is selected, or the device went away
};

// The one mapping from SANE's status codes (SANE_Status, passed as int so that callers need no
// SANE header). Codes this program does not know are I/O errors.
ScanStatus ScanStatusFromSane(int saneStatus);

// What the status bar says: "Feeder empty", "Paper jammed", "Cover open", "Device busy",
// "I/O error", ...
QString ScanStatusMessage(ScanStatus status);
