#pragma once

#include "scan/ScanDevice.h"

#include <QString>
#include <memory>
#include <mutex>

// One SANE device behind the device seam. The handle has one owner here: sane_open in open(),
// sane_close in close() or the destructor. A SaneSession must live around it.
class SaneScanDevice : public ScanDevice
{
  public:
    explicit SaneScanDevice(QString deviceName);
    ~SaneScanDevice() override;

    const QString &deviceName() const { return m_name; }

    ScanStatus open() override;
    void close() override;
    bool isOpen() const override;
    ScanOptionSnapshot options() override;
    ScanStatus setOption(const QString &name, const QVariant &value) override;
    ScanStatus start() override;
    ScanStatus parameters(ScanFrameParameters &parameters) override;
    ScanStatus read(unsigned char *buffer, int maxLength, int &length) override;
    void cancel() override;

  private:
    struct HandleCloser {
        void operator()(void *handle) const;
    };
    using HandlePtr = std::unique_ptr<void, HandleCloser>;

    QString m_name;
    // Guards the handle between the scan thread (open, close) and a cancel from elsewhere.
    mutable std::mutex m_handleMutex;
    HandlePtr m_handle;
};
