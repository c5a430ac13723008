// The operator's session without a window: continuous mode over a folder source that the test
// fills (or SANE's test backend), the real reading pass on real files, and what a clear, a close,
// an error or the continuous-mode box does to a run, with read-ahead on and off. Every device the
// station makes passes a StartWatch, which counts the sheets started and can hold one at the
// gate, so that sheet is still arriving.
#include "base/QuorvelError.h"
#include "base/WorkFolder.h"
#include "imaging/BmpWriter.h"
#include "imaging/PageNormalizer.h"
#include "reading/DecodeProtocol.h"
#include "reading/ProcessDecodeRunner.h"
#include "scan/ScanStation.h"
#include "station/RecoveryStore.h"
#include "strip/StripPages.h"
#include "support/CleanCard.h"
#include "support/FileBytes.h"
#include "support/QtPrinters.h"
#include "support/SaneTestConfig.h"
#include "support/ScopedEnv.h"
#include "support/StandInHelper.h"
#include "support/StationFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QTimer>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <numeric>
#include <optional>
#include <ostream>
#include <tuple>

namespace
{

using ReadAhead = ScanStation::ReadAhead;

struct Way {
    const char *name;
    ReadAhead readAhead;
};

void PrintTo(const Way &way, std::ostream *out)
{
    *out << way.name;
}

// The fixture with read-ahead on or off, as the case says.
struct EitherWay : StationFixture, ::testing::WithParamInterface<Way> {
    EitherWay() { readAhead = GetParam().readAhead; }
};

TEST_P(EitherWay, OneStartScanFilesTheFeederSheetBySheetUntilNoImage)
{
    for (int i = 0; i < 4; ++i)
        feed(CleanCard({"SHEET-" + QByteArray::number(i)}));
    controller->setContinuousMode(true);
    startScan();
    settle();

    EXPECT_EQ(controller->codes(), (QStringList{"SHEET-0", "SHEET-1", "SHEET-2", "SHEET-3"}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ReadFileBytes(dayFolder + QStringLiteral("/SHEET-%1.bmp").arg(i)),
                  BmpWriter::Encode(NormalizePage(feeder[i])))
            << i;
    EXPECT_EQ(filed().size(), 4);
    // Four cycles, and a fifth whose scan found the feeder empty and whose pass found no image.
    EXPECT_EQ(acquisitions, 5);
    EXPECT_EQ(runner->decodes, 4);
    EXPECT_EQ(messages.messages, QStringList{"No Image !"});
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('|').toStdString();
    EXPECT_EQ(pages().imageCount(), 0);
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(' ').toStdString();
    // The feeder ran dry: the run ended without a stop, so nothing was released into the strip.
    EXPECT_FALSE(controller->run().isStopped());
    EXPECT_FALSE(station().hasReadAhead());
    EXPECT_TRUE(controller->readStatusText().startsWith(QStringLiteral("Scanned 4 · Filed 4 ")))
        << controller->readStatusText().toStdString();
}

// Five sheets; the operator closes while the second one decodes. With read-ahead the third and
// fourth sheets are out of the feeder by then: the close puts them into the strip (where the
// recovery store keeps them) instead of dropping them, and only then goes through.
TEST_P(EitherWay, ACloseRequestDuringAPassEndsTheRunWhenThePassHasEnded)
{
    for (int i = 0; i < 5; ++i)
        feed(CleanCard({"RUN-" + QByteArray::number(i)}));
    std::optional<StationController::CloseAnswer> answer;
    int grantedMeanwhile = -1;
    runner->beforeDecode = [&] {
        if (runner->decodes != 2)
            return;
        runner->whileWaiting = [&] {
            if (GetParam().readAhead == ReadAhead::On) {
                ASSERT_TRUE(QTest::qWaitFor([this] { return station().sheetsHeld() == ScanStation::kReadAheadSheets; }, 10000));
            }
            answer = close();
            grantedMeanwhile = closesGranted;
            // The operator's presses meanwhile change nothing.
            startScan();
            read();
            runner->whileWaiting = nullptr;
        };
    };
    std::optional<bool> passRunningAtClose;
    int pagesAtClose = -1;
    whenClosed = [&] {
        passRunningAtClose = controller->isReading();
        pagesAtClose = pages().imageCount();
    };
    controller->setContinuousMode(true);
    startScan();
    settle();

    EXPECT_EQ(answer, StationController::CloseAnswer::Wait);
    EXPECT_EQ(grantedMeanwhile, 0);
    EXPECT_EQ(closesGranted, 1);
    EXPECT_EQ(passRunningAtClose, std::optional<bool>(false));
    EXPECT_TRUE(controller->run().isStopped());
    // The pass that was running read its page to the end; no third cycle began.
    EXPECT_EQ(runner->decodes, 2);
    EXPECT_EQ(controller->codes(), (QStringList{"RUN-0", "RUN-1"}));
    EXPECT_EQ(filed(), (QStringList{"RUN-0.bmp", "RUN-1.bmp"}));
    EXPECT_FALSE(station().hasReadAhead());
    const int readAheadSheets = GetParam().readAhead == ReadAhead::On ? ScanStation::kReadAheadSheets : 0;
    EXPECT_EQ(acquisitions, 2 + readAheadSheets);
    EXPECT_EQ(pagesAtClose, readAheadSheets);
    ASSERT_EQ(pages().imageCount(), readAheadSheets);
    for (int i = 0; i < readAheadSheets; ++i)
        EXPECT_EQ(pages().image(i).convertToFormat(feeder[2 + i].format()), feeder[2 + i]) << i;
    EXPECT_TRUE(controller->readStatusText().startsWith(
        QStringLiteral("Scanned %1 ").arg(2 + readAheadSheets)))
        << controller->readStatusText().toStdString();
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join('|').toStdString();
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Station, EitherWay,
                         ::testing::Values(Way{"ReadAheadOff", ReadAhead::Off},
                                           Way{"ReadAheadOn", ReadAhead::On}),
                         [](const auto &info) { return std::string(info.param.name); });

// A clear while a page decodes, with two sheets read ahead by then (and a close after it, or
// none): the strip is emptied when the pass has ended, and only then do the sheets read ahead go
// in, so they are the strip's only pages and not emptied with it. The close waits for both.
class ClearWithReadAhead : public StationFixture, public ::testing::WithParamInterface<bool>
{
};

TEST_P(ClearWithReadAhead, EmptiesTheStripBeforeTheSheetsReadAheadGoIn)
{
    const bool closeToo = GetParam();
    for (int i = 0; i < 5; ++i)
        feed(CleanCard({"CLR-" + QByteArray::number(i)}));
    std::optional<StationState> stateAfter;
    int pagesAtClose = -1;
    whenClosed = [&] { pagesAtClose = pages().imageCount(); };
    runner->whileWaiting = [&] {
        runner->whileWaiting = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([this] { return station().sheetsHeld() == ScanStation::kReadAheadSheets; }, 10000));
        controller->clear();
        if (closeToo) {
            EXPECT_EQ(close(), StationController::CloseAnswer::Wait);
        }
        stateAfter = controller->state();
    };
    controller->setContinuousMode(true);
    startScan();
    settle();

    EXPECT_EQ(stateAfter, closeToo ? StationState::ReadingThenClearAndClose : StationState::ReadingThenClear);
    // The page being read was filed into the new list; no further cycle began.
    EXPECT_EQ(controller->codes(), QStringList{"CLR-0"});
    EXPECT_EQ(acquisitions, 1 + ScanStation::kReadAheadSheets);
    ASSERT_EQ(pages().imageCount(), ScanStation::kReadAheadSheets);
    for (int i = 0; i < ScanStation::kReadAheadSheets; ++i)
        EXPECT_EQ(pages().image(i).convertToFormat(feeder[1 + i].format()), feeder[1 + i]) << i;
    EXPECT_FALSE(station().hasReadAhead());
    EXPECT_EQ(closesGranted, closeToo ? 1 : 0);
    if (closeToo)
        EXPECT_EQ(pagesAtClose, ScanStation::kReadAheadSheets);
    else
        EXPECT_EQ(controller->state(), StationState::Idle);
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Station, ClearWithReadAhead, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "ThenAClose" : "Alone"; });

