#pragma once

#include "scan/ScanDevice.h"

#include <memory>

// A device that passes every call on to a real one (a folder source, a SANE device): tests
// derive from it and change only the calls their case needs (a start that waits, a read that
// fails), so the rest of the sheet is the real device's.
class ForwardingScanDevice : public ScanDevice
{
  public:
    explicit ForwardingScanDevice(std::unique_ptr<ScanDevice> inner);

    ScanStatus open() override;
    void close() override;
    bool isOpen() const override;
    ScanOptionSnapshot options() override;
    ScanStatus setOption(const QString &name, const QVariant &value) override;
    ScanStatus start() override;
    ScanStatus parameters(ScanFrameParameters &parameters) override;
    ScanStatus read(unsigned char *buffer, int maxLength, int &length) override;
    void cancel() override;
    QStringList takeNotices() override;
    int skippedFiles() const override;

  protected:
    ScanDevice &inner() { return *m_inner; }
    // For a test that keeps the device on after this one has gone.
    std::shared_ptr<ScanDevice> sharedInner() const { return m_inner; }

  private:
    std::shared_ptr<ScanDevice> m_inner;
};
