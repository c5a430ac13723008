/*
 * Carries out the feeder rules declared with this class around a ScanDevice. Opening and starting
 * are retried while the device answers busy, and a new sheet first waits out the pause since the
 * last one ended. Ending a sheet cancels the device and stamps the time, which the next startSheet
 * measures against. Every wait polls the shared cancel flag, so a cancel from another thread stops
 * a retry loop or a pause within about 10 ms.
 */
#include "scan/FeederQuirks.h"

#include "scan/ScanDevice.h"

#include <thread>

template <typename Call> ScanStatus FeederQuirks::retryWhileBusy(Call &&call)
{
    ScanStatus status = call();
    // The first call counts as try 1, so with kBusyTries 10 there are at most 10 calls and 9 waits
    // of kBusyWait between them.
    for (int attempt = 1; status == ScanStatus::DeviceBusy && attempt < kBusyTries; ++attempt) {
        if (!sleepUnlessCancelled(kBusyWait))
            return ScanStatus::Cancelled;
        status = call();
    }
    return status;
}

bool FeederQuirks::sleepUnlessCancelled(std::chrono::milliseconds duration) const
{
    const auto until = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < until) {
        if (m_cancelled.load())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !m_cancelled.load();
}

ScanStatus FeederQuirks::openDevice(ScanDevice &device)
{
    const ScanStatus status = retryWhileBusy([&] { return device.open(); });
    // sane_open answers INVAL for a device name that no backend knows (any more).
    return status == ScanStatus::Invalid ? ScanStatus::NoDevice : status;
}

ScanStatus FeederQuirks::startSheet(ScanDevice &device)
{
    if (m_hadSheet) {
        const auto since = std::chrono::steady_clock::now() - m_lastSheetEnd;
        if (since < kPauseBetweenSheets &&
            !sleepUnlessCancelled(
                std::chrono::duration_cast<std::chrono::milliseconds>(kPauseBetweenSheets - since)))
            return ScanStatus::Cancelled;
    }
    return startFrame(device);
}

ScanStatus FeederQuirks::startFrame(ScanDevice &device)
{
    if (m_cancelled.load())
        return ScanStatus::Cancelled;
    return retryWhileBusy([&] { return device.start(); });
}

void FeederQuirks::endSheet(ScanDevice &device)
{
    device.cancel();
    m_lastSheetEnd = std::chrono::steady_clock::now();
    m_hadSheet = true;
}