// Clear's steps run at the press: the list and the counters start over and the run ends. The
// pass reads its pages to the end, and what it files from then on is the new run's: listed,
// counted as scanned and filed, so no code of the day folder is missing from every list.
TEST_F(StationFixture, AClearWhileAPageDecodesStartsTheListOverAndThePassListsWhatItReadsAfter)
{
    feed(CleanCard({"NEXT"}));
    pages().appendImage(CleanCard({"WAIT-1"}));
    controller->setContinuousMode(true);
    bool waited = false;
    bool clearDeferred = false;
    runner->whileWaiting = [&] {
        waited = controller->decodeRunner().isWaiting();
        // Start Scan and the read button are refused while the pass runs.
        startScan();
        read();
        // The operator ends the run: clear waits for the page being read, and continuous mode
        // stops at once.
        controller->clear();
        clearDeferred = controller->state() == StationState::ReadingThenClear && controller->run().isStopped();
        controller->setContinuousMode(false);
        runner->whileWaiting = nullptr;
    };
    read();

    EXPECT_TRUE(waited);
    EXPECT_TRUE(clearDeferred);
    // The page being read was read to the end, and filed.
    EXPECT_EQ(filed(), QStringList{"WAIT-1.bmp"});
    const QStringList &status = controller->statusHistory();
    EXPECT_TRUE(status.contains(QString::fromLatin1(StationController::kClearDeferredMessage)))
        << status.join('|').toStdString();
    settle();
    // Then the end of the clear: the strip is empty, the list holds the page read after the
    // press, and neither the press of Start Scan nor a second pass nor the next cycle scanned a
    // sheet.
    EXPECT_EQ(controller->state(), StationState::Idle);
    EXPECT_EQ(controller->codes(), QStringList{"WAIT-1"});
    EXPECT_EQ(controller->exportedCount(), 0);
    EXPECT_EQ(pages().imageCount(), 0);
    EXPECT_TRUE(controller->readStatusText().startsWith(QStringLiteral("Scanned 1 · Filed 1 ")))
        << controller->readStatusText().toStdString();
    EXPECT_EQ(acquisitions, 0);
    EXPECT_EQ(runner->decodes, 1);
    EXPECT_TRUE(startScanEnabled);
    EXPECT_FALSE(clearEnabled);
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join('|').toStdString();
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('|').toStdString();
}

// The ways a run stops with sheets read ahead, and what is read ahead at that moment.
enum class Stop { Unchecked, Clear, Error, Close, ClearWhileAPageDecodes };

struct AheadCase {
    const char *name;
    int sheets;    // in the feeder
    int heldStart; // the start held at the gate (the first sheet is start 1); 0: none
    int held;      // sheets held when the run stops (a feeder found empty among them)
    bool arriving; // and one still arriving, let come 200 ms after the stop
    int pages;     // of the sheets read ahead, those that bring a page: the feeder's next ones
    int starts;    // sheets started by then, the one at the gate among them
};

const AheadCase kAheads[] = {
    // One held, and the feeder found empty behind it.
    {"Held", 2, 0, 2, false, 1, 3},
    {"Arriving", 3, 2, 0, true, 1, 2},
    {"TwoHeld", 4, 0, 2, false, 2, 3},
    {"HeldAndArriving", 4, 3, 1, true, 2, 3},
};

