#pragma once

#include "support/ForwardingScanDevice.h"

#include <condition_variable>
#include <memory>
#include <mutex>

// What a test sees of the devices a scan station makes through its device factory: how many
// sheets were started (sane_start), and a gate that holds one chosen start until the test opens
// it, so that sheet is still arriving while the test acts. Shared by every device made for it,
// as the station makes a new one whenever it reopens its source; it must outlive the station.
class StartWatch
{
  public:
    int starts() const;
    // The n-th start from the first (1 = the first) waits in start() until open() or a cancel.
    void holdStart(int n);
    void open();

    // Wraps a station's device: every call goes on to it, each start() counted here.
    std::unique_ptr<ScanDevice> watch(std::unique_ptr<ScanDevice> device);

  private:
    friend class WatchedScanDevice;
    void started();
    void cancel();

    mutable std::mutex m_mutex;
    std::condition_variable m_opened;
    int m_starts = 0;
    int m_held = 0;
    bool m_open = true;
    bool m_holding = false;
};

// A device whose calls all go on to another one; start() passes its StartWatch first.
class WatchedScanDevice : public ForwardingScanDevice
{
  public:
    WatchedScanDevice(std::unique_ptr<ScanDevice> inner, StartWatch &watch);

    ScanStatus start() override;
    // Also opens the gate for a start waiting there: a cancelled sheet stops waiting.
    void cancel() override;

  private:
    StartWatch &m_watch;
};
