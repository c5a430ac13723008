#pragma once

#include "scan/ScanOption.h"
#include "scan/ScanStatus.h"

#include <QStringList>
#include <QVariant>
#include <cstddef>

// The parameters of one frame, as SANE reports them after a start.
struct ScanFrameParameters {
    enum class Format { Gray, Rgb, Red, Green, Blue };
    Format format = Format::Gray;
    bool lastFrame = true;
    int bytesPerLine = 0;
    int pixelsPerLine = 0;
    int lines = 0; // -1: not known before the end of the frame (hand-scanner)
    int depth = 8; // 1, 8 or 16 bits per sample
};

// The seam between the acquisition and a scan source: the calls of one SANE device, in SANE's
// terms. SaneScanDevice passes them to libsane; FolderScanDevice serves image files through the
// same calls; tests put devices of their own here for what real backends can't produce.
// Every call but cancel() is made on the scan thread; cancel() may come from any thread while
// a read is running, as sane_cancel may.
class ScanDevice
{
  public:
    virtual ~ScanDevice();

    // Opens the device (a device that is open already stays so).
    virtual ScanStatus open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // The options with their current values.
    virtual ScanOptionSnapshot options() = 0;
    // Sets one option; a value the device refuses leaves its own in force (the status says why).
    virtual ScanStatus setOption(const QString &name, const QVariant &value) = 0;

    // Starts one frame.
    virtual ScanStatus start() = 0;
    virtual ScanStatus parameters(ScanFrameParameters &parameters) = 0;
    // Reads up to maxLength bytes of the frame; EndOfFile at its end.
    virtual ScanStatus read(unsigned char *buffer, int maxLength, int &length) = 0;
    // Ends the sheet, or stops a running one from another thread.
    virtual void cancel() = 0;

    // Texts for the status bar that are not an outcome of the sheet (a file skipped, ...),
    // each given once.
    virtual QStringList takeNotices() { return {}; }

    // Files the device gave up on as unreadable since it was opened and has not delivered since
    // (a folder source's); a scanner has none.
    virtual int skippedFiles() const { return 0; }
};
