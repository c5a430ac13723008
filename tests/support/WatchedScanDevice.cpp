/*
 * Counts sheet starts across every wrapped device, and can block one chosen start on a condition
 * variable until the test opens the gate or the device is cancelled; all the counters and flags
 * share one mutex.
 */
#include "support/WatchedScanDevice.h"

int StartWatch::starts() const
{
    std::lock_guard lock(m_mutex);
    return m_starts;
}

void StartWatch::holdStart(int n)
{
    std::lock_guard lock(m_mutex);
    m_held = n;
    // Closing the gate here means holdStart must come before the n-th start: once the count has
    // passed n, no later start matches and none is held.
    m_open = false;
}

void StartWatch::open()
{
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
    }
    m_opened.notify_all();
}

void StartWatch::cancel()
{
    // Every sheet ends with a cancel too (sane_cancel): only one waiting at the gate opens it.
    {
        std::lock_guard lock(m_mutex);
        if (!m_holding)
            return;
        m_open = true;
    }
    m_opened.notify_all();
}

void StartWatch::started()
{
    std::unique_lock lock(m_mutex);
    // Only the start whose running count equals m_held waits; with m_held at 0 no count matches,
    // so nothing is held.
    if (++m_starts != m_held)
        return;
    m_holding = true;
    // The wait releases the mutex, so starts() and open() from the test thread can proceed while
    // this device thread blocks.
    m_opened.wait(lock, [this] { return m_open; });
    m_holding = false;
}

std::unique_ptr<ScanDevice> StartWatch::watch(std::unique_ptr<ScanDevice> device)
{
    return std::make_unique<WatchedScanDevice>(std::move(device), *this);
}

WatchedScanDevice::WatchedScanDevice(std::unique_ptr<ScanDevice> inner, StartWatch &watch)
    : ForwardingScanDevice(std::move(inner)), m_watch(watch)
{
}

ScanStatus WatchedScanDevice::start()
{
    m_watch.started();
    return ForwardingScanDevice::start();
}

void WatchedScanDevice::cancel()
{
    m_watch.cancel();
    ForwardingScanDevice::cancel();
}