void PrintTo(Stop stop, std::ostream *out)
{
    static const char *const kStops[] = {"UncheckedDuringAPass", "Clear", "AnErrorThatEndsThePass",
                                         "Close", "ClearWhileAPageDecodes"};
    *out << kStops[int(stop)];
}

void PrintTo(const AheadCase &ahead, std::ostream *out)
{
    *out << ahead.name;
}

std::string StopName(const ::testing::TestParamInfo<std::tuple<Stop, AheadCase>> &info)
{
    return ::testing::PrintToString(std::get<0>(info.param)) + "While" +
           ::testing::PrintToString(std::get<1>(info.param));
}

struct ReadAheadStops : StationFixture, ::testing::WithParamInterface<std::tuple<Stop, AheadCase>> {
    // The sheets of the feeder that the strip's pages are, in strip order (-1: none of them).
    std::vector<int> stripSheets()
    {
        std::vector<int> sheets;
        for (int i = 0; i < pages().imageCount(); ++i) {
            int found = -1;
            for (int sheet = 0; sheet < feeder.size(); ++sheet) {
                if (pages().image(i).convertToFormat(feeder[sheet].format()) == feeder[sheet])
                    found = sheet;
            }
            sheets.push_back(found);
        }
        return sheets;
    }
    // The sheets of the feeder filed in the day folder, by their codes A-<sheet>.
    std::vector<int> filedSheets() const
    {
        std::vector<int> sheets;
        for (const QString &file : filed())
            sheets.push_back(file.mid(2, file.size() - 6).toInt());
        return sheets;
    }
};

