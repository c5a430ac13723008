#pragma once

#include "support/WatchedScanDevice.h"
#include "support/widgets/PassWindowFixture.h"

#include <QImage>
#include <functional>

class ScanStation;

// The pass window with read-ahead on, every device its station makes passing `watch`, which
// counts the sheets started and can hold one at the gate, so that sheet is still arriving.
struct ReadAheadWindow : PassWindowFixture {
    StartWatch watch;

    void SetUp() override;
    void TearDown() override;
    ScanStation &station();
    // Lets the queue run until the sheet read ahead has arrived.
    void waitUntilHeld();
    // Runs act once, when the first pass has emptied the strip and returned: before the scan
    // that it queued, a moment when the operator can press clear or the read button.
    void atPassEnd(const std::function<void()> &act);
    // How many of the strip's pages are this sheet, pixel for pixel.
    int inStrip(const QImage &sheet);
};
