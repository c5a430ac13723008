// Read-ahead in the window's continuous mode: the next sheet is scanned while the one before is
// read. A sheet read ahead is out of the feeder: however the run stops while it is held or still
// arriving, it ends in the strip once; and what the operator and the files see is the same with
// read-ahead on and off. Every device the station makes passes a StartWatch, which counts the
// sheets started and can hold one at the gate, so that sheet is still arriving.
#include "base/WorkFolder.h"
#include "app/start_u.h"
#include "reading/SampleTicket.h"
#include "scan/ScanStation.h"
#include "support/CleanCard.h"
#include "support/FileBytes.h"
#include "support/SaneTestConfig.h"
#include "support/ScopedEnv.h"
#include "support/widgets/ReadAheadWindowFixture.h"
#include "station/RecoveryStore.h"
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
#include <tuple>

namespace
{

// Removes a file when the window hides.
struct HideWatch : QObject {
    QString file;
    bool seen = false;
    HideWatch(QWidget &window, QString removed) : file(std::move(removed))
    {
        window.installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide) {
            seen = true;
            QFile::remove(file);
        }
        return false;
    }
};

// The ways a run stops with a sheet read ahead, and that sheet's state at that moment.
enum class Stop { Unchecked, Clear, Error, Close, ClearWhileAPageDecodes };
enum class Ahead { Held, Arriving };

void PrintTo(Stop stop, std::ostream *out)
{
    static const char *const kStops[] = {"UncheckedDuringAPass", "Clear", "AnErrorThatEndsThePass",
                                         "Close", "ClearWhileAPageDecodes"};
    *out << kStops[int(stop)];
}

void PrintTo(Ahead ahead, std::ostream *out)
{
    *out << (ahead == Ahead::Held ? "Held" : "Arriving");
}

std::string StopName(const ::testing::TestParamInfo<std::tuple<Stop, Ahead>> &info)
{
    return ::testing::PrintToString(std::get<0>(info.param)) + "While" +
           ::testing::PrintToString(std::get<1>(info.param));
}

struct ReadAheadStops : ReadAheadWindow, ::testing::WithParamInterface<std::tuple<Stop, Ahead>> {
};

