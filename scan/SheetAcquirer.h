#pragma once

#include "scan/FeederQuirks.h"
#include "scan/ScanDevice.h"
#include "scan/ScanFrameAssembler.h"
#include "scan/ScanOption.h"

#include <QImage>
#include <QStringList>
#include <optional>

// What the window asks of each sheet (recorded by ApplyScanSettings).
struct ScanSettings {
    bool useFeeder = true;      // the feeder source, when the device has one
    double resolution = 200;    // dpi, when the device accepts it
    bool visibleDialog = false; // the options dialog before the sheet
    bool operator==(const ScanSettings &other) const = default;
};

// One sheet's outcome: a page only with ScanStatus::Good.
struct SheetResult {
    ScanStatus status = ScanStatus::NoDevice;
    QImage page;            // carries the resolution the device reports
    bool hasFeeder = false; // the sheet came from a feeder source
    QStringList notices;    // the device's own texts for the status bar
    int skippedFiles = -1;  // the device's count after this sheet (ScanDevice::skippedFiles);
                            // -1 when no device was asked
};

// Takes one sheet from a device through the device seam, on the scan thread: opens it (it stays
// open), applies the source first and the resolution after re-reading the option descriptors,
// then the values edited in the options dialog, starts, reads every frame to its end (one start
// per frame in three-pass colour) and cancels. A frame with fewer bytes than its parameters
// promise is no page.
class SheetAcquirer
{
  public:
    SheetAcquirer(ScanDevice &device, FeederQuirks &quirks, const std::atomic<bool> &cancelled);

    // The device's options for the options dialog: opened, with the settings applied, so the
    // dialog shows what the sheet would be taken with.
    std::optional<ScanOptionSnapshot> snapshot(const ScanSettings &settings, ScanStatus &status);
    SheetResult acquire(const ScanSettings &settings, const ScanOptionValues *edited = nullptr);

  private:
    ScanStatus applySettings(const ScanSettings &settings, const ScanOptionValues *edited,
                             bool &hasFeeder);
    ScanStatus readSheet(QVector<ScanFrame> &frames);
    ScanStatus readFrame(const ScanFrameParameters &parameters, QByteArray &data);
    double reportedResolution();

    ScanDevice &m_device;
    FeederQuirks &m_quirks;
    const std::atomic<bool> &m_cancelled;
};