// The sheets of the feeder are cards, ...; the first is read while the next ones are
// read ahead, and the run stops then. Every sheet that left the feeder ends up once, in the day
// folder or in the strip (where the recovery store keeps it), and the strip has them in order.
TEST_P(ReadAheadStops, LeaveTheSheetsReadAheadInTheStripOnceEachInOrder)
{
    const Stop stop = std::get<0>(GetParam());
    const AheadCase &ahead = std::get<1>(GetParam());
    for (int i = 0; i < ahead.sheets; ++i)
        feed(CleanCard({"A-" + QByteArray::number(i)}));
    const QString storeFolder = dir.filePath(QStringLiteral("held"));
    controller->startRecoveryStore(storeFolder);
    if (ahead.heldStart > 0)
        watch.holdStart(ahead.heldStart);
    // Nothing arrives but at the gate: what is read ahead stays until the run stops.
    const auto atRest = [&] {
        return station().sheetsHeld() == ahead.held && station().sheetsReadAhead() == ahead.held + (ahead.arriving ? 1 : 0);
    };

    // What was read ahead when the run was stopped; one arriving arrives soon after.
    std::optional<std::pair<int, int>> atStop; // held, and arriving
    bool keptWhileHeld = false; // the recovery store had the sheets held, after the strip, in order
    const auto stopping = [&] {
        atStop = std::pair(station().sheetsHeld(), station().sheetsReadAhead() - station().sheetsHeld());
        const int heldPages = ahead.pages - (ahead.arriving ? 1 : 0);
        const RecoveryStore::Contents kept = RecoveryStore(storeFolder).load();
        keptWhileHeld = ReadFileBytes(storeFolder + QStringLiteral("/held.txt")).count("\nahead ") == heldPages &&
                        int(kept.pages.size()) == pages().imageCount() + heldPages;
        for (int i = 0; keptWhileHeld && i < heldPages; ++i)
            keptWhileHeld = kept.pages[size_t(pages().imageCount() + i)].convertToFormat(feeder[1 + i].format()) ==
                            feeder[1 + i];
        // The sheet on its way arrives once the stop has been given (from the main loop, after
        // the handler that stops).
        if (ahead.arriving)
            QTimer::singleShot(0, controller.get(), [this] { watch.open(); });
    };
    // The first sheet's reading takes longer than the next sheets' scans.
    runner->beforeDecode = [&] {
        if (runner->decodes != 1)
            return;
        ASSERT_TRUE(QTest::qWaitFor(atRest, 10000));
        if (stop == Stop::Unchecked) {
            stopping();
            controller->setContinuousMode(false);
        } else if (stop == Stop::Close) {
            stopping();
            EXPECT_EQ(close(), StationController::CloseAnswer::Wait);
        } else if (stop == Stop::ClearWhileAPageDecodes) {
            // While the pass waits for the decode: held until the pass has ended.
            runner->whileWaiting = [&] {
                stopping();
                controller->clear();
                runner->whileWaiting = nullptr;
            };
        }
    };
    // The first page's hand-over to the decoder fails (a fault of the runner's own), which ends
    // the pass as a page image that can't be loaded would.
    if (stop == Stop::Error)
        runner->refuseStart = [&] {
            if (runner->decodes != 1)
                return;
            ASSERT_TRUE(QTest::qWaitFor(atRest, 10000));
            stopping();
            throw QuorvelError(QStringLiteral("The page image zel_0.bmp could not be handed to the decoder"));
        };
    if (stop == Stop::Clear)
        atPassEnd([&] {
            stopping();
            controller->clear();
        });

    controller->setContinuousMode(true);
    startScan();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !station().hasReadAhead(); }, 10000));
    settle();

    EXPECT_EQ(atStop, std::optional(std::pair(ahead.held, ahead.arriving ? 1 : 0)));
    EXPECT_TRUE(keptWhileHeld);
    EXPECT_FALSE(station().hasReadAhead());
    EXPECT_EQ(watch.starts(), ahead.starts) << "a sheet after those read ahead was taken";
    EXPECT_EQ(acquisitions, ahead.starts) << "each sheet started is said once";
    // Every sheet out of the feeder once: the first in the day folder (or, after an error that
    // ended its pass, still in the strip), the ones read ahead after it in the strip, in order.
    std::vector<int> readAhead(size_t(ahead.pages));
    std::iota(readAhead.begin(), readAhead.end(), 1);
    std::vector<int> inTheStrip = readAhead;
    if (stop == Stop::Error)
        inTheStrip.insert(inTheStrip.begin(), 0);
    EXPECT_EQ(stripSheets(), inTheStrip);
    EXPECT_EQ(filedSheets(), stop == Stop::Error ? std::vector<int>{} : std::vector<int>{0});
    // A clear pressed while the first page decodes starts the list over at the press: that page's
    // code, filed after it, is the new run's. One at the pass's end finds it listed, and keeps it.
    const QStringList readFirst =
        stop == Stop::Error || stop == Stop::Clear ? QStringList{} : QStringList{"A-0"};
    EXPECT_EQ(controller->codes(), readFirst);
    EXPECT_EQ(runner->decodes, 1);
    EXPECT_EQ(closesGranted, stop == Stop::Close ? 1 : 0);
    // The strip as the recovery store keeps it: the sheets moved in, none "ahead" any more.
    const RecoveryStore::Contents kept = RecoveryStore(storeFolder).load();
    ASSERT_EQ(int(kept.pages.size()), pages().imageCount());
    for (int i = 0; i < pages().imageCount(); ++i)
        EXPECT_EQ(kept.pages[size_t(i)].convertToFormat(pages().image(i).format()), pages().image(i)) << i;
    EXPECT_FALSE(ReadFileBytes(storeFolder + QStringLiteral("/held.txt")).contains("\nahead "));
    // What the next presses bring: the sheet after those read ahead, when the feeder has one.
    const bool sheetLeft = ahead.sheets > 1 + ahead.pages;
    switch (stop) {
    case Stop::Close:
        break;
    case Stop::Clear:
    case Stop::ClearWhileAPageDecodes:
        // As scans that arrive after clear: the only pages. Counted with them, after a clear
        // pressed while the first page decoded, is that page, read and filed in the new run.
        EXPECT_TRUE(controller->readStatusText().startsWith(
            stop == Stop::Clear ? QStringLiteral("Scanned %1 · Filed 0 ").arg(ahead.pages)
                                : QStringLiteral("Scanned %1 · Filed 1 ").arg(ahead.pages + 1)))
            << controller->readStatusText().toStdString();
        // The device starts over, as a refilled feeder: the next Start Scan brings the first
        // sheet again.
        controller->setContinuousMode(false);
        startScan();
        EXPECT_EQ(watch.starts(), ahead.starts + 1);
        inTheStrip.push_back(0);
        EXPECT_EQ(stripSheets(), inTheStrip);
        break;
    case Stop::Unchecked:
    case Stop::Error: {
        // The strip keeps its pages; the read button reads them, and the next sheet comes.
        if (stop == Stop::Error) {
            ASSERT_EQ(messages.errors.size(), 1);
            EXPECT_TRUE(messages.errors[0].contains(QStringLiteral("zel_0.bmp")));
            messages.errors.clear();
        }
        runner->beforeDecode = nullptr;
        runner->refuseStart = nullptr;
        read();
        settle();
        // Unchecked: one scan after the pass; with the box still ticked the run goes on to the
        // feeder's end.
        const int read = stop == Stop::Error ? ahead.sheets : 1 + ahead.pages;
        QStringList codes;
        for (int i = 0; i < read; ++i)
            codes.append(QStringLiteral("A-%1").arg(i));
        EXPECT_EQ(controller->codes(), codes);
        // The failed hand-over of the first page counts as a decode asked for.
        EXPECT_EQ(runner->decodes, codes.size() + (stop == Stop::Error ? 1 : 0));
        // Once more than the feeder holds, unless the read-ahead found it empty already.
        EXPECT_EQ(watch.starts(), stop == Stop::Error ? std::max(ahead.sheets, ahead.starts) + 1 : ahead.starts + 1);
        EXPECT_EQ(stripSheets(), stop == Stop::Unchecked && sheetLeft ? std::vector<int>{1 + ahead.pages}
                                                                      : std::vector<int>{});
        break;
    }
    }
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(EachWay, ReadAheadStops,
                         ::testing::Combine(::testing::Values(Stop::Unchecked, Stop::Clear,
                                                              Stop::Error, Stop::Close,
                                                              Stop::ClearWhileAPageDecodes),
                                            ::testing::ValuesIn(kAheads)),
                         StopName);

// SANE's test backend, whose device has a flatbed beside its feeder.
struct SaneStation : StationFixture {
    SaneTestConfig config;
    SaneStation() { source = QStringLiteral("test:0"); }
};

TEST_F(SaneStation, ContinuousModeOnAFlatbedGivesOneCycleAndStopsWithAStatus)
{
    controller->setContinuousMode(true);
    controller->setShowDialog(true);
    int dialogs = 0;
    bool cancel = false;
    station().setOptionsEditor(
        [&](const ScanSource &, const ScanOptionSnapshot &, ScanStation::OptionsAnswer answer) {
            ++dialogs;
            if (cancel)
                answer(std::nullopt);
            else
                answer(ScanOptionValues{{QStringLiteral("source"), QStringLiteral("Flatbed")}});
            return std::function<void()>();
        });
    startScan();
    ASSERT_EQ(pages().imageCount(), 1);
    EXPECT_EQ(dialogs, 1);
    const QStringList status = controller->statusHistory();
    ASSERT_FALSE(status.isEmpty());
    EXPECT_TRUE(status.last().startsWith("Continuous scan stops after this sheet"))
        << status.last().toStdString();
    // The queued pass reads the sheet and ends by starting the next scan: the run stops there,
    // with no scan; the status history gains only what the pass said of the blank page.
    cancel = true;
    settle();
    EXPECT_EQ(pages().imageCount(), 0);
    EXPECT_EQ(runner->decodes, 3); // the blank page image, the page as scanned, then sharpened
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(startScanEnabled);
    EXPECT_EQ(controller->statusHistory(),
              status + QStringList{QStringLiteral("No code found: page kept in review (%1)")
                                       .arg(exportFolder + QStringLiteral("/review/12122026/153000_1_unread.png"))});
    // The operator's next Start Scan scans again.
    startScan();
    EXPECT_EQ(dialogs, 2);
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('|').toStdString();
}


