// One sheet through the device seam, on devices that do what real backends can't be made to:
// answer busy and then scan, fail in the middle of a page, go away between sheets.
#include "scan/SheetAcquirer.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>

namespace
{

// A grey device with a scripted answer per call: start answers come from `starts` (Good once
// it runs out), a frame of width x lines bytes is read in chunks, and a read fault may stop
// the frame after `faultAfter` bytes.
class ScriptedDevice : public ScanDevice
{
  public:
    std::deque<ScanStatus> opens, starts;
    int width = 8, lines = 4;
    qint64 faultAfter = -1;
    ScanStatus fault = ScanStatus::IoError;
    int openCalls = 0, startCalls = 0, cancelCalls = 0;

    ScanStatus open() override
    {
        ++openCalls;
        const ScanStatus s = next(opens);
        m_open = s == ScanStatus::Good;
        return s;
    }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    ScanOptionSnapshot options() override { return {}; }
    ScanStatus setOption(const QString &, const QVariant &) override
    {
        return ScanStatus::Unsupported;
    }
    ScanStatus start() override
    {
        ++startCalls;
        m_position = 0;
        return m_open ? next(starts) : ScanStatus::NoDevice;
    }
    ScanStatus parameters(ScanFrameParameters &p) override
    {
        p.format = ScanFrameParameters::Format::Gray;
        p.depth = 8;
        p.pixelsPerLine = p.bytesPerLine = width;
        p.lines = lines;
        p.lastFrame = true;
        return ScanStatus::Good;
    }
    ScanStatus read(unsigned char *buffer, int maxLength, int &length) override
    {
        length = 0;
        const qint64 total = qint64(width) * lines;
        if (faultAfter >= 0 && m_position >= faultAfter)
            return fault;
        if (m_position >= total)
            return ScanStatus::EndOfFile;
        length = int(std::min<qint64>({qint64(maxLength), total - m_position, 5}));
        std::memset(buffer, 0x80, size_t(length));
        m_position += length;
        return ScanStatus::Good;
    }
    void cancel() override { ++cancelCalls; }

  private:
    static ScanStatus next(std::deque<ScanStatus> &script)
    {
        if (script.empty())
            return ScanStatus::Good;
        const ScanStatus s = script.front();
        script.pop_front();
        return s;
    }
    bool m_open = false;
    qint64 m_position = 0;
};

struct Acquisition {
    ScriptedDevice device;
    std::atomic<bool> cancelled{false};
    FeederQuirks quirks{cancelled};
    SheetResult take()
    {
        SheetAcquirer acquirer(device, quirks, cancelled);
        return acquirer.acquire(ScanSettings{});
    }
};

TEST(SheetAcquirer, BusyOpenAndStartAreTriedAgainUntilTheDeviceIsReady)
{
    Acquisition a;
    a.device.opens = {ScanStatus::DeviceBusy};
    a.device.starts = {ScanStatus::DeviceBusy, ScanStatus::DeviceBusy};
    const SheetResult sheet = a.take();
    ASSERT_EQ(sheet.status, ScanStatus::Good);
    EXPECT_EQ(sheet.page.size(), QSize(8, 4));
    EXPECT_EQ(sheet.page.pixel(7, 3), qRgb(0x80, 0x80, 0x80));
    EXPECT_EQ(a.device.openCalls, 2);
    EXPECT_EQ(a.device.startCalls, 3);
    EXPECT_EQ(a.device.cancelCalls, 1);
}

TEST(SheetAcquirer, ADeviceBusyForLongerThanTheRetriesSaysSo)
{
    Acquisition a;
    a.device.starts.assign(FeederQuirks::kBusyTries, ScanStatus::DeviceBusy);
    const SheetResult sheet = a.take();
    EXPECT_EQ(sheet.status, ScanStatus::DeviceBusy);
    EXPECT_TRUE(sheet.page.isNull());
    EXPECT_EQ(a.device.startCalls, FeederQuirks::kBusyTries);
    EXPECT_EQ(a.device.cancelCalls, 1); // cancelled after the sheet, whatever its outcome
}

TEST(SheetAcquirer, AFaultInTheMiddleOfAPageBringsNoPage)
{
    struct Row {
        ScanStatus fault;
        ScanStatus expected;
    };
    for (const Row &row : {Row{ScanStatus::Jammed, ScanStatus::Jammed},
                           Row{ScanStatus::IoError, ScanStatus::IoError},
                           // A page that ends early with a plain end of file is no page either.
                           Row{ScanStatus::EndOfFile, ScanStatus::PageTooShort}}) {
        Acquisition a;
        a.device.faultAfter = 15;
        a.device.fault = row.fault;
        const SheetResult sheet = a.take();
        EXPECT_EQ(sheet.status, row.expected) << ScanStatusMessage(row.fault).toStdString();
        EXPECT_TRUE(sheet.page.isNull());
        EXPECT_EQ(a.device.cancelCalls, 1);
    }
}

TEST(SheetAcquirer, ADeviceThatDisappearsIsNotAvailableUntilItComesBack)
{
    Acquisition a;
    ASSERT_EQ(a.take().status, ScanStatus::Good);
    // Unplugged: the read fails, the station closes it, and the name is unknown at the reopen.
    a.device.faultAfter = 0;
    EXPECT_EQ(a.take().status, ScanStatus::IoError);
    a.device.close();
    a.device.opens = {ScanStatus::Invalid};
    EXPECT_EQ(a.take().status, ScanStatus::NoDevice);
    a.device.faultAfter = -1;
    EXPECT_EQ(a.take().status, ScanStatus::Good);
}

TEST(SheetAcquirer, ACancelStopsTheBusyRetriesAtOnce)
{
    Acquisition a;
    a.device.starts.assign(FeederQuirks::kBusyTries, ScanStatus::DeviceBusy);
    a.cancelled = true;
    EXPECT_EQ(a.take().status, ScanStatus::Cancelled);
    EXPECT_LE(a.device.startCalls, 1);
}

} // namespace
