// The ledger of a run: counters, repeated codes and what it keeps, around real filings of real
// symbols in a folder of the test's own.
#include "base/Clock.h"
#include "reading/PageFate.h"
#include "reading/ReadingLedger.h"
#include "reading/TicketReader.h"
#include "support/CleanCard.h"
#include "support/FileBytes.h"
#include "support/SymbolFactory.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

const QDate kDay(2026, 3, 5);

struct LedgerFixture : ::testing::Test {
    QTemporaryDir dir;
    QString exportFolder = dir.filePath(QStringLiteral("export"));
    QString dayFolder = exportFolder + QStringLiteral("/05032026");
    QString reviewFolder = exportFolder + QStringLiteral("/review/05032026");
    ReadingLedger ledger;
    QStringList codeList;

    static void SetUpTestSuite() { SymbolFactory::UseSystemLibdmtx(); }
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(dayFolder));
        SetClockForTesting([] { return QDateTime(kDay, QTime(8, 0, 1)); });
    }
    void TearDown() override { SetClockForTesting({}); }

    // One page as the window reads it: decode, then its fate decided and done in one call (the
    // ledger asked, the file, the counters), then the list.
    PageOutcome read(const QImage &page, const QString &dayFolderProblem = QString())
    {
        const PageOutcome fate = PageFate(ledger).settle(DecodeTicket(page, TicketDecodeOptions()), page, page,
                                                         codeList, exportFolder, dayFolderProblem);
        if (fate.kind == PageOutcome::Kind::Filed)
            codeList.append(fate.code);
        return fate;
    }
    QStringList kept() const { return QDir(reviewFolder).entryList(QDir::Files, QDir::Name); }
};

// A filing that fails for want of the day folder says why that folder could not be made; one
// that fails with the day folder there says only its own reason. The page is kept for review
// and counted as refused or failed either way.
TEST_F(LedgerFixture, AFailedFilingNamesWhyTheDayFolderIsMissing)
{
    ASSERT_TRUE(QDir(dayFolder).removeRecursively());
    ASSERT_TRUE(WriteFileBytes(dayFolder, "a file where the day folder goes"));
    const PageOutcome missing = read(CleanCard({"DAY-1"}), QStringLiteral("the folder can't be made"));
    EXPECT_EQ(missing.kind, PageOutcome::Kind::Error);
    EXPECT_TRUE(missing.error.endsWith(QStringLiteral(" (the folder can't be made)"))) << missing.error.toStdString();
    ASSERT_TRUE(QFile::remove(dayFolder));
    ASSERT_TRUE(QDir().mkpath(dayFolder));
    ASSERT_TRUE(QDir().mkpath(dayFolder + QStringLiteral("/DAY-2.bmp")));
    const PageOutcome taken = read(CleanCard({"DAY-2"}), QStringLiteral("the folder can't be made"));
    EXPECT_EQ(taken.kind, PageOutcome::Kind::Error);
    EXPECT_FALSE(taken.error.contains(QStringLiteral("the folder can't be made"))) << taken.error.toStdString();
    EXPECT_EQ(ledger.counters().refusedOrFailed, 2);
    EXPECT_EQ(kept().size(), 2) << kept().join(' ').toStdString();
}

TEST_F(LedgerFixture, ACodeInTheListButNoLongerOnFileIsRepeatedWithNothingToKeep)
{
    read(CleanCard({"L-1"}));
    ASSERT_TRUE(QFile::remove(dayFolder + QStringLiteral("/L-1.bmp")));
    read(CleanCard({"L-1"}));
    EXPECT_EQ(ledger.counters(), (ReadingLedger::Counters{0, 2, 0, 0, 1}));
    EXPECT_EQ(ledger.notes(), QStringList{"Repeated code: L-1"});
    EXPECT_TRUE(kept().isEmpty());
}

TEST_F(LedgerFixture, AFileOfAnEarlierRunMakesTheCodeRepeated)
{
    ASSERT_TRUE(WriteFileBytes(dayFolder + QStringLiteral("/L-2.bmp"), "this morning's ticket"));
    read(CleanCard({"L-2"}));
    EXPECT_EQ(ledger.counters().repeated, 1);
    ASSERT_EQ(kept(), QStringList{"080001_1_L-2.bmp"});
    EXPECT_EQ(ReadFileBytes(reviewFolder + QStringLiteral("/080001_1_L-2.bmp")),
              "this morning's ticket");
}

// "AB\0CD" reads as "AB", its line ending at the zero byte: the page is refused like a code
// that can't be a file name and kept for review, and the real AB ticket is neither taken for
// it nor repeated by it.
TEST_F(LedgerFixture, ACodeCutAtAZeroByteIsRefusedAndTheCutCodeStaysFree)
{
    const QImage cutCard = CleanCard({QByteArray("AB\0CD", 5)});
    const PageOutcome cut = read(cutCard);
    EXPECT_EQ(cut.code, "AB");
    EXPECT_TRUE(cut.decoded.cutAtZeroByte());
    EXPECT_TRUE(cut.refused());
    EXPECT_EQ(cut.kind, PageOutcome::Kind::Error);
    EXPECT_EQ(cut.error, QStringLiteral("Cannot create file \"%1/AB.bmp\". The ticket code holds a zero byte").arg(dayFolder));
    EXPECT_FALSE(QFileInfo::exists(dayFolder + QStringLiteral("/AB.bmp")));

    const PageOutcome real = read(CleanCard({"AB"}));
    EXPECT_EQ(real.kind, PageOutcome::Kind::Filed);
    EXPECT_TRUE(ledger.notes().isEmpty()) << ledger.notes().join('\n').toStdString();
    const QByteArray filed = ReadFileBytes(dayFolder + QStringLiteral("/AB.bmp"));

    read(cutCard);
    EXPECT_TRUE(ledger.notes().isEmpty()) << ledger.notes().join('\n').toStdString();
    EXPECT_EQ(ReadFileBytes(dayFolder + QStringLiteral("/AB.bmp")), filed);
    EXPECT_EQ(codeList, QStringList{"AB"});
    EXPECT_EQ(ledger.counters(), (ReadingLedger::Counters{0, 1, 0, 2, 0}));
    EXPECT_EQ(kept().size(), 2) << "both refused pages, as scanned";
}

TEST_F(LedgerFixture, WithKeepingOffTheCountersGoOnAndNothingIsWritten)
{
    ledger.setKeeping(false);
    read(CleanCard({"L-3"}));
    read(CleanCard({"L-3"}));
    read(CleanCard({}));
    read(CleanCard({"A/B"})); // refused: a code can't steer the path
    EXPECT_EQ(ledger.counters(), (ReadingLedger::Counters{0, 2, 1, 1, 1}));
    EXPECT_FALSE(QFileInfo::exists(exportFolder + QStringLiteral("/review")));
    EXPECT_TRUE(ledger.notes().isEmpty());
}

TEST_F(LedgerFixture, ClearStartsANewRun)
{
    ledger.sheetScanned();
    read(CleanCard({}));
    ledger.clear();
    EXPECT_EQ(ledger.counters(), ReadingLedger::Counters{});
    EXPECT_TRUE(ledger.notes().isEmpty());
    EXPECT_EQ(
        ledger.countersText(),
        "Scanned 0 \u00b7 Filed 0 \u00b7 Not read 0 \u00b7 Refused or failed 0 \u00b7 Repeated 0");
}

} // namespace