// ---------------------------------------------------------------------------------------------
// Nothing lost, whatever the operator presses.

QStringList reviewFiles(const QString &exportFolder)
{
    QStringList names = QDir(exportFolder + QStringLiteral("/review/12122026")).entryList(QDir::Files);
    // The folder's record of what it keeps is not one of the kept files.
    names.removeAll(QStringLiteral("review.tsv"));
    names.sort();
    return names;
}

QByteArray reviewBytes(const QString &exportFolder, const QString &name)
{
    return ReadFileBytes(exportFolder + QStringLiteral("/review/12122026/") + name);
}

// Reads the given codes, each on a page of its own, with one press of the read button.
void readCodes(StationFixture &fixture, const QStringList &codes)
{
    for (const QString &code : codes)
        fixture.pages().appendImage(CleanCard({code.toUtf8()}));
    fixture.read();
    fixture.settle();
}

struct ClearCase {
    const char *name;
    QStringList read;         // read before the clear
    bool exportAfterRead;     // the list exported before the clear
    QStringList readAfter;    // read after the export
    int pagesLeft;            // pages in the strip that no pass read
    QByteArray keptCodes;     // what <hhmmss>_<seq>_cleared.txt holds; empty: no such file
};

void PrintTo(const ClearCase &c, std::ostream *out)
{
    *out << c.name;
}

class ClearKeeps : public StationFixture, public ::testing::WithParamInterface<ClearCase>
{
};

// Clear empties the list and the strip as ever; what no export took and no pass read goes to the
// review folder first, so only the operator's own choice ever loses a ticket.
TEST_P(ClearKeeps, WhatNoExportTookAndNoPassRead)
{
    const ClearCase &c = GetParam();
    readCodes(*this, c.read);
    if (c.exportAfterRead)
        controller->exportList();
    if (!c.readAfter.isEmpty())
        readCodes(*this, c.readAfter);
    QList<QImage> left;
    for (int i = 0; i < c.pagesLeft; ++i) {
        left.append(CleanCard({"LEFT-" + QByteArray::number(i)}));
        pages().appendImage(left.last());
    }
    controller->clear();
    settle();

    EXPECT_TRUE(controller->codes().isEmpty());
    EXPECT_EQ(pages().imageCount(), 0);
    QStringList expected;
    int seq = 0;
    if (!c.keptCodes.isEmpty())
        expected.append(QStringLiteral("153000_%1_cleared.txt").arg(++seq));
    for (int i = 0; i < c.pagesLeft; ++i)
        expected.append(QStringLiteral("153000_%1_cleared.png").arg(++seq));
    expected.sort();
    ASSERT_EQ(reviewFiles(exportFolder), expected);
    if (!c.keptCodes.isEmpty()) {
        EXPECT_EQ(reviewBytes(exportFolder, QStringLiteral("153000_1_cleared.txt")), c.keptCodes);
    }
    for (int i = 0; i < c.pagesLeft; ++i) {
        const QImage kept(exportFolder + QStringLiteral("/review/12122026/153000_%1_cleared.png")
                                             .arg(i + 1 + (c.keptCodes.isEmpty() ? 0 : 1)));
        EXPECT_EQ(kept.convertToFormat(left[i].format()), left[i]) << i;
    }
}

const ClearCase kClearCases[] = {
    {"TwoCodesNotExported", {"A-1", "A-2"}, false, {}, 0, "A-1\r\nA-2\r\n"},
    {"OnlyTheCodesAfterTheExport", {"A-1", "A-2"}, true, {"A-3"}, 0, "A-3\r\n"},
    {"EverythingExported", {"A-1"}, true, {}, 0, ""},
    {"PagesNotRead", {}, false, {}, 2, ""},
    {"CodesAndAPage", {"A-1"}, false, {}, 1, "A-1\r\n"},
};

INSTANTIATE_TEST_SUITE_P(NothingLost, ClearKeeps, ::testing::ValuesIn(kClearCases),
                         [](const ::testing::TestParamInfo<ClearCase> &info) { return std::string(info.param.name); });

// During a pass only the codes are kept: the pass reads the pages, and their codes are the new
// run's.
TEST_F(StationFixture, AClearDuringAPassKeepsTheCodesNotExportedAndListsThePagesReadAfter)
{
    readCodes(*this, {"A-1", "A-2"});
    for (const char *code : {"P-1", "P-2", "P-3", "P-4"})
        pages().appendImage(CleanCard({code}));
    runner->beforeDecode = [&] {
        if (runner->decodes == 3) { // the first page of the second pass
            controller->clear();
            runner->beforeDecode = nullptr;
        }
    };
    read();
    settle();
    EXPECT_EQ(reviewFiles(exportFolder), QStringList{"153000_1_cleared.txt"});
    EXPECT_EQ(reviewBytes(exportFolder, QStringLiteral("153000_1_cleared.txt")), "A-1\r\nA-2\r\n");
    EXPECT_EQ(controller->codes(), (QStringList{"P-1", "P-2", "P-3", "P-4"}));
    EXPECT_EQ(filed(), (QStringList{"A-1.bmp", "A-2.bmp", "P-1.bmp", "P-2.bmp", "P-3.bmp", "P-4.bmp"}));
    EXPECT_EQ(controller->ledger().counters().scanned, 4);
    EXPECT_EQ(controller->ledger().counters().filed, 4);
}

