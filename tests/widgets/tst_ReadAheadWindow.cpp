// Read-ahead in the window's continuous mode: the next sheet is scanned while the one before is
// read. A close waits for a sheet read ahead and saves the settings once; what the operator and
// the files see is the same with read-ahead on and off. Every device the station makes passes a
// StartWatch, which counts the sheets started and can hold one at the gate, so that sheet is
// still arriving.
#include "app/start_u.h"
#include "reading/SampleTicket.h"
#include "scan/ScanStation.h"
#include "strip/StripPages.h"
#include "support/WaitForState.h"
#include "support/CleanCard.h"
#include "support/FileBytes.h"
#include "support/SaneTestConfig.h"
#include "support/ScopedEnv.h"
#include "support/widgets/ReadAheadWindowFixture.h"
#include "view/ThumbnailStrip.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <utility>

namespace
{

// Removes a file when the window hides, and notes how many pages the strip had then.
struct HideWatch : QObject {
    QString file;
    const StripPages &pages;
    bool seen = false;
    int pagesAtHide = -1;
    HideWatch(QWidget &window, QString removed, const StripPages &strip)
        : file(std::move(removed)), pages(strip)
    {
        window.installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide) {
            seen = true;
            pagesAtHide = pages.imageCount();
            QFile::remove(file);
        }
        return false;
    }
};

// What is read ahead when the window is closed.
struct AheadCase {
    const char *name;
    int sheets;    // in the feeder
    int heldStart; // the start held at the gate (the first sheet is start 1); 0: none
    int held;      // sheets held at the close (a feeder found empty among them)
    bool arriving; // and one still arriving, let come 200 ms after the close
    int pages;     // of the sheets read ahead, those that bring a page: the feeder's next ones
};

void PrintTo(const AheadCase &ahead, std::ostream *out)
{
    *out << ahead.name;
}

struct ACloseWithSheetsReadAhead : ReadAheadWindow, ::testing::WithParamInterface<AheadCase> {
};

// The first sheet is read while the next ones are read ahead, and the operator closes the window
// then. The window stays until every sheet read ahead is in the strip, in order. What the close
// does to the run, the strip and the recovery store, and each other way a run stops with sheets
// read ahead: tst_StationController, ReadAheadStops.
TEST_P(ACloseWithSheetsReadAhead, HidesTheWindowOnceTheSheetsAreInAndSavesTheSettingsOnce)
{
    const AheadCase &ahead = GetParam();
    for (int i = 0; i < ahead.sheets; ++i)
        feed(CleanCard({"A-" + QByteArray::number(i)}));
    if (ahead.heldStart > 0)
        watch.holdStart(ahead.heldStart);
    std::optional<std::pair<int, int>> atClose; // held, and arriving
    bool heldOpen = false; // the window stayed while the sheets were on their way
    runner->beforeDecode = [&] {
        if (runner->decodes != 1)
            return;
        // Nothing arrives but at the gate: what is read ahead stays so until the close.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return station().sheetsHeld() == ahead.held &&
                       station().sheetsReadAhead() == ahead.held + (ahead.arriving ? 1 : 0);
            },
            10000));
        atClose = std::pair(station().sheetsHeld(), station().sheetsReadAhead() - station().sheetsHeld());
        // The sheet on its way arrives once the close is under way.
        if (ahead.arriving)
            QTimer::singleShot(0, window.get(), [this] { watch.open(); });
        window->close();
        heldOpen = window->isVisible() && !window->settingsStore().savedSinceRestore();
    };
    // The settings are saved once, by the close that is granted: gone when the window hides,
    // they stay gone.
    HideWatch hidden(*window, settingsPath(), pages());

    window->scan_auto_feed->setChecked(true);
    window->cxButton1->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !station().hasReadAhead(); }, 10000));
    settle();

    EXPECT_EQ(atClose, std::optional(std::pair(ahead.held, ahead.arriving ? 1 : 0)));
    EXPECT_TRUE(heldOpen);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(hidden.seen);
    EXPECT_EQ(hidden.pagesAtHide, ahead.pages);
    EXPECT_FALSE(QFile::exists(settingsPath())) << "saved again after the close";
    ASSERT_EQ(pages().imageCount(), ahead.pages);
    for (int i = 0; i < ahead.pages; ++i)
        EXPECT_EQ(pages().image(i).convertToFormat(feeder[1 + i].format()), feeder[1 + i]) << i;
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(ReadAhead, ACloseWithSheetsReadAhead,
                         ::testing::Values(
                             // One held, and the feeder found empty behind it.
                             AheadCase{"Held", 2, 0, 2, false, 1}, AheadCase{"Arriving", 3, 2, 0, true, 1},
                             AheadCase{"TwoHeld", 4, 0, 2, false, 2}, AheadCase{"HeldAndArriving", 4, 3, 1, true, 2}),
                         [](const auto &info) { return std::string(info.param.name); });

// Every file under a folder by its path there, with its bytes.
QMap<QString, QByteArray> Tree(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path.mid(folder.size() + 1), ReadFileBytes(path));
    }
    return files;
}

