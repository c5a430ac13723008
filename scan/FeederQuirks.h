#pragma once

#include "scan/ScanStatus.h"

#include <atomic>
#include <chrono>

class ScanDevice;

// The feeder quirks that other SANE front ends found, kept in this one place:
//  1. Some feeders report an empty feeder only at sane_read, not at sane_start (fujitsu and
//     several epson models): NO_DOCS from a read is the end of the run, not a fault of the
//     page. ScanStatusFromSane maps it to FeederEmpty wherever it comes.
//  2. Some feeders need a short pause before the next sheet (older avision and canon_dr
//     models jam or answer "busy" when the next start follows the last read at once):
//     startSheet waits until kPauseBetweenSheets has passed since the last sheet ended.
//  3. Some answer "busy" right after a sheet, or when a second front end holds them, and are
//     ready a moment later: openDevice and startSheet try again up to kBusyTries times,
//     kBusyWait apart (two seconds in all), before they report "Device busy".
// And one rule for every device: sane_cancel after every sheet, whatever its outcome, since a
// backend is only ready for the next sane_start once the last one was cancelled.
class FeederQuirks
{
  public:
    static constexpr int kBusyTries = 10;
    static constexpr std::chrono::milliseconds kBusyWait{200};
    static constexpr std::chrono::milliseconds kPauseBetweenSheets{100};

    // cancelled: set from another thread to stop the waits at once.
    explicit FeederQuirks(const std::atomic<bool> &cancelled) : m_cancelled(cancelled) {}

    // Opens the device; a device name the backends no longer know is NoDevice.
    ScanStatus openDevice(ScanDevice &device);
    // Starts the first frame of a sheet (after the pause) or a further frame (three-pass).
    ScanStatus startSheet(ScanDevice &device);
    ScanStatus startFrame(ScanDevice &device);
    // Cancels, as after every sheet, and notes when the sheet ended.
    void endSheet(ScanDevice &device);

  private:
    template <typename Call> ScanStatus retryWhileBusy(Call &&call);
    bool sleepUnlessCancelled(std::chrono::milliseconds duration) const;

    const std::atomic<bool> &m_cancelled;
    std::chrono::steady_clock::time_point m_lastSheetEnd{};
    bool m_hadSheet = false;
};
