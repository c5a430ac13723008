// The sharpened look at a page that neither the 740 x 480 page image nor the page as scanned
// gives a line: worn and soft-printed tickets that libdmtx misses on both looks and reads once
// sharpened, what a page costs in decodes (counted through the decode seam), the session reading
// them in continuous mode from a folder source, quorvel-read filing them, and the counters and
// notes that say which look read a page.
#include "imaging/PageNormalizer.h"
#include "imaging/BmpWriter.h"
#include "reading/ReadingLedger.h"
#include "reading/BlockingDecode.h"
#include "reading/TicketReader.h"
#include "support/SecondRunFailsRunner.h"
#include "support/ReaderRun.h"
#include "support/CleanCard.h"
#include "support/CountingDecodeRunner.h"
#include "support/FileBytes.h"
#include "support/ProgramRun.h"
#include "support/SecondLookTicket.h"
#include "support/SharpenedLookTicket.h"
#include "support/StationFixture.h"
#include "support/SymbolFactory.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

using Recipe = SharpenedLookTicket::Recipe;

QImage blank(QSize size)
{
    QImage page(size, QImage::Format_RGB888);
    page.fill(Qt::white);
    return page;
}

// Runs once before the first test of the suite, so every test here works with the system libdmtx
// set through SymbolFactory.
struct SharpenedLook : ::testing::Test {
    static void SetUpTestSuite() { SymbolFactory::UseSystemLibdmtx(); }

    // Normalises the scanned page and hands DecodePage both images, so each look it tries goes
    // through the counting runner and runner.decodes counts the looks.
    static DecodeAnswer read(const QImage &scanned, const PageReadOptions &options,
                                 CountingDecodeRunner &runner)
    {
        return DecodePage(NormalizePage(scanned), scanned, options, runner);
    }
};

// SharpenedLookTicket::check returns an empty string when a drawn page holds up. Any other text is
// the failure, printed with the recipe's name, so a bad recipe is caught here before the decode
// tests below blame the reader.
TEST_F(SharpenedLook, EveryRecipeIsMissedByBothLooksAndReadSharpened)
{
    for (const Recipe recipe : SharpenedLookTicket::Recipes()) {
        EXPECT_EQ(SharpenedLookTicket::check(SharpenedLookTicket::draw(recipe),
                                             SharpenedLookTicket::code(recipe)),
                  QString())
            << SharpenedLookTicket::name(recipe).toStdString();
    }
}

TEST_F(SharpenedLook, RecipePagesGiveTheirCodeFromTheSharpenedLook)
{
    for (const Recipe recipe : SharpenedLookTicket::Recipes()) {
        const std::string name = SharpenedLookTicket::name(recipe).toStdString();
        const QImage scanned = SharpenedLookTicket::draw(recipe);
        CountingDecodeRunner runner;
        const DecodeAnswer result = read(scanned, TicketDecodeOptions(), runner);
        EXPECT_FALSE(result.failed) << result.failure.toStdString() << name;
        EXPECT_EQ(TicketCodeOf(result), QString::fromLatin1(SharpenedLookTicket::code(recipe))) << name;
        // The answer must hold exactly one line, and that line is the ticket code itself. A second
        // symbol found on any look would fail this.
        EXPECT_EQ(result.lines(), QStringList{TicketCodeOf(result)}) << name;
        EXPECT_EQ(result.look, PageLook::Sharpened) << name;
        EXPECT_NE(result.look, PageLook::AsScanned) << name;
        // A 740 x 480 card has no second look: the page image and the sharpened one.
        EXPECT_EQ(runner.decodes, scanned.size() == QSize(740, 480) ? 2 : 3) << name;
    }
}