TEST_F(ReadAheadWindow, TwelveTicketsGiveTheSameFilesListsAndMessagesWithReadAheadOnAndOff)
{
    QStringList codes;
    for (const SampleTicket::Design &design : SampleTicket::Set()) {
        feed(SampleTicket::draw(design));
        codes.append(QString::fromLatin1(design.code));
    }
    struct Run {
        QMap<QString, QByteArray> files; // the export folder: day folder, exported list, ...
        QStringList dataList;
        QString dataListShown; // the data_list control
        QStringList messages;
        int readAhead = 0;
    };
    const auto run = [&] {
        acquisitions = 0;
        messages.messages.clear();
        window->scan_auto_feed->setChecked(true);
        window->cxButton1->click();
        settle();
        window->cxButton4->click();
        return Run{Tree(exportFolder), window->dataList(), window->data_list->toPlainText(),
                   messages.messages, station().pagesReadAhead()};
    };
    const Run on = run();
    {
        const ScopedEnv off("QUORVEL_READ_AHEAD", "0");
        openWindow(QStringLiteral("export-off"));
    }
    const Run off = run();

    EXPECT_EQ(on.dataList, codes);
    EXPECT_EQ(off.dataList, codes);
    EXPECT_EQ(on.dataListShown, codes.join(QLatin1Char('\n')));
    EXPECT_EQ(off.dataListShown, on.dataListShown);
    EXPECT_EQ(on.messages, QStringList{"No Image !"});
    EXPECT_EQ(off.messages, on.messages);
    EXPECT_TRUE(on.files.contains(QStringLiteral("zel_12122026.txt")));
    EXPECT_EQ(on.files.size(), 13) << on.files.keys().join(' ').toStdString();
    EXPECT_EQ(off.files.keys(), on.files.keys());
    EXPECT_TRUE(off.files == on.files) << "a file's bytes differ";
    EXPECT_GE(on.readAhead, 11);
    EXPECT_EQ(off.readAhead, 0);
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('|').toStdString();
}

TEST_F(ReadAheadWindow, WhileASheetIsReadAheadTheReadButtonAndThePageCommandsChangeNothing)
{
    for (int i = 0; i < 2; ++i)
        feed(CleanCard({"B-" + QByteArray::number(i)}));
    pages().appendImage(CleanCard({"B-X"}));
    watch.holdStart(2);
    window->scan_auto_feed->setChecked(true);
    window->cxButton1->click();
    ASSERT_TRUE(WaitForState(window->station(), SheetSettled));

    // Right after Start Scan's sheet: the second sheet is arriving, the pass not started yet.
    ASSERT_TRUE(station().hasReadAhead());
    ASSERT_EQ(pages().imageCount(), 2);
    const QImage first = pages().image(0);
    const QImage second = pages().image(1);
    pages().setSelectedImage(1);
    for (QAction *command :
         {window->RemovePage1, window->N1, window->N11, window->iff1, window->N901})
        command->trigger();
    readStrip();
    EXPECT_EQ(runner->decodes, 0);
    ASSERT_EQ(pages().imageCount(), 2);
    EXPECT_EQ(pages().image(0), first);
    EXPECT_EQ(pages().image(1), second);

    // Held while the pass reads; when the pass has ended it waits for the next Start Scan.
    runner->beforeDecode = [&] {
        if (runner->decodes == 1) {
            watch.open();
            waitUntilHeld();
        }
    };
    QString shown;
    atPassEnd([&] {
        shown = window->scanStatus->text();
        readStrip();
        EXPECT_TRUE(messages.messages.isEmpty()) << "a pass ran over the empty strip";
        EXPECT_TRUE(station().holdsSheet());
    });
    settle();

    EXPECT_TRUE(shown.startsWith(QStringLiteral("Next sheet held"))) << shown.toStdString();
    EXPECT_EQ(window->dataList(), (QStringList{"B-X", "B-0", "B-1"}));
    EXPECT_EQ(runner->decodes, 3);
    EXPECT_EQ(messages.messages, QStringList{"No Image !"});
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('|').toStdString();
}

// SANE's test backend with its feeder of ten blank sheets, through the station's own device.
struct SaneReadAhead : ReadAheadWindow {
    SaneTestConfig config;
    SaneReadAhead() { source = QStringLiteral("test:0"); }
};

TEST_F(SaneReadAhead, TenSheetsAndTheEmptyEleventhAreStartedOnceEach)
{
    window->scan_auto_feed->setChecked(true);
    window->cxButton1->click();
    settle(11);

    EXPECT_EQ(watch.starts(), 11);
    EXPECT_EQ(acquisitions, 11);
    EXPECT_GE(station().pagesReadAhead(), 9);
    EXPECT_EQ(messages.messages, QStringList{"No Image !"});
    // The empty feeder, found by the read-ahead, reported when the next Start Scan took it over.
    EXPECT_TRUE(window->scanStatus->text().startsWith(QStringLiteral("Feeder empty (test:0)")))
        << window->scanStatus->text().toStdString();
    // Settled: nothing is arriving, read ahead or queued, so no further sheet can come.
    ASSERT_TRUE(window->station().isSettled());
    EXPECT_EQ(pages().imageCount(), 0);
    EXPECT_EQ(watch.starts(), 11);
    EXPECT_FALSE(station().hasReadAhead());
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('|').toStdString();
}

} // namespace
