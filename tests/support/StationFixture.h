#pragma once

#include "scan/ScanStation.h"
#include "station/StationController.h"
#include "support/FolderFeeder.h"
#include "support/HookedRunner.h"
#include "support/RecordingFolderOpener.h"
#include "support/RecordingMessageSink.h"
#include "support/ScopedEnv.h"
#include "support/WatchedScanDevice.h"

#include <QCoreApplication>
#include <QDate>
#include <QImage>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

class StripPages;

// The operator's session without a window: a StationController whose scan source is a folder
// that the test fills (or another source the test names before SetUp), read-ahead on or off as
// the test says before SetUp, every device its station makes passing `watch` (which counts the
// sheets started and can hold one at the gate), pages decoded by a HookedRunner, the clock at
// 12.12.2026 15:30, and its home, work folder and export folder in a temporary folder.
//
// The fixture stands where the operator does: it gives the commands that the buttons give, and
// a close it asked for it asks again when the controller says the close may go on.
struct StationFixture : ::testing::Test {
    static const QDate kDay;

    std::unique_ptr<QCoreApplication> app;
    QTemporaryDir dir;
    FolderFeeder feederFolder;
    QString source = feederFolder.path(); // the scan source Start Scan takes its sheets from
    ScanStation::ReadAhead readAhead = ScanStation::ReadAhead::On;
    StartWatch watch; // outlives the station, whose devices pass it
    RecordingMessageSink messages;
    RecordingFolderOpener opener;
    std::unique_ptr<StationController> controller;
    HookedRunner *runner = nullptr;
    QString exportFolder;
    QString dayFolder;
    QList<QImage> feeder; // the sheets in the feeder folder, in the order they are scanned
    int acquisitions = 0; // scans of the source, whether or not they brought a page
    // What the controller last said of the Start Scan and clear buttons.
    bool startScanEnabled = true;
    bool clearEnabled = true;
    // Close requests the controller granted (closed() followed each), and what runs then.
    int closesGranted = 0;
    std::function<void()> whenClosed;

    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    StripPages &pages();
    ScanStation &station();
    static QStringList workFiles();
    QStringList filed() const;
    // Puts a sheet into the feeder folder, after the ones there.
    void feed(const QImage &sheet);

    // The operator presses Start Scan.
    void startScan();
    // The operator presses the read button: the pass runs unless the controller refuses it.
    void read();
    // The operator closes the window. A close that must wait is asked for again when the
    // controller's readyToClose() comes; once granted, the session is closed and asking changes
    // nothing more.
    StationController::CloseAnswer close();

    // Lets the queue run until the run has come to rest. A run that scans more than maxScans
    // times, or goes on for a minute, is stopped and fails the test.
    void settle(int maxScans = 20);
    // Lets the queue run until the sheet read ahead has arrived.
    void waitUntilHeld();
    // Runs act once, when the first pass has emptied the strip and returned: before the scan
    // that it queued, a moment when the operator can press clear or the read button.
    void atPassEnd(const std::function<void()> &act);
    // How many of the strip's pages are this sheet, pixel for pixel.
    int inStrip(const QImage &sheet);

  private:

    std::optional<ScopedEnv> m_home;
    std::optional<ScopedEnv> m_tmp;
};