// Looks stop at the first one that reads: the readable card costs one decode, and soft print three
// (page image, as scanned, sharpened). An unreadable sheet also costs three but ends reporting
// Normalised. A 740 x 480 page skips the as-scanned look, so the blank landscape page costs two
// and soft card two.
TEST_F(SharpenedLook, WhatAPageCostsInDecodes)
{
    // Leaves out Sharpened, so the cases built on it show that the options, not the page, decide
    // which looks are tried.
    const QList<PageLook> twoLooks{PageLook::Normalised, PageLook::AsScanned};
    struct Case {
        const char *page;
        QImage scanned;
        QList<PageLook> looks;
        int decodes;
        QString code;
        PageLook look;
    } cases[] = {
        {"readable 740 x 480 card", CleanCard({"CARD-1"}), PageReadOptions::AllLooks(), 1,
         QStringLiteral("CARD-1"), PageLook::Normalised},
        {"unreadable sheet", blank(QSize(1700, 1100)), PageReadOptions::AllLooks(), 3, QString(),
         PageLook::Normalised},
        {"unreadable 740 x 480 landscape page", blank(QSize(740, 480)),
         PageReadOptions::AllLooks(), 2, QString(), PageLook::Normalised},
        {"second look page", SecondLookTicket::draw(SecondLookTicket::Recipe::CornerOfLargeSheet),
         PageReadOptions::AllLooks(), 2, QStringLiteral("CORNER-17"), PageLook::AsScanned},
        {"soft print", SharpenedLookTicket::draw(Recipe::SoftPrint), PageReadOptions::AllLooks(),
         3, QStringLiteral("SOFT-4260"), PageLook::Sharpened},
        {"soft card", SharpenedLookTicket::draw(Recipe::SoftCard), PageReadOptions::AllLooks(), 2,
         QStringLiteral("CARD-3155"), PageLook::Sharpened},
        // The looks come from the options: without the sharpened one, soft print stays unread.
        {"soft print, two looks", SharpenedLookTicket::draw(Recipe::SoftPrint), twoLooks, 2,
         QString(), PageLook::Normalised},
        {"unreadable sheet, two looks", blank(QSize(1700, 1100)), twoLooks, 2, QString(),
         PageLook::Normalised},
        {"soft card, the page image only", SharpenedLookTicket::draw(Recipe::SoftCard),
         {PageLook::Normalised}, 1, QString(), PageLook::Normalised},
    };
    // A fresh runner for each case keeps one page's decodes out of the next page's count.
    for (const Case &c : cases) {
        CountingDecodeRunner runner;
        const DecodeAnswer result =
            read(c.scanned, PageReadOptions(TicketDecodeOptions(), c.looks), runner);
        EXPECT_EQ(runner.decodes, c.decodes) << c.page;
        EXPECT_EQ(TicketCodeOf(result), c.code) << c.page;
        EXPECT_EQ(result.look, c.look) << c.page;
    }
}

// runs counts three: the page image, the as-scanned look that this runner fails, and the sharpened
// look that reads SOFT-4260. The failure of the middle look must not become the page's answer, so
// failure stays empty.
TEST_F(SharpenedLook, AFailedSecondLookGoesOnToTheSharpenedLook)
{
    SecondRunFailsRunner runner;
    const QImage scanned = SharpenedLookTicket::draw(Recipe::SoftPrint);
    const DecodeAnswer result =
        DecodePage(NormalizePage(scanned), scanned, TicketDecodeOptions(), runner);
    EXPECT_EQ(runner.runs, 3);
    EXPECT_FALSE(result.failed) << result.failure.toStdString();
    EXPECT_TRUE(result.failure.isEmpty());
    EXPECT_EQ(TicketCodeOf(result), QStringLiteral("SOFT-4260"));
    EXPECT_EQ(result.look, PageLook::Sharpened);
}

// The counters and the notes of the status bar: which look read a page, when not the first.
TEST_F(SharpenedLook, TheLedgerSaysWhichLookReadAPage)
{
    // notes hold only the last filed page's note, and only when that page was read on a look other
    // than Normalised. The third case ends on Normalised and so has no note, though its counters
    // show three later-look reads.
    struct Case {
        const char *name;
        QList<PageLook> filedLooks; // one filed page per look, in order
        QString counters;
        QStringList lastNotes;
    } cases[] = {
        {"first looks only", {PageLook::Normalised, PageLook::Normalised},
         QStringLiteral("Scanned 0 · Filed 2 · Not read 0 · Refused or failed 0 · Repeated 0"),
         {}},
        {"one second look", {PageLook::Normalised, PageLook::AsScanned},
         QStringLiteral("Scanned 0 · Filed 2 (1 on a second look, 0 sharpened) · Not read 0 · "
                        "Refused or failed 0 · Repeated 0"),
         {QStringLiteral("Read on the second look")}},
        {"two sharpened, one second look",
         {PageLook::Sharpened, PageLook::AsScanned, PageLook::Sharpened, PageLook::Normalised},
         QStringLiteral("Scanned 0 · Filed 4 (1 on a second look, 2 sharpened) · Not read 0 · "
                        "Refused or failed 0 · Repeated 0"),
         {}},
        {"sharpened last", {PageLook::Normalised, PageLook::Sharpened},
         QStringLiteral("Scanned 0 · Filed 2 (0 on a second look, 1 sharpened) · Not read 0 · "
                        "Refused or failed 0 · Repeated 0"),
         {QStringLiteral("Read on the sharpened look")}},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        ReadingLedger ledger;
        ledger.setKeeping(false);
        int n = 0;
        for (const PageLook look : c.filedLooks) {
            PageOutcome result;
            // Codes T-0, T-1, and so on are distinct in every case, which is why each expected
            // counter line shows Repeated 0.
            result.code = QStringLiteral("T-%1").arg(n++);
            result.decoded.symbols = {DecodedSymbol::OfText(result.code)};
            result.decoded.look = look;
            // The outcome is marked Filed only after beforeFiling has seen the decoded answer with
            // its look, and before afterReading records it, in the order a page is filed.
            ledger.beforeFiling(result.decoded, {}, dir.path());
            result.kind = PageOutcome::Kind::Filed;
            ledger.afterReading(result, QImage(), dir.path());
        }
        EXPECT_EQ(ledger.countersText(), c.counters) << c.name;
        EXPECT_EQ(ledger.notes(), c.lastNotes) << c.name;
    }
}

