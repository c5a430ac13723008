// The window's reading pass and continuous mode: the read button, the chain with Start Scan,
// what the window serves while a page decodes, and a close request in the middle of a run.
// Start Scan takes its sheets from a folder source that the test fills, or from SANE's test
// backend with its feeder.
#include "base/MessageSink.h"
#include "base/WorkFolder.h"
#include "app/start_u.h"
#include "imaging/BmpWriter.h"
#include "imaging/PageNormalizer.h"
#include "reading/ReadingPass.h"
#include "reading/SampleTicket.h"
#include "scan/ScanStation.h"
#include "base/QuorvelError.h"
#include "support/CleanCard.h"
#include "support/FileBytes.h"
#include "support/SaneTestConfig.h"
#include "support/widgets/PassWindowFixture.h"
#include "station/RecoveryStore.h"
#include "strip/StripPages.h"
#include "view/ThumbnailStrip.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST_F(PassWindowFixture, ReadButtonReadsEveryPageGoesOnAfterAFailedFilingAndStartsAScan)
{
    pages().appendImage(CleanCard({"W-1"}));
    pages().appendImage(CleanCard({"LEFT", "RIGHT"})); // two codes: no file can be named so
    pages().appendImage(CleanCard({"W-3"}));
    readStrip();

    EXPECT_EQ(window->dataList(), (QStringList{"W-1", "W-3"}));
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.messages[0].startsWith(QStringLiteral("error : Cannot create file \"")));
    EXPECT_EQ(pages().imageCount(), 0);
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(' ').toStdString();
    // The scan is queued: it starts once the handler has returned.
    EXPECT_EQ(acquisitions, 0);
    settle();
    EXPECT_EQ(acquisitions, 1);
    EXPECT_TRUE(messages.errors.isEmpty());
}

TEST_F(PassWindowFixture, OneStartScanInContinuousModeFilesEverySheetThenSaysNoImage)
{
    for (int i = 0; i < 3; ++i)
        feed(CleanCard({"FEED-" + QByteArray::number(i)}));
    window->scan_auto_feed->setChecked(true);
    window->cxButton1->click();
    settle();

    EXPECT_EQ(window->dataList(), (QStringList{"FEED-0", "FEED-1", "FEED-2"}));
    EXPECT_EQ(messages.messages, QStringList{"No Image !"});
    EXPECT_EQ(acquisitions, 4);
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(' ').toStdString();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ReadFileBytes(dayFolder + QStringLiteral("/FEED-%1.bmp").arg(i)),
                  BmpWriter::Encode(NormalizePage(feeder[i])))
            << i;
}

TEST_F(PassWindowFixture, AnErrorThatEndsThePassKeepsThePagesAndTheWorkFilesAndStopsTheChain)
{
    feed(CleanCard({"UNUSED"}));
    pages().appendImage(CleanCard({"E-1"}));
    pages().appendImage(CleanCard({"E-2"}));
    // The first page's decode fails outside the page (a fault of the decoder's own), which ends
    // the pass as a page image that can't be loaded would.
    runner->refuseStart = [] {
        throw QuorvelError(QStringLiteral("The page image zel_0.bmp could not be handed to the decoder"));
    };
    window->scan_auto_feed->setChecked(true);
    readStrip();
    settle();

    ASSERT_EQ(messages.errors.size(), 1);
    EXPECT_TRUE(messages.errors[0].contains(QStringLiteral("zel_0.bmp"))) << messages.errors[0].toStdString();
    EXPECT_EQ(pages().imageCount(), 2);
    EXPECT_EQ(workFiles(), (QStringList{"zel_0.bmp", "zel_tmp.tif"}));
    EXPECT_EQ(acquisitions, 0);
    EXPECT_TRUE(window->dataList().isEmpty());
}

