#pragma once

#include "scan/ScanDevice.h"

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
class WatchedScanDevice : public ScanDevice
{
  public:
    WatchedScanDevice(std::unique_ptr<ScanDevice> inner, StartWatch &watch);

    ScanStatus open() override { return m_inner->open(); }
    void close() override { m_inner->close(); }
    bool isOpen() const override { return m_inner->isOpen(); }
    ScanOptionSnapshot options() override { return m_inner->options(); }
    ScanStatus setOption(const QString &name, const QVariant &value) override
    {
        return m_inner->setOption(name, value);
    }
    ScanStatus start() override;
    ScanStatus parameters(ScanFrameParameters &parameters) override
    {
        return m_inner->parameters(parameters);
    }
    ScanStatus read(unsigned char *buffer, int maxLength, int &length) override
    {
        return m_inner->read(buffer, maxLength, length);
    }
    // Also opens the gate for a start waiting there: a cancelled sheet stops waiting.
    void cancel() override;
    QStringList takeNotices() override { return m_inner->takeNotices(); }

  private:
    std::unique_ptr<ScanDevice> m_inner;
    StartWatch &m_watch;
};