// Each recipe page is saved as a png named after its code. quorvel-read is run on all of them with
// an export folder, and it must print one tab-separated line of four fields per file.
TEST_F(SharpenedLook, QuorvelReadFilesThePageImages)
{
    QTemporaryDir dir;
    const QString exportFolder = dir.filePath(QStringLiteral("export"));
    QStringList files;
    for (const Recipe recipe : SharpenedLookTicket::Recipes()) {
        const QString file = dir.filePath(QString::fromLatin1(SharpenedLookTicket::code(recipe)) +
                                          QStringLiteral(".png"));
        ASSERT_TRUE(SharpenedLookTicket::draw(recipe).save(file));
        files.append(file);
    }
    const ReaderRun run = ReaderRun::Of(QStringList{QStringLiteral("--export"), exportFolder} + files, dir.path(),
                                        QString(), 120000);
    EXPECT_EQ(run.exitCode, 0);
    const QStringList &lines = run.lines;
    ASSERT_EQ(lines.size(), files.size());
    // Output lines are matched to Recipes() by index, so they must come in the order the files
    // were passed.
    for (qsizetype i = 0; i < files.size(); ++i) {
        const Recipe recipe = SharpenedLookTicket::Recipes()[i];
        const QStringList fields = lines[i].split(u'\t');
        ASSERT_EQ(fields.size(), 4) << lines[i].toStdString();
        const QString code = QString::fromLatin1(SharpenedLookTicket::code(recipe));
        EXPECT_EQ(fields[2], code);
        // The fourth field is "filed " followed by the path; those six characters are cut off
        // below to read the filed bytes back.
        ASSERT_TRUE(fields[3].startsWith(QStringLiteral("filed "))) << lines[i].toStdString();
        EXPECT_TRUE(fields[3].endsWith(QStringLiteral("/") + code + QStringLiteral(".bmp")));
        // The normalised page image is what is filed, not the sharpened grey page.
        EXPECT_EQ(ReadFileBytes(fields[3].mid(6)),
                  BmpWriter::Encode(NormalizePage(SharpenedLookTicket::draw(recipe))))
            << code.toStdString();
    }
}

// The session in continuous mode over a folder source: every worn sheet is filed as its page
// image, the counters say how many the sharpened look read, and a sheet that no look reads
// goes to review as before.
TEST_F(StationFixture, ContinuousModeFilesTheWornSheetsReadOnTheSharpenedLook)
{
    // The five recipe sheets go in first, in Recipes() order, so feeder[i] below pairs with
    // codes[i]. The blank sheet is last, matched by feeder.last().
    for (const Recipe recipe : SharpenedLookTicket::Recipes())
        feed(SharpenedLookTicket::draw(recipe));
    // At 1000 x 650 this blank sheet is not 740 x 480, so all three looks are tried on it before
    // it is left unread.
    feed(blank(QSize(1000, 650)));
    controller->setContinuousMode(true);
    startScan();
    settle();

    QStringList codes;
    for (const Recipe recipe : SharpenedLookTicket::Recipes())
        codes.append(QString::fromLatin1(SharpenedLookTicket::code(recipe)));
    // Only the five read sheets give codes, in feed order; the blank sheet adds none.
    EXPECT_EQ(controller->codes(), codes);
    for (qsizetype i = 0; i < codes.size(); ++i)
        EXPECT_EQ(ReadFileBytes(dayFolder + QStringLiteral("/") + codes[i] + QStringLiteral(".bmp")),
                  BmpWriter::Encode(NormalizePage(feeder[i])))
            << codes[i].toStdString();
    // Three decodes for each sheet but the 740 x 480 card (two), three for the blank one.
    EXPECT_EQ(runner->decodes, 3 + 3 + 3 + 2 + 3 + 3);
    // Six sheets scanned: the five recipes, all filed on the sharpened look, plus the blank one
    // counted as Not read. Only the start is compared, so later counters are free.
    EXPECT_TRUE(controller->readStatusText().startsWith(
        QStringLiteral("Scanned 6 · Filed 5 (0 on a second look, 5 sharpened) · Not read 1 ")))
        << controller->readStatusText().toStdString();
    const QStringList review =
        QDir(exportFolder + QStringLiteral("/review/12122026")).entryList({QStringLiteral("*.png")}, QDir::Files);
    // Exactly one png must reach review, named with the _unread suffix. Its pixels must equal the
    // blank sheet's after both are converted to RGB888, so a change of pixel format alone doesn't
    // fail the comparison.
    ASSERT_EQ(review.size(), 1) << review.join(' ').toStdString();
    EXPECT_TRUE(review[0].endsWith(QStringLiteral("_unread.png")));
    EXPECT_EQ(QImage(exportFolder + QStringLiteral("/review/12122026/") + review[0])
                  .convertToFormat(QImage::Format_RGB888),
              feeder.last().convertToFormat(QImage::Format_RGB888));
}

} // namespace
