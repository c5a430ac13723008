// Start Scan, clear and the scanner list in the window, on the SANE test and pnm backends and
// on a folder source.
#include "support/WaitForState.h"
#include "support/RecordingMessageSink.h"
#include "support/WaitForDiscovery.h"
#include "base/Clock.h"
#include "base/MessageSink.h"
#include "app/ScanOptionsDialog.h"
#include "app/start_u.h"
#include "scan/ScanStation.h"
#include "support/CleanCard.h"
#include "support/FileBytes.h"
#include "support/FolderFeeder.h"
#include "support/QtPrinters.h"
#include "support/SaneTestConfig.h"
#include "support/SymbolFactory.h"
#include "view/ThumbnailLayout.h"
#include "view/ThumbnailStrip.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace
{

// The fixed day the test clock returns, so the day-folder names that the assertions expect are the
// same on every run.
const QDate kDay(2026, 12, 12);

// Each test gets its own temporary folder, which holds the settings file, HOME, TMPDIR and the
// export folder, and a sink that records every message and error the window reports.
struct StartScanFixture : ::testing::Test {
    QTemporaryDir dir;
    RecordingMessageSink messages;
    // Stays empty until open() builds the window, so a test can set the environment and SANE
    // configuration first.
    std::unique_ptr<Tstart_f> window;
    // Filled in by open() as "export" under the temporary folder; tests look for day folders
    // beneath it.
    QString exportFolder;

    void SetUp() override
    {
        // Pins the clock to mid-afternoon of kDay; the midnight test swaps in its own functions
        // afterwards.
        SetClockForTesting([] { return QDateTime(kDay, QTime(15, 30)); });
    }
    void TearDown() override
    {
        // The window goes first, while the test clock and environment still hold, since its
        // destruction may save settings. Then the clock hook is emptied and the folder-source
        // variable is removed, so the next test's discovery does not see this test's folders.
        window.reset();
        SetClockForTesting({});
        qunsetenv("QUORVEL_FOLDER_SOURCES");
    }
    // Inside the temporary folder, so a test starts with no stored values unless it writes some.
    QString settingsPath() const { return dir.filePath(QStringLiteral("Quorvel.ini")); }
    // The window shown and activated, its list filled once discovery has ended.
    void open()
    {
        // Set before the window is built, so anything it derives from HOME or TMPDIR lands in the
        // temporary folder; the default export folder is one such value, as the window tests show.
        qputenv("HOME", dir.path().toUtf8());
        qputenv("TMPDIR", dir.path().toUtf8());
        window = std::make_unique<Tstart_f>(messages, settingsPath(),
                                            QStringLiteral(QUORVEL_BINARY_DIR));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Blocks until the station's source discovery has ended; the processEvents call then lets
        // the window fill ComboBox1 before any test reads it.
        WaitForDiscovery(window->scanStation());
        QCoreApplication::processEvents();
        exportFolder = dir.filePath(QStringLiteral("export"));
        // Set after showing because stored values are applied at first showing and would otherwise
        // replace it.
        window->patch_export->setText(exportFolder);
    }
    // The operator picks a source in the list.
    void choose(const QString &key)
    {
        // Looks the source up by its item data, the key, not by its shown text; a key missing from
        // the list gives -1 and fails with the key printed.
        const int index = window->ComboBox1->findData(key);
        ASSERT_GE(index, 0) << key.toStdString();
        window->ComboBox1->setCurrentIndex(index);
        // In Qt, setCurrentIndex does not emit activated, so the signal is emitted by hand to run
        // the window's handler as an operator's pick would.
        emit window->ComboBox1->activated(index);
    }
    StripPages &pages() { return window->ImageEnMView1->pages(); }
    // Start Scan's handler (the button itself stays off after a sheet until a pass or clear);
    // the step is over when the sheet is in or its scan ended.
    void startScan()
    {
        window->cxButton1Click();
        ASSERT_TRUE(WaitForState(window->station(), SheetSettled));
    }
    // The item data of every entry in list order, so duplicates and order both show up in a
    // comparison.
    QStringList listed() const
    {
        QStringList keys;
        for (int i = 0; i < window->ComboBox1->count(); ++i)
            keys.append(window->ComboBox1->itemData(i).toString());
        return keys;
    }
};

TEST_F(StartScanFixture, ActivationsListEachSourceOnceAndKeepTheOperatorsSelection)
{
    SaneTestConfig config;
    // The same folder is given twice, separated by a colon; the expected list below holds it once.
    qputenv("QUORVEL_FOLDER_SOURCES", (dir.path() + QStringLiteral(":") + dir.path()).toUtf8());
    open();
    // The SANE devices come first (two pnm devices and one test device), then the folder source.
    const QStringList expected = {"pnm:0", "pnm:1", "test:0", dir.path()};
    EXPECT_EQ(listed(), expected);
    // Discovery leaves the first entry selected.
    EXPECT_EQ(window->ComboBox1->currentIndex(), 0);
    // A folder entry's shown text is its path with a "Folder: " prefix, while its data is the bare
    // path.
    EXPECT_EQ(window->ComboBox1->itemText(3), "Folder: " + dir.path());
    choose(QStringLiteral("test:0"));
    // A second activation, and a message box that also counts as one, must neither rebuild the
    // list nor reset the operator's pick.
    window->FormActivate();
    window->showMessage(QStringLiteral("a message box closes over the window"));
    EXPECT_EQ(listed(), expected);
    EXPECT_EQ(window->ComboBox1->currentData().toString(), "test:0");
    // The pick has also reached the station, not just the combo box.
    EXPECT_EQ(window->scanStation().selectedSource(), "test:0");
}

TEST_F(StartScanFixture, EachStartScanBringsOneSheetFromTheFeederUntilItIsEmpty)
{
    SaneTestConfig config;
    open();
    choose(QStringLiteral("test:0"));
    // The test backend's feeder yields ten sheets here, and each Start Scan must add exactly one.
    for (int sheet = 1; sheet <= 10; ++sheet) {
        startScan();
        ASSERT_EQ(pages().imageCount(), sheet);
        // Converts dots per metre to dots per inch: 200 dpi is about 7874 dots per metre, and 7874
        // × 0.0254 ≈ 199.99, which rounds to 200.
        EXPECT_EQ(qRound(pages().image(sheet - 1).dotsPerMeterX() * 0.0254), 200);
        EXPECT_FALSE(window->cxButton1->isEnabled());
        EXPECT_TRUE(window->cxButton2->isEnabled());
    }
    // The eleventh press finds the feeder empty: no page is added and the reason goes to the
    // status bar.
    startScan();
    EXPECT_EQ(pages().imageCount(), 10);
    EXPECT_TRUE(window->scanStatus->text().startsWith("Feeder empty (test:0)"))
        << window->scanStatus->text().toStdString();
    // The day folder under the export folder is named from the pinned day, digits only.
    EXPECT_TRUE(QFileInfo(exportFolder + QStringLiteral("/12122026")).isDir());
    // An empty feeder is reported in the status bar alone, with no message or error box.
    EXPECT_TRUE(messages.messages.isEmpty());
    EXPECT_TRUE(messages.errors.isEmpty());
}

TEST_F(StartScanFixture, ASelectedPageIsDeselectedAndTheNewPageGoesLast)
{
    // The option line passed to SaneTestConfig sets the test backend's picture for this test.
    SaneTestConfig config("test-picture \"Solid white\"\n");
    open();
    choose(QStringLiteral("test:0"));
    // Tiny markers, so the scanned page is told apart from them by its size.
    const QImage marker(3, 3, QImage::Format_RGB888);
    pages().appendImage(marker);
    pages().appendImage(marker);
    pages().setSelectedImage(0);
    startScan();
    ASSERT_EQ(pages().imageCount(), 3);
    // A scan clears the selection (-1) instead of inserting the page after the selected one.
    EXPECT_EQ(pages().selectedImage(), -1);
    // Index 2 holds the scanned page, not a 3×3 marker, so the new page went last.
    EXPECT_EQ(pages().image(2).size(), QSize(157, 196));
}

TEST_F(StartScanFixture, WithNoScannerStartScanAddsNothingAndShowsNothing)
{
    // With no SaneTestConfig and no folder-source variable, discovery finds nothing and the list
    // is empty.
    open();
    ASSERT_EQ(window->ComboBox1->count(), 0);
    // Even with no source, the station still reaches SheetSettled, and the buttons change as they
    // do after a sheet.
    startScan();
    EXPECT_FALSE(window->cxButton1->isEnabled());
    EXPECT_TRUE(window->cxButton2->isEnabled());
    EXPECT_EQ(pages().imageCount(), 0);
    EXPECT_TRUE(messages.messages.isEmpty());
    EXPECT_TRUE(messages.errors.isEmpty());
}

TEST_F(StartScanFixture, ClearOnAnEmptyStripStillSetsButtonsListAndPicture)
{
    open();
    // Each control is put in the state opposite to what clear must leave, so every check proves
    // that clear set it.
    window->cxButton1->setEnabled(false);
    window->imgScan->show();
    window->data_list->setPlainText(QStringLiteral("CODE-1"));
    // The strip is empty here, so clear's resets must not depend on there being pages.
    window->cxButton2Click();
    EXPECT_TRUE(window->cxButton1->isEnabled());
    EXPECT_FALSE(window->cxButton2->isEnabled());
    EXPECT_TRUE(window->data_list->toPlainText().isEmpty());
    EXPECT_TRUE(window->dataList().isEmpty());
    EXPECT_FALSE(window->imgScan->isVisible());
}

TEST_F(StartScanFixture, TwoScansEitherSideOfMidnightMakeTwoDayFolders)
{
    open();
    // One second before midnight, then one second after it on the next day; each Start Scan makes
    // the folder for its own day, even with no scanner listed.
    SetClockForTesting([] { return QDateTime(kDay, QTime(23, 59, 59)); });
    startScan();
    SetClockForTesting([] { return QDateTime(kDay.addDays(1), QTime(0, 0, 1)); });
    startScan();
    QStringList made = QDir(exportFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_EQ(made, (QStringList{"12122026", "13122026"}));
}

TEST_F(StartScanFixture, AnEmptyExportFolderMakesNoDayFolderAndSaysWhy)
{
    open();
    // With the export folder empty, the day-folder path becomes "/" followed by the day name,
    // which is what the error quotes.
    window->patch_export->clear();
    // A real click works here because the button is still enabled before any sheet.
    window->cxButton1->click();
    EXPECT_EQ(messages.errors,
              QStringList{"Cannot create folder \"/12122026\". No export folder is set."});
    // Unlike after a sheet, Start Scan stays enabled when the day folder could not be made.
    EXPECT_TRUE(window->cxButton1->isEnabled());
}

TEST_F(StartScanFixture, ShowDialogScanTakesTheEditedFileAndCancelBringsNoPage)
{
    SymbolFactory::UseSystemLibdmtx();
    SaneTestConfig config;
    // The card is saved as PPM, the file the pnm backend is pointed at below through its
    // "filename" option.
    const QImage ticket = CleanCard({"TICKET-0001"});
    const QString ticketFile = dir.filePath(QStringLiteral("ticket.ppm"));
    ASSERT_TRUE(ticket.save(ticketFile, "PPM"));
    open();
    choose(QStringLiteral("pnm:0"));
    // With Show Dialog checked, Start Scan opens the options dialog; the hook stands in for the
    // operator.
    window->dialog->setChecked(true);
    QStringList shown;
    window->setScanDialogHookForTesting([&](ScanOptionsDialog &options) {
        shown = options.optionNames();
        // setValue returns false for an option the dialog will not take, so this checks that
        // "filename" is editable.
        EXPECT_TRUE(options.setValue(QStringLiteral("filename"), ticketFile));
        options.pressScan();
    });
    startScan();
    EXPECT_TRUE(shown.contains("filename"));
    EXPECT_TRUE(shown.contains("resolution"));
    ASSERT_EQ(pages().imageCount(), 1);
    // Converted to RGB888 to compare with the card pixel for pixel, so the page must be exactly
    // the edited file's image.
    EXPECT_EQ(pages().image(0).convertToFormat(QImage::Format_RGB888), ticket);

    // Cancel in the dialog adds no page and names the source in the status.
    window->setScanDialogHookForTesting([](ScanOptionsDialog &options) { options.pressCancel(); });
    startScan();
    EXPECT_EQ(pages().imageCount(), 1);
    EXPECT_TRUE(window->scanStatus->text().startsWith("Scan cancelled (pnm:0)"));
}

TEST_F(StartScanFixture, AFolderSourceDialogShowsTheFolderAndTheFilesWaiting)
{
    FolderFeeder folder;
    QImage page(8, 8, QImage::Format_RGB888);
    page.fill(Qt::white);
    // Added with b before a; the waiting list below shows a first, so it is ordered by name and
    // joined with newlines.
    for (const char *name : {"b.png", "a.png"})
        ASSERT_FALSE(folder.add(page, QString::fromLatin1(name)).isEmpty());
    // The only source, so it is selected without choose().
    qputenv("QUORVEL_FOLDER_SOURCES", folder.path().toUtf8());
    open();
    window->dialog->setChecked(true);
    QVariant shownFolder, shownWaiting;
    window->setScanDialogHookForTesting([&](ScanOptionsDialog &options) {
        shownFolder = options.value(QStringLiteral("folder"));
        shownWaiting = options.value(QStringLiteral("waiting"));
        // The folder is shown but cannot be changed: setValue refuses it.
        EXPECT_FALSE(options.setValue(QStringLiteral("folder"), QStringLiteral("/elsewhere")));
        options.pressScan();
    });
    startScan();
    // One page per Start Scan, although two files were waiting.
    EXPECT_EQ(pages().imageCount(), 1);
    EXPECT_EQ(shownFolder.toString(), folder.path());
    EXPECT_EQ(shownWaiting.toString(), "a.png\nb.png");
}

TEST_F(StartScanFixture, ContinuousModeOnAFlatbedGivesOneCycleAndStopsWithAStatus)
{
    SymbolFactory::UseSystemLibdmtx();
    SaneTestConfig config;
    open();
    choose(QStringLiteral("test:0"));
    window->scan_auto_feed->setChecked(true);
    window->dialog->setChecked(true);
    window->setScanDialogHookForTesting([](ScanOptionsDialog &options) {
        // A flatbed cannot feed the next sheet, so continuous mode is expected to stop after this
        // one.
        EXPECT_TRUE(options.setValue(QStringLiteral("source"), QStringLiteral("Flatbed")));
        options.pressScan();
    });
    window->cxButton1->click();
    ASSERT_TRUE(WaitForState(window->station(), SheetSettled));
    ASSERT_EQ(pages().imageCount(), 1);
    EXPECT_TRUE(window->scanStatus->text().startsWith("Continuous scan stops after this sheet"))
        << window->scanStatus->text().toStdString();
    // The queued pass reads the sheet and ends by starting the next scan: the chain stops there,
    // with Start Scan enabled and the status bar saying what the pass found on the blank page,
    // the stop still in its history. That no scan follows, and that the next Start Scan scans
    // again: tst_StationController, SaneStation.
    window->setScanDialogHookForTesting([](ScanOptionsDialog &options) { options.pressCancel(); });
    // Waits up to five seconds for the queued pass to take the page out of the strip and for the
    // station to settle.
    QTRY_VERIFY_WITH_TIMEOUT(pages().imageCount() == 0 && window->station().isSettled(), 5000);
    EXPECT_TRUE(window->cxButton1->isEnabled());
    EXPECT_TRUE(window->scanStatus->text().startsWith("No code found: page kept in review ("))
        << window->scanStatus->text().toStdString();
    EXPECT_TRUE(window->scanStatus->toolTip().split('\n').value(1).startsWith("Continuous scan stops after this sheet"))
        << window->scanStatus->toolTip().toStdString();
}

TEST_F(StartScanFixture, ClearDuringASlowScanLeavesTheArrivingPageAsTheOnlyPage)
{
    // A smaller scan area and a read delay keep the scan in Acquiring long enough for the press
    // below.
    SaneTestConfig config("br_x 80.0\nbr_y 100.0\nread-delay true\nread-delay-duration 100000\n");
    open();
    choose(QStringLiteral("test:0"));
    const QImage marker(3, 3, QImage::Format_RGB888);
    pages().appendImage(marker);
    pages().appendImage(marker);
    bool clearedWhileScanning = false;
    // Pressed once the sheet is on its way, from the main loop as a press comes.
    AtState(window->station(), StationState::Acquiring, [&] {
        // Records that the station really was mid-scan when clear was pressed.
        clearedWhileScanning = window->scanStation().isAcquiring();
        window->cxButton2->click();
    });
    startScan();
    EXPECT_TRUE(clearedWhileScanning);
    // Both markers are gone; the page that arrives after the clear is the only one, and its width
    // of more than 600 pixels sets it apart from the 3-pixel markers.
    ASSERT_EQ(pages().imageCount(), 1);
    EXPECT_GT(pages().image(0).width(), 600);
}

// The sheet being scanned may be out of the feeder: the close waits for it (bounded), so it is
// in the strip, and in the recovery store, when the window goes.
TEST_F(StartScanFixture, ACloseDuringASlowScanWaitsForItsSheetAndEndsWithOneSettingsSave)
{
    SaneTestConfig config("br_x 80.0\nbr_y 100.0\nread-delay true\nread-delay-duration 100000\n");
    open();
    choose(QStringLiteral("test:0"));
    // Checked so that saved settings can be told from the defaults: TRUE appears in the file only
    // once the close has saved.
    window->scan_auto_feed->setChecked(true);
    bool heldWhileScanning = false;
    AtState(window->station(), StationState::Acquiring, [&] {
        window->close();
        // During the scan, the close leaves the window visible and writes no settings yet: neither
        // the "-none" file nor the TRUE value is there.
        heldWhileScanning = window->isVisible() && !QFile::exists(settingsPath() + "-none") &&
                            !ReadFileBytes(settingsPath()).contains("scan_auto_feed_Checked=TRUE");
    });
    startScan();
    EXPECT_TRUE(heldWhileScanning);
    EXPECT_EQ(pages().imageCount(), 1);
    // The window hides only after the held sheet has settled.
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 5000);
    EXPECT_TRUE(ReadFileBytes(settingsPath()).contains("scan_auto_feed_Checked=TRUE"));
    // Saved once: the window going away writes nothing more.
    ASSERT_TRUE(QFile::remove(settingsPath()));
    window.reset();
    EXPECT_FALSE(QFile::exists(settingsPath()));
    EXPECT_TRUE(messages.errors.isEmpty());
}

TEST_F(StartScanFixture, TheStatusBarSitsUnderTheStripWhichKeepsItsSize)
{
    open();
    EXPECT_EQ(window->ImageEnMView1->height(), Tstart_f::kStripHeight);
    EXPECT_EQ(window->centralWidget()->width(), Tstart_f::kClientWidth);
    EXPECT_EQ(window->statusBar(), window->scanStatusBar);
    // The window height is exactly the upper band, the strip and the status bar, with no other
    // space.
    EXPECT_EQ(window->height(), Tstart_f::kUpperBandHeight + Tstart_f::kStripHeight +
                                    window->scanStatusBar->height());
    // The status bar's top is at or below the strip's bottom edge, in window coordinates.
    EXPECT_GE(window->scanStatusBar->y(),
              window->ImageEnMView1->mapTo(window.get(), QPoint(0, 0)).y() +
                  Tstart_f::kStripHeight);
}

TEST_F(StartScanFixture, AScanLaysTheStripOutAgainForTheGridColumns)
{
    FolderFeeder folder;
    QImage sheet(480, 740, QImage::Format_RGB888);
    sheet.fill(Qt::white);
    ASSERT_FALSE(folder.add(sheet).isEmpty());
    qputenv("QUORVEL_FOLDER_SOURCES", folder.path().toUtf8());
    open();
    window->grids->setValue(3);
    // The layout three columns give at the strip's width; an empty result would mean no layout
    // exists, so the test stops.
    const std::optional<ThumbnailLayout> expected =
        ThumbnailLayoutFor(window->ImageEnMView1->outerWidth(), 3);
    ASSERT_TRUE(expected);
    // The strip laid out otherwise since, as by a change the window did not follow.
    window->ImageEnMView1->setGridWidth(1);
    window->ImageEnMView1->setThumbWidth(50);
    window->ImageEnMView1->setThumbHeight(40);
    startScan();
    ASSERT_EQ(pages().imageCount(), 1);
    // After the scan the strip matches the spin box's three columns and the computed thumbnail
    // sizes.
    EXPECT_EQ(window->ImageEnMView1->gridWidth(), 3);
    EXPECT_EQ(window->ImageEnMView1->thumbWidth(), expected->thumbWidth);
    EXPECT_EQ(window->ImageEnMView1->thumbHeight(), expected->thumbHeight);
}

} // namespace