// While a page decodes nothing keeps the operator's input back: every control takes it, and the
// session decides what each command does meanwhile (Start Scan and the read button are refused
// with a reason in the status bar, clear waits for the page being read).
TEST_F(PassWindowFixture, WhileAPageDecodesEveryControlIsServedAndTheSessionDecidesWhatEachDoes)
{
    feed(CleanCard({"NEXT"}));
    pages().appendImage(CleanCard({"WAIT-1"}));
    const QString typedBefore = window->patch_export->text();
    window->scan_auto_feed->setChecked(true);
    bool waited = false;
    bool clearDeferred = false;
    QString typed;
    QStringList said;
    StationController &station = window->station();
    QObject::connect(&station, &StationController::scanStatusChanged, window.get(),
                     [&said, &station] { said.append(station.statusHistory().constLast()); });
    runner->whileWaiting = [&] {
        waited = window->decodeRunner().isWaiting();
        QTest::mouseClick(window->cxButton1, Qt::LeftButton);
        QTest::mouseClick(window->cxButton3, Qt::LeftButton);
        window->patch_export->setFocus();
        QTest::keyClicks(window->patch_export, QStringLiteral("xyz"));
        typed = window->patch_export->text();
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(window->patch_export, Qt::Key_Backspace);
        window->grids->setFocus();
        QTest::keyClick(window->grids, Qt::Key_Up);
        // The operator ends the run: clear waits for the page being read, and continuous mode
        // stops at once.
        QTest::mouseClick(window->cxButton2, Qt::LeftButton);
        clearDeferred = window->station().state() == StationState::ReadingThenClear && window->chain().isStopped();
        QTest::mouseClick(window->scan_auto_feed, Qt::LeftButton);
        runner->whileWaiting = nullptr;
    };
    readStrip();

    EXPECT_TRUE(waited);
    EXPECT_TRUE(clearDeferred);
    EXPECT_EQ(typed, typedBefore + QStringLiteral("xyz"));
    EXPECT_EQ(window->grids->value(), 2);
    EXPECT_EQ(window->patch_export->text(), typedBefore);
    EXPECT_FALSE(window->scan_auto_feed->isChecked());
    EXPECT_TRUE(said.contains(QString::fromUtf8(CommandTable::kScanDuringReading))) << said.join(" | ").toStdString();
    EXPECT_TRUE(said.contains(QString::fromUtf8(CommandTable::kReadDuringReading))) << said.join(" | ").toStdString();
    // What the deferred clear does to the session: tst_StationController,
    // AClearWhileAPageDecodesWaitsForThePassAndThenClearsEverything.
    settle();
    EXPECT_EQ(acquisitions, 0);
    EXPECT_EQ(runner->decodes, 1);
    EXPECT_EQ(filed(), QStringList{QStringLiteral("WAIT-1.bmp")});
    EXPECT_TRUE(window->cxButton1->isEnabled());
    EXPECT_FALSE(window->cxButton2->isEnabled());
}

TEST_F(PassWindowFixture, RestoredPagesCountAsScannedAndAreAccountedForWhenRead)
{
    // What a killed run left: one code not exported, two pages in the strip.
    const QString storeFolder = dir.filePath(QStringLiteral("held"));
    StripPages left;
    left.appendImage(CleanCard({"LEFT-1"}));
    left.appendImage(CleanCard({"LEFT-2"}));
    RecoveryStore(storeFolder).keep({"OLD-0"}, 0, left);
    messages.answers = {true};
    window->startRecoveryStore(storeFolder);

    ASSERT_EQ(messages.questions.size(), 1);
    EXPECT_EQ(pages().imageCount(), 2);
    EXPECT_EQ(window->dataList(), QStringList{"OLD-0"});
    EXPECT_TRUE(window->readStatus->text().startsWith(QStringLiteral("Scanned 2 · Filed 0 ")))
        << window->readStatus->text().toStdString();

    readStrip();
    settle();
    EXPECT_EQ(window->dataList(), (QStringList{"OLD-0", "LEFT-1", "LEFT-2"}));
    EXPECT_TRUE(window->readStatus->text().startsWith(QStringLiteral("Scanned 2 · Filed 2 ")))
        << window->readStatus->text().toStdString();
}

TEST_F(PassWindowFixture, ACleanExitWithACodeNotExportedKeepsItInTheRecoveryStore)
{
    const QString storeFolder = dir.filePath(QStringLiteral("store"));
    window->startRecoveryStore(storeFolder);
    pages().appendImage(CleanCard({"KEEP-1"}));
    readStrip();
    settle();
    ASSERT_EQ(window->dataList(), QStringList{"KEEP-1"});
    ASSERT_EQ(pages().imageCount(), 0);

    // The strip is empty, but the code was never exported: the close must not lose it.
    window->close();
    EXPECT_FALSE(window->isVisible());
    const RecoveryStore::Contents kept = RecoveryStore(storeFolder).load();
    EXPECT_EQ(kept.codes, QStringList{"KEEP-1"});
    EXPECT_EQ(kept.exported, 0);
    EXPECT_TRUE(messages.errors.isEmpty());
}