struct ExportCase {
    const char *name;
    QStringList first;  // exported first
    bool clearBetween;
    QStringList second; // read after, then exported
    QByteArray keptList; // the earlier list kept in review; empty: nothing kept
};

void PrintTo(const ExportCase &c, std::ostream *out)
{
    *out << c.name;
}

class ExportKeeps : public StationFixture, public ::testing::WithParamInterface<ExportCase>
{
};

// The day's code list is replaced whole; one that holds a code the new list lacks is kept in
// review first, and the status bar says where. The usual export of a longer list keeps nothing.
TEST_P(ExportKeeps, AnEarlierListThatTheNewOneWouldShorten)
{
    const ExportCase &c = GetParam();
    readCodes(*this, c.first);
    controller->exportList();
    if (c.clearBetween)
        controller->clear();
    readCodes(*this, c.second);
    controller->exportList();

    QByteArray expected;
    for (const QString &code : controller->codes())
        expected += code.toUtf8() + "\r\n";
    EXPECT_EQ(ReadFileBytes(exportFolder + QStringLiteral("/zel_12122026.txt")), expected);
    const QStringList kept = reviewFiles(exportFolder).filter(QStringLiteral("_zel_12122026.txt"));
    if (c.keptList.isEmpty()) {
        EXPECT_TRUE(kept.isEmpty()) << kept.join('|').toStdString();
        return;
    }
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(reviewBytes(exportFolder, kept.first()), c.keptList);
    // Said before the export's own word, which comes last.
    const QStringList &history = controller->statusHistory();
    ASSERT_GE(history.size(), 2);
    EXPECT_TRUE(history[history.size() - 2].contains(kept.first())) << history.join('|').toStdString();
    EXPECT_EQ(history.constLast(), QStringLiteral("Exported %1 codes to %2/zel_12122026.txt")
                                       .arg(controller->codes().size())
                                       .arg(exportFolder));
}

const ExportCase kExportCases[] = {
    {"ShorterListAfterAClear", {"A-1", "A-2", "A-3"}, true, {"B-1"}, "A-1\r\nA-2\r\nA-3\r\n"},
    {"EmptyListAfterAClear", {"A-1", "A-2"}, true, {}, "A-1\r\nA-2\r\n"},
    {"LongerListOfTheSameRun", {"A-1"}, false, {"A-2"}, ""},
    {"TheSameListAgain", {"A-1", "A-2"}, false, {}, ""},
    // A code listed twice (a repeated ticket) is a line of its own: a list with it once lacks one.
    {"ARepeatedCodeOnceLessAfterAClear", {"A-1", "A-2", "A-1"}, true, {"A-1", "A-2"}, "A-1\r\nA-2\r\nA-1\r\n"},
};

INSTANTIATE_TEST_SUITE_P(NothingLost, ExportKeeps, ::testing::ValuesIn(kExportCases),
                         [](const ::testing::TestParamInfo<ExportCase> &info) { return std::string(info.param.name); });

