// What the status bar says to the operator, through the session without a window: how to go on
// when only clear can, why the read button and the page commands did nothing while a sheet was
// read ahead, and the outcome of a page not filed, a refused or repeated code, an export and a
// folder that no file browser could show.
#include "scan/ScanStation.h"
#include "station/StationController.h"
#include "strip/StripPages.h"
#include "support/CleanCard.h"
#include "support/QtPrinters.h"
#include "support/StationFixture.h"

#include <QDir>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

namespace
{

struct StatusFixture : StationFixture {
    QString newest() const
    {
        const QStringList &history = controller->statusHistory();
        return history.isEmpty() ? QString() : history.last();
    }
    QString scanned(const char *outcome) const
    {
        return QStringLiteral("%1 (%2)").arg(QString::fromLatin1(outcome), source);
    }
};

// Start Scan stays off; the status bar names the reason, clear, and the codes not exported.
struct StuckCase {
    const char *name;
    std::function<void(StatusFixture &)> act;
    // The reason before ": press clear ...": a scan's outcome named after the source, or a text
    // of its own.
    const char *scanOutcome;
    const char *reason;
    const char *tail;
};

void PrintTo(const StuckCase &c, std::ostream *out)
{
    *out << c.name;
}

struct HowToGoOn : StatusFixture, ::testing::WithParamInterface<StuckCase> {
};

const char kNoCodesLeft[] = ": press clear (เริ่มใหม่) to start again";
const char kOneCodeLeft[] =
    ": press clear (เริ่มใหม่) to start again; codes not exported yet: 1 (clear keeps them in review)";

TEST_P(HowToGoOn, TheStatusBarSaysThatClearIsTheWayOn)
{
    GetParam().act(*this);
    settle();
    EXPECT_FALSE(startScanEnabled);
    EXPECT_EQ(pages().imageCount(), 0);
    const QString reason = GetParam().scanOutcome ? scanned(GetParam().scanOutcome)
                                                  : QString::fromUtf8(GetParam().reason);
    EXPECT_EQ(newest(), reason + QString::fromUtf8(GetParam().tail));
}

INSTANTIATE_TEST_SUITE_P(
    StationStatus, HowToGoOn,
    ::testing::Values(
        StuckCase{"FeederEmpty", [](StatusFixture &f) { f.startScan(); }, "Feeder empty", nullptr, kNoCodesLeft},
        StuckCase{"EndOfAContinuousRun",
                  [](StatusFixture &f) {
                      f.feed(CleanCard({"RUN-1"}));
                      f.controller->setContinuousMode(true);
                      f.startScan();
                  },
                  "Feeder empty", nullptr, kOneCodeLeft},
        StuckCase{"TheOnlyPageDeleted",
                  [](StatusFixture &f) {
                      f.feed(CleanCard({"DEL-1"}));
                      f.startScan();
                      f.settle();
                      f.pages().setSelectedImage(0);
                      f.controller->pageCommand(StationController::PageCommand::Delete);
                  },
                  nullptr, "The strip is empty", kNoCodesLeft},
        StuckCase{"CancelInTheScannersDialog",
                  [](StatusFixture &f) {
                      f.feed(CleanCard({"CAN-1"}));
                      f.station().setOptionsEditor(
                          [](const ScanSource &, const ScanOptionSnapshot &, ScanStation::OptionsAnswer answer) {
                              answer(std::nullopt);
                              return std::function<void()>();
                          });
                      f.controller->setShowDialog(true);
                      f.startScan();
                  },
                  "Scan cancelled", nullptr, kNoCodesLeft},
        StuckCase{"AFilingErrorInSingleSheetMode",
                  [](StatusFixture &f) {
                      // The day folder goes: the filing fails, the pass ends with a scan that
                      // finds the feeder empty.
                      f.pages().appendImage(CleanCard({"GOOD-1"}));
                      f.read();
                      f.settle();
                      ASSERT_TRUE(f.messages.messages.isEmpty());
                      f.pages().appendImage(CleanCard({"FAIL-2"}));
                      ASSERT_TRUE(QDir(f.dayFolder).removeRecursively());
                      f.read();
                  },
                  "Feeder empty", nullptr, kOneCodeLeft}),
    [](const ::testing::TestParamInfo<StuckCase> &info) { return std::string(info.param.name); });

TEST_F(StatusFixture, AfterTheEndOfAContinuousRunTheReadButtonSaysHowToGoOnToo)
{
    controller->setContinuousMode(true);
    startScan();
    settle();
    const QString hint = newest();
    read();
    settle();
    // The pass found the strip empty: "No Image !" as before, and the hint stays the newest.
    EXPECT_EQ(messages.messages, (QStringList{"No Image !", "No Image !"}));
    EXPECT_EQ(newest(), hint);
}

TEST_F(StatusFixture, WhileASheetIsReadAheadTheReadButtonAndThePageCommandsSayWhyNothingHappened)
{
    feed(CleanCard({"B-0"}));
    feed(CleanCard({"B-1"}));
    pages().appendImage(CleanCard({"B-X"}));
    watch.holdStart(2);
    controller->setContinuousMode(true);
    startScan();
    ASSERT_TRUE(station().hasReadAhead());
    pages().setSelectedImage(1);
    const QImage second = pages().image(1);

    EXPECT_FALSE(controller->operatorReads());
    EXPECT_EQ(newest(), QStringLiteral("Read button: the next sheet, scanned ahead, is not in the strip yet; it is "
                                       "read after Start Scan takes it in"));
    controller->pageCommand(StationController::PageCommand::Rotate180);
    EXPECT_EQ(newest(), QStringLiteral("Page commands wait: the next sheet, scanned ahead, is not in the strip yet"));
    EXPECT_EQ(pages().image(1), second);

    // While the pass reads, both say that a reading is under way.
    bool asked = false;
    runner->beforeDecode = [&] {
        if (asked)
            return;
        asked = true;
        EXPECT_FALSE(controller->operatorReads());
        EXPECT_EQ(newest(), QStringLiteral("Read button: a reading is under way; its pages are read to the end first"));
        controller->pageCommand(StationController::PageCommand::Delete);
        EXPECT_EQ(newest(), QStringLiteral("Page commands wait: the strip is being read"));
    };
    watch.open();
    settle();
    EXPECT_TRUE(asked);
    EXPECT_EQ(controller->codes(), (QStringList{"B-X", "B-0", "B-1"}));
}

// A page that was not filed is kept in review, and the status bar names the file.
struct OutcomeCase {
    const char *name;
    QList<QByteArray> texts;
    const char *status; // %1: the file kept in review
    const char *kept;   // its name
};

void PrintTo(const OutcomeCase &c, std::ostream *out)
{
    *out << c.name;
}

struct PageOutcome : StatusFixture, ::testing::WithParamInterface<OutcomeCase> {
};

TEST_P(PageOutcome, TheStatusBarNamesTheFileKeptInReview)
{
    pages().appendImage(CleanCard(GetParam().texts));
    read();
    settle();
    const QString review = exportFolder + QStringLiteral("/review/12122026/") + QString::fromUtf8(GetParam().kept);
    ASSERT_TRUE(QFileInfo::exists(review));
    const QString expected =
        QString::fromUtf8(GetParam().status).replace(QLatin1String("%1"), review).replace(QLatin1String("%2"), dayFolder);
    // Said after the page was read; the scan that ended the pass said its word after it.
    const QStringList &history = controller->statusHistory();
    ASSERT_GE(history.size(), 2);
    EXPECT_EQ(history[history.size() - 3], expected) << history.join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    StationStatus, PageOutcome,
    ::testing::Values(OutcomeCase{"NoCode", {}, "No code found: page kept in review (%1)", "153000_1_unread.png"},
                      OutcomeCase{"RefusedCode",
                                  {"A|B"},
                                  "Code refused: Cannot create file \"%2/A|B.bmp\". The ticket code is not a valid "
                                  "file name; page kept in review (%1)",
                                  "153000_1_refused.png"}),
    [](const ::testing::TestParamInfo<OutcomeCase> &info) { return std::string(info.param.name); });

TEST_F(StatusFixture, ARepeatedCodeIsAWarningThatNamesTheEarlierImage)
{
    QStringList warnings;
    QObject::connect(controller.get(), &StationController::warningReported,
                     [&](const QString &text) { warnings.append(text); });
    pages().appendImage(CleanCard({"TWICE-1"}));
    read();
    settle();
    EXPECT_TRUE(warnings.isEmpty());
    pages().appendImage(CleanCard({"TWICE-1"}));
    read();
    settle();
    const QString expected = QStringLiteral("Repeated code TWICE-1: filed again; the earlier image is in review (%1)")
                                 .arg(exportFolder + QStringLiteral("/review/12122026/153000_1_TWICE-1.bmp"));
    EXPECT_EQ(warnings, QStringList{expected});
    // The scan that ended the pass said its word after it; the warning stays in the history.
    EXPECT_TRUE(controller->statusHistory().contains(expected)) << controller->statusHistory().join('|').toStdString();
}

struct FolderCase {
    const char *name;
    bool browserOpens;
    std::function<void(StationController &)> act;
    const char *status; // %1: the export folder
};

void PrintTo(const FolderCase &c, std::ostream *out)
{
    *out << c.name;
}

struct FolderOutcome : StatusFixture, ::testing::WithParamInterface<FolderCase> {
};

TEST_P(FolderOutcome, TheStatusBarSaysWhatWasDoneAndWhetherAFolderOpened)
{
    pages().appendImage(CleanCard({"EXP-1"}));
    pages().appendImage(CleanCard({"EXP-2"}));
    read();
    settle();
    opener.opens = GetParam().browserOpens;
    opener.opened.clear();
    GetParam().act(*controller);
    EXPECT_EQ(newest(), QString::fromUtf8(GetParam().status).arg(exportFolder));
    EXPECT_EQ(opener.opened.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    StationStatus, FolderOutcome,
    ::testing::Values(
        FolderCase{"Export", true, [](StationController &c) { c.exportList(); },
                   "Exported 2 codes to %1/zel_12122026.txt"},
        FolderCase{"ExportWithoutABrowser", false, [](StationController &c) { c.exportList(); },
                   "Exported 2 codes to %1/zel_12122026.txt; no file browser could be opened to show %1"},
        FolderCase{"Review", true, [](StationController &c) { c.openReview(); }, "Review folder: %1/review/12122026"},
        FolderCase{"ReviewWithoutABrowser", false, [](StationController &c) { c.openReview(); },
                   "Review folder: %1/review/12122026; no file browser could be opened to show it"}),
    [](const ::testing::TestParamInfo<FolderCase> &info) { return std::string(info.param.name); });

} // namespace