// Three sheets; the second is read ahead while the first is read, and the run stops then.
TEST_P(ReadAheadStops, LeaveTheSheetReadAheadInTheStripOnce)
{
    const Stop stop = std::get<0>(GetParam());
    const Ahead ahead = std::get<1>(GetParam());
    for (int i = 0; i < 3; ++i)
        feed(CleanCard({"A-" + QByteArray::number(i)}));
    const QString storeFolder = dir.filePath(QStringLiteral("held"));
    window->startRecoveryStore(storeFolder);
    if (ahead == Ahead::Arriving)
        watch.holdStart(2);

    // The state of the sheet read ahead when the run was stopped; an arriving one arrives soon
    // after.
    std::optional<Ahead> atStop;
    bool keptWhileHeld = false; // the recovery store had the held sheet, after the strip
    const auto stopping = [&] {
        atStop = station().holdsSheet()     ? std::optional(Ahead::Held)
                 : station().hasReadAhead() ? std::optional(Ahead::Arriving)
                                            : std::nullopt;
        if (atStop == Ahead::Held) {
            const RecoveryStore::Contents kept = RecoveryStore(storeFolder).load();
            keptWhileHeld =
                ReadFileBytes(storeFolder + QStringLiteral("/held.txt")).contains("\nahead ") &&
                int(kept.pages.size()) == pages().imageCount() + 1 &&
                kept.pages.back().convertToFormat(feeder[1].format()) == feeder[1];
        }
        if (ahead == Ahead::Arriving)
            QTimer::singleShot(200, window.get(), [this] { watch.open(); });
    };
    // Held: the first sheet's reading takes longer than the second sheet's scan.
    runner->beforeDecode = [&] {
        if (runner->decodes != 1)
            return;
        if (ahead == Ahead::Held)
            waitUntilHeld();
        if (stop == Stop::Unchecked) {
            stopping();
            window->scan_auto_feed->setChecked(false);
        } else if (stop == Stop::Close) {
            stopping();
            window->close();
        } else if (stop == Stop::ClearWhileAPageDecodes) {
            // The operator's click, while the window waits for the decode: held until the pass
            // has ended.
            runner->whileWaiting = [&] {
                stopping();
                QTest::mouseClick(window->cxButton2, Qt::LeftButton);
                runner->whileWaiting = nullptr;
            };
        }
    };
    if (stop == Stop::Clear)
        atPassEnd([&] {
            stopping();
            window->cxButton2->click();
        });
    // The first page image goes while the queue runs after it was written: a queued call looks
    // for it at each turn of the queue. Held: the scan thread is given time to bring the sheet,
    // whose arrival the next turn of the queue takes in.
    std::function<void()> removal = [&] {
        const QString pageImage = WorkFolderPath(QStringLiteral("zel_0.bmp"));
        if (QFile::exists(pageImage) && (ahead == Ahead::Arriving || station().holdsSheet())) {
            stopping();
            QFile::remove(pageImage);
            return;
        }
        if (QFile::exists(pageImage))
            QTest::qSleep(250);
        QMetaObject::invokeMethod(window.get(), removal, Qt::QueuedConnection);
    };
    if (stop == Stop::Error)
        QMetaObject::invokeMethod(window.get(), removal, Qt::QueuedConnection);

    // The settings are saved once, by the close that is granted: gone when the window hides,
    // they stay gone.
    HideWatch hidden(*window, settingsPath());

    window->scan_auto_feed->setChecked(true);
    window->cxButton1->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !station().hasReadAhead(); }, 10000));
    settle();

    EXPECT_EQ(atStop, ahead);
    EXPECT_EQ(keptWhileHeld, ahead == Ahead::Held);
    EXPECT_FALSE(station().hasReadAhead());
    EXPECT_EQ(watch.starts(), 2) << "a sheet after the one read ahead was taken";
    EXPECT_EQ(acquisitions, 2);
    ASSERT_EQ(inStrip(feeder[1]), 1);
    // A clear pressed while the first page decodes starts the list over at the press: that page's
    // code, filed after it, is the new run's.
    const QStringList readFirst = stop == Stop::Error || stop == Stop::Clear ? QStringList{} : QStringList{"A-0"};
    EXPECT_EQ(window->dataList(), readFirst);
    EXPECT_EQ(filed(), stop == Stop::Error ? QStringList{} : QStringList{"A-0.bmp"});
    EXPECT_EQ(runner->decodes, stop == Stop::Error ? 0 : 1);
    // The strip as the recovery store keeps it: the sheet moved in, no longer "ahead".
    const RecoveryStore::Contents kept = RecoveryStore(storeFolder).load();
    ASSERT_EQ(int(kept.pages.size()), pages().imageCount());
    EXPECT_EQ(kept.pages.back().convertToFormat(feeder[1].format()), feeder[1]);
    EXPECT_FALSE(ReadFileBytes(storeFolder + QStringLiteral("/held.txt")).contains("\nahead "));
    switch (stop) {
    case Stop::Close:
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(hidden.seen);
        EXPECT_FALSE(QFile::exists(settingsPath())) << "saved again after the close";
        EXPECT_EQ(pages().imageCount(), 1);
        break;
    case Stop::Clear:
    case Stop::ClearWhileAPageDecodes:
        EXPECT_EQ(pages().imageCount(), 1); // as a scan that arrives after clear
        break;
    case Stop::Unchecked:
    case Stop::Error:
        // The strip keeps its pages; the read button reads them, and the next sheet is the third.
        EXPECT_EQ(pages().imageCount(), stop == Stop::Error ? 2 : 1);
        if (stop == Stop::Error) {
            ASSERT_EQ(messages.errors.size(), 1);
            EXPECT_TRUE(messages.errors[0].contains(QStringLiteral("zel_0.bmp")));
            EXPECT_EQ(inStrip(feeder[0]), 1);
            messages.errors.clear();
        }
        runner->beforeDecode = nullptr;
        window->cxButton3->click();
        settle();
        EXPECT_EQ(watch.starts(), stop == Stop::Error ? 4 : 3);
        EXPECT_EQ(window->dataList(), (stop == Stop::Error ? QStringList{"A-0", "A-1", "A-2"}
                                                           : QStringList{"A-0", "A-1"}));
        EXPECT_EQ(runner->decodes, window->dataList().size());
        EXPECT_EQ(pages().imageCount(), stop == Stop::Error ? 0 : 1);
        if (stop == Stop::Unchecked) {
            EXPECT_EQ(inStrip(feeder[2]), 1);
        }
        break;
    }
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(EachWay, ReadAheadStops,
                         ::testing::Combine(::testing::Values(Stop::Unchecked, Stop::Clear,
                                                              Stop::Error, Stop::Close,
                                                              Stop::ClearWhileAPageDecodes),
                                            ::testing::Values(Ahead::Held, Ahead::Arriving)),
                         StopName);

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

    // Right after Start Scan: the second sheet is arriving, the pass not started yet.
    ASSERT_TRUE(station().hasReadAhead());
    ASSERT_EQ(pages().imageCount(), 2);
    const QImage first = pages().image(0);
    const QImage second = pages().image(1);
    pages().setSelectedImage(1);
    for (QAction *command :
         {window->RemovePage1, window->N1, window->N11, window->iff1, window->N901})
        command->trigger();
    window->cxButton3->click();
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
        window->cxButton3->click();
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
    QTest::qWait(2000);
    EXPECT_EQ(pages().imageCount(), 0);
    EXPECT_EQ(watch.starts(), 11);
    EXPECT_FALSE(station().hasReadAhead());
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('|').toStdString();
}

} // namespace