// Discard keeps a copy in review before the recovery store goes; when that copy fails the store
// stays as it was, the operator is told, and the next start offers it again. Nothing is written
// at the filesystem root for an empty export folder.
TEST_F(StationFixture, ADiscardWhoseCopyFailsLeavesTheRecoveryStoreForTheNextStart)
{
    const QString storeFolder = dir.filePath(QStringLiteral("store"));
    StripPages left;
    left.appendImage(CleanCard({"LEFT"}));
    RecoveryStore(storeFolder).keep({"OLD-1", "OLD-2"}, 0, left);
    const QByteArray before = ReadFileBytes(storeFolder + QStringLiteral("/held.txt"));

    for (const QString &folder : {QString(), dir.filePath(QStringLiteral("afile/below"))}) {
        QFile(dir.filePath(QStringLiteral("afile"))).open(QIODevice::WriteOnly);
        controller->setExportFolder(folder);
        messages.answers = {false}; // Discard
        controller->startRecoveryStore(storeFolder);
        ASSERT_EQ(messages.questions.size(), 1) << folder.toStdString();
        messages.questions.clear();
        ASSERT_EQ(messages.errors.size(), 1) << messages.errors.join('|').toStdString();
        EXPECT_TRUE(messages.errors[0].contains(storeFolder)) << messages.errors[0].toStdString();
        messages.errors.clear();
        // This run's work no longer goes into the store: it waits for the next start as it was.
        readCodes(*this, {"NEW-1"});
        messages.errors.clear(); // the scan after the pass finds no export folder to scan into
        EXPECT_EQ(ReadFileBytes(storeFolder + QStringLiteral("/held.txt")), before);
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/review")));
    const RecoveryStore::Contents kept = RecoveryStore(storeFolder).load();
    EXPECT_EQ(kept.codes, (QStringList{"OLD-1", "OLD-2"}));
    EXPECT_EQ(kept.pages.size(), 1u);
}

// The program killed while the pass reads the fourth of six pages: what the recovery store holds
// at that moment is the three codes filed and only the three pages not yet read, so Restore and
// a read list each code once. (A kill leaves the store's folder as it was: a copy taken then
// stands for it.)
TEST_F(StationFixture, AKillMidPassThenRestoreListsEachCodeOnce)
{
    const QString storeFolder = dir.filePath(QStringLiteral("store"));
    const QString killed = dir.filePath(QStringLiteral("killed"));
    controller->startRecoveryStore(storeFolder);
    QStringList codes;
    for (int i = 0; i < 6; ++i) {
        codes.append(QStringLiteral("KILL-%1").arg(i));
        pages().appendImage(CleanCard({codes.last().toUtf8()}));
    }
    runner->beforeDecode = [&] {
        if (controller->codes().size() != 3 || QFileInfo::exists(killed))
            return;
        ASSERT_TRUE(QDir().mkpath(killed));
        for (const QString &file : QDir(storeFolder).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(storeFolder + '/' + file, killed + '/' + file)) << file.toStdString();
    };
    read();
    settle();
    ASSERT_EQ(controller->codes(), codes);
    runner->beforeDecode = nullptr;

    const RecoveryStore::Contents atKill = RecoveryStore(killed).load();
    EXPECT_EQ(atKill.codes, codes.mid(0, 3));
    ASSERT_EQ(atKill.pages.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(atKill.pages[size_t(i)], CleanCard({codes[3 + i].toUtf8()}).convertToFormat(atKill.pages[size_t(i)].format())) << i;

    // The next start: Restore, then the read button.
    controller->clear();
    messages.answers = {true};
    controller->startRecoveryStore(killed);
    ASSERT_EQ(messages.questions.size(), 1);
    EXPECT_EQ(pages().imageCount(), 3);
    read();
    settle();
    EXPECT_EQ(controller->codes(), codes);
}

// A recovery store that is refused (here a symbolic link) is said once, at the start, with what
// follows; the run's saves and its close say nothing more of it.
TEST_F(StationFixture, ARefusedRecoveryStoreIsSaidOnceWithWhatFollows)
{
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    const QString storeFolder = dir.filePath(QStringLiteral("store"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, storeFolder));
    controller->startRecoveryStore(storeFolder);
    pages().appendImage(CleanCard({"REF-1"}));
    read();
    settle();
    pages().appendImage(CleanCard({"REF-2"}));
    EXPECT_EQ(close(), StationController::CloseAnswer::Granted);
    ASSERT_EQ(messages.errors.size(), 1) << messages.errors.join('|').toStdString();
    EXPECT_TRUE(messages.errors[0].contains(QStringLiteral("is refused"))) << messages.errors[0].toStdString();
    EXPECT_TRUE(messages.errors[0].endsWith(QStringLiteral("This run keeps no crash recovery.")))
        << messages.errors[0].toStdString();
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

// A store that stops working during the run is said at its first failure, and again only when it
// was kept meanwhile and fails anew.
TEST_F(StationFixture, AStoreThatFailsLaterIsSaidAgainOnlyAfterItWasKeptMeanwhile)
{
    const QString storeFolder = dir.filePath(QStringLiteral("store"));
    const QString real = dir.filePath(QStringLiteral("store.real"));
    controller->startRecoveryStore(storeFolder);
    pages().appendImage(CleanCard({"LATER-1"}));
    ASSERT_TRUE(messages.errors.isEmpty()) << messages.errors.join('|').toStdString();
    const auto breakStore = [&] {
        ASSERT_TRUE(QDir().rename(storeFolder, real));
        ASSERT_TRUE(QFile::link(real, storeFolder));
    };
    const auto mendStore = [&] {
        ASSERT_TRUE(QFile::remove(storeFolder));
        ASSERT_TRUE(QDir().rename(real, storeFolder));
    };

    breakStore();
    pages().appendImage(CleanCard({"LATER-2"}));
    pages().appendImage(CleanCard({"LATER-3"}));
    ASSERT_EQ(messages.errors.size(), 1) << messages.errors.join('|').toStdString();
    EXPECT_TRUE(messages.errors[0].contains(QStringLiteral("not kept for crash recovery")))
        << messages.errors[0].toStdString();

    mendStore();
    pages().appendImage(CleanCard({"LATER-4"}));
    EXPECT_EQ(messages.errors.size(), 1);
    EXPECT_EQ(RecoveryStore(storeFolder).load().pages.size(), 4u);

    breakStore();
    pages().removeImage(0);
    EXPECT_EQ(messages.errors.size(), 2) << messages.errors.join('|').toStdString();
    mendStore();
}

// A clean close clears the recovery store only when nothing would be lost: an empty strip and
// every code exported. Codes not exported, or a page still in the strip, are offered at the next
// start.
struct CleanCloseCase {
    const char *name;
    bool exportFirst;
    bool pageLeft;
    bool offered; // at the next start
};

class CleanClose : public StationFixture, public ::testing::WithParamInterface<CleanCloseCase>
{
};

TEST_P(CleanClose, ClearsTheStoreOnlyWithNothingToLose)
{
    const CleanCloseCase &c = GetParam();
    const QString storeFolder = dir.filePath(QStringLiteral("store"));
    controller->startRecoveryStore(storeFolder);
    readCodes(*this, {"CLOSE-1"});
    settle();
    if (c.exportFirst)
        controller->exportList();
    if (c.pageLeft)
        pages().appendImage(CleanCard({"CLOSE-2"}));
    ASSERT_EQ(close(), StationController::CloseAnswer::Granted);
    const RecoveryStore::Contents next = RecoveryStore(storeFolder).load();
    EXPECT_EQ(!next.nothingToLose(), c.offered);
    if (c.offered) {
        EXPECT_EQ(next.codes, QStringList{"CLOSE-1"});
    }
}

INSTANTIATE_TEST_SUITE_P(Station, CleanClose,
                         ::testing::Values(CleanCloseCase{"CodesNotExported", false, false, true},
                                           CleanCloseCase{"APageLeft", true, true, true},
                                           CleanCloseCase{"NothingToLose", true, false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// An export that fails exports nothing: the count of exported codes stays, in the window and in
// the recovery store, so a clear then keeps the codes for review as not exported.
TEST_F(StationFixture, AFailedExportCountsNothingAsExported)
{
    const QString storeFolder = dir.filePath(QStringLiteral("store"));
    controller->startRecoveryStore(storeFolder);
    readCodes(*this, {"EXP-1", "EXP-2"});
    settle();
    QFile blocker(dir.filePath(QStringLiteral("afile")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    controller->setExportFolder(dir.filePath(QStringLiteral("afile/below")));
    EXPECT_ANY_THROW(controller->exportList());
    EXPECT_EQ(controller->exportedCount(), 0);
    EXPECT_EQ(RecoveryStore(storeFolder).load().exported, 0);

    const QString state = dir.filePath(QStringLiteral("state"));
    controller->ledger().setLastResortFolder(state);
    controller->clear();
    QStringList cleared;
    for (QDirIterator it(dir.path(), {QStringLiteral("*_cleared.txt")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
        cleared.append(it.next());
    ASSERT_EQ(cleared.size(), 1) << cleared.join('|').toStdString();
    EXPECT_EQ(ReadFileBytes(cleared[0]), "EXP-1\r\nEXP-2\r\n");
}

// The decode process of another build than the window (the program updated while it runs):
// each page shows the error box with the reason, and none is filed.
TEST_F(StationFixture, ADecodeProcessOfAnotherVersionShowsEachPagesError)
{
    const QString helper = WriteStandInHelper(dir.path(), EncodeDecodeHello(kDecodeProtocolVersion + 1));
    ASSERT_FALSE(helper.isEmpty());
    controller->setDecodeRunner(std::make_unique<ProcessDecodeRunner>(helper));
    runner = nullptr; // gone with the hooked runner
    pages().appendImage(CleanCard({"VER-1"}));
    pages().appendImage(CleanCard({"VER-2"}));
    read();
    settle();
    const QString box = QStringLiteral("error : ") + DecodeProtocolMismatch();
    EXPECT_EQ(messages.messages, (QStringList{box, box}));
    EXPECT_TRUE(filed().isEmpty()) << filed().join(' ').toStdString();
    EXPECT_TRUE(controller->codes().isEmpty());
}

// A page whose filing fails (the export folder under a file) is not dropped: it is kept as
// scanned in the state folder's review folder, which the status bar names.
TEST_F(StationFixture, APageWhoseFilingFailsIsKeptInTheStateFolder)
{
    const QString state = dir.filePath(QStringLiteral("state"));
    const ScopedEnv stateHome("XDG_STATE_HOME", state.toUtf8());
    controller->ledger().setLastResortFolder(state + QStringLiteral("/quorvel"));
    QFile blocker(dir.filePath(QStringLiteral("afile")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    controller->setExportFolder(dir.filePath(QStringLiteral("afile/sub")));
    const QImage sheet = CleanCard({"LOST-1"});
    pages().appendImage(sheet);
    read();
    settle();
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.messages[0].startsWith(QStringLiteral("error : Cannot create file")));
    const QString lastResort = state + QStringLiteral("/quorvel/review/12122026");
    const QStringList kept = QDir(lastResort).entryList(QDir::Files);
    // The code was read: the page waits to be filed again, with its record.
    ASSERT_EQ(kept, (QStringList{"153000_1_notfiled.png", "review.tsv"}));
    EXPECT_EQ(QImage(lastResort + "/" + kept[0]).convertToFormat(sheet.format()), sheet);
    EXPECT_TRUE(controller->readStatusText().contains(lastResort)) << controller->readStatusText().toStdString();
    EXPECT_EQ(controller->ledger().counters().refusedOrFailed, 1);
}


// A file of a folder source that can't be read is skipped, never a sheet: the counters say so,
// and skipped files and sheets add up to the files that left the folder.
TEST_F(StationFixture, TheCountersCountTheFilesAFolderSourceSkipped)
{
    feed(CleanCard({"S-1"}));
    const QString broken = feederFolder.path() + QStringLiteral("/0001a_broken.png");
    ASSERT_TRUE(WriteFileBytes(broken, QByteArray("\x89PNG\r\n\x1a\n not a picture")));
    ASSERT_TRUE(MarkReadOnly(broken, QDateTime::currentDateTime().addSecs(-60)));
    feed(CleanCard({"S-2"}));
    controller->setContinuousMode(true);
    startScan();
    settle();
    EXPECT_EQ(controller->codes(), (QStringList{"S-1", "S-2"}));
    EXPECT_TRUE(controller->readStatusText().startsWith(QStringLiteral("Scanned 2 · Filed 2 ")))
        << controller->readStatusText().toStdString();
    EXPECT_TRUE(controller->readStatusText().contains(QStringLiteral("Skipped 1")))
        << controller->readStatusText().toStdString();
}


// A day folder that Start Scan could not make: no box at Start Scan, but the status bar says
// why, and so does the "error : " of each filing that fails for it, instead of a bare "No such
// file or directory" for the ticket's file.
TEST_F(StationFixture, ADayFolderThatCannotBeMadeIsExplainedAtStartScanAndInTheFilingError)
{
    const QString missingParent = dir.filePath(QStringLiteral("missing/export"));
    controller->setExportFolder(missingParent);
    feed(CleanCard({"D-1"}));
    startScan();
    const QString why = QStringLiteral("Cannot make the folder \"%1\": %2")
                            .arg(missingParent, QString::fromLocal8Bit(std::strerror(ENOENT)));
    EXPECT_TRUE(controller->statusHistory().contains(why)) << controller->statusHistory().join('|').toStdString();
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('|').toStdString();
    read();
    ASSERT_EQ(messages.messages.size(), 1) << messages.messages.join('|').toStdString();
    EXPECT_TRUE(messages.messages[0].startsWith(QStringLiteral("error : Cannot create file")));
    EXPECT_TRUE(messages.messages[0].endsWith(QStringLiteral(" (") + why + QStringLiteral(")")))
        << messages.messages[0].toStdString();
}

} // namespace