TEST_F(PassWindowFixture, ACloseRequestInTheMiddleOfARunEndsItAfterThePassWithOneSave)
{
    for (int i = 0; i < 5; ++i)
        feed(CleanCard({"RUN-" + QByteArray::number(i)}));
    // The operator closes the window while the second sheet decodes, once the two after it are
    // read ahead.
    bool held = false;
    runner->beforeDecode = [&] {
        if (runner->decodes != 2)
            return;
        runner->whileWaiting = [&] {
            runner->whileWaiting = nullptr;
            ASSERT_TRUE(QTest::qWaitFor(
                [this] { return window->scanStation().sheetsHeld() == ScanStation::kReadAheadSheets; }, 10000));
            window->close();
            // Held: the window stays until the pass has ended, and nothing is saved yet.
            held = window->isVisible() && !window->settingsStore().savedSinceRestore();
        };
    };
    window->scan_auto_feed->setChecked(true);
    window->cxButton1->click();
    settle();

    EXPECT_TRUE(held);
    EXPECT_FALSE(window->isVisible());
    // What the close does to the run, the strip and the list: tst_StationController,
    // EitherWay.ACloseRequestDuringAPassEndsTheRunWhenThePassHasEnded.
    EXPECT_EQ(runner->decodes, 2);
    EXPECT_TRUE(window->readStatus->text().startsWith(QStringLiteral("Scanned 4 ")))
        << window->readStatus->text().toStdString();
    EXPECT_TRUE(window->settingsStore().savedSinceRestore());
    ASSERT_TRUE(QFile::remove(settingsPath()));
    window.reset();
    EXPECT_FALSE(QFile::exists(settingsPath())) << "saved a second time";
    EXPECT_TRUE(messages.errors.isEmpty());
}

TEST_F(PassWindowFixture, OneStartScanFilesTwelveTicketsFromAFolderUnderTheirCodes)
{
    // The sample tickets: libdmtx finds each symbol within a few milliseconds, so the 500 ms
    // bound never decides a result; four come upright and are turned.
    QStringList codes;
    for (const SampleTicket::Design &design : SampleTicket::Set()) {
        feed(SampleTicket::draw(design));
        codes.append(QString::fromLatin1(design.code));
    }
    ASSERT_EQ(codes.size(), 12);
    QList<QByteArray> pageImages; // each sheet's page image as the pass hands it to the decode
    runner->beforeDecode = [&] { pageImages.append(ReadFileBytes(ReadingPass::PageImagePath(0))); };
    window->scan_auto_feed->setChecked(true);
    window->cxButton1->click();
    settle();

    EXPECT_EQ(window->dataList(), codes);
    EXPECT_EQ(window->data_list->toPlainText(), codes.join(QLatin1Char('\n')));
    EXPECT_EQ(messages.messages, QStringList{"No Image !"});
    EXPECT_TRUE(messages.errors.isEmpty());
    EXPECT_EQ(acquisitions, 13);
    EXPECT_EQ(pages().imageCount(), 0);
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(' ').toStdString();
    QStringList expectedFiles;
    for (const QString &code : codes)
        expectedFiles.append(code + QStringLiteral(".bmp"));
    EXPECT_EQ(filed(), expectedFiles);
    ASSERT_EQ(pageImages.size(), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(pageImages[i].size(), 54 + 740 * 480 * 3) << i;
        EXPECT_EQ(ReadFileBytes(dayFolder + QLatin1Char('/') + expectedFiles[i]), pageImages[i]) << i;
    }
}

// Continuous mode on SANE's test backend: its document feeder holds ten sheets, blank pages
// that carry no symbol.
struct SaneFeederRun : PassWindowFixture
{
    SaneTestConfig config;
    SaneFeederRun() { source = QStringLiteral("test:0"); }
};

TEST_F(SaneFeederRun, TenCyclesThenNoImageAndNothingFiled)
{
    window->scan_auto_feed->setChecked(true);
    window->cxButton1->click();
    // Ten sheets and the scan that finds the feeder empty; a run past that is stopped and fails.
    settle(11);

    EXPECT_EQ(acquisitions, 11);
    // Each blank sheet is decoded three times: its page image, the page as scanned, sharpened.
    EXPECT_EQ(runner->decodes, 30);
    EXPECT_EQ(messages.messages, QStringList{"No Image !"});
    EXPECT_TRUE(messages.errors.isEmpty());
    EXPECT_TRUE(window->dataList().isEmpty());
    EXPECT_TRUE(filed().isEmpty()) << filed().join(' ').toStdString();
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(' ').toStdString();
    EXPECT_TRUE(window->scanStatus->text().startsWith(QStringLiteral("Feeder empty (test:0)")))
        << window->scanStatus->text().toStdString();
}

} // namespace
