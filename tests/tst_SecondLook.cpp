// The second look at a page that gave nothing: pages that libdmtx misses once stretched to
// 740 x 480 but finds as scanned, what a page costs in decodes (counted through the decode
// seam), and quorvel-read filing such pages from the files it loaded.
#include "imaging/PageNormalizer.h"
#include "reading/DecodeRunner.h"
#include "reading/BlockingDecode.h"
#include "reading/TicketReader.h"
#include "support/SecondRunFailsRunner.h"
#include "support/ReaderRun.h"
#include "support/CleanCard.h"
#include "support/CountingDecodeRunner.h"
#include "support/ProgramRun.h"
#include "support/SecondLookTicket.h"
#include "support/SymbolFactory.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

using Recipe = SecondLookTicket::Recipe;

// Builds a white RGB page of the given size with nothing drawn on it, so every look at it comes
// back unread; the tables below use it to count what an unread page costs.
QImage blank(QSize size)
{
    QImage page(size, QImage::Format_RGB888);
    page.fill(Qt::white);
    return page;
}

// Fixture shared by every test here; SymbolFactory::UseSystemLibdmtx runs once for the whole
// suite, before any test draws a page.
struct SecondLook : ::testing::Test {
    static void SetUpTestSuite() { SymbolFactory::UseSystemLibdmtx(); }

    // Decodes a page the way the program does: the normalised page first, the page as scanned
    // passed alongside it, default ticket options, and the counting runner, so a test can check
    // how many decodes the page took.
    static DecodeAnswer read(const QImage &scanned, CountingDecodeRunner &runner)
    {
        return DecodePage(NormalizePage(scanned), scanned, TicketDecodeOptions(), runner);
    }
};

// For each recipe, check takes the drawn page and the recipe's expected code and gives an empty
// string when the recipe holds; any other text is its reason and is printed with the recipe's
// name, so one bad recipe does not hide the others.
TEST_F(SecondLook, EveryRecipeIsMissedAfterTheStretchAndFoundAsScanned)
{
    for (const Recipe recipe : SecondLookTicket::Recipes()) {
        const QString name = SecondLookTicket::name(recipe);
        EXPECT_EQ(
            SecondLookTicket::check(SecondLookTicket::draw(recipe), SecondLookTicket::code(recipe)),
            QString())
            << name.toStdString();
    }
}

// Each recipe page must be read, give exactly its own code as its only line, report the AsScanned
// look and cost exactly two decodes: the normalised look that misses, then the as-scanned look
// that finds it. A fresh runner per recipe keeps the counts apart.
TEST_F(SecondLook, RecipePagesGiveTheirCodeFromTheSecondDecode)
{
    for (const Recipe recipe : SecondLookTicket::Recipes()) {
        CountingDecodeRunner runner;
        const DecodeAnswer result = read(SecondLookTicket::draw(recipe), runner);
        const QString name = SecondLookTicket::name(recipe);
        EXPECT_FALSE(result.failed) << result.failure.toStdString() << name.toStdString();
        EXPECT_EQ(TicketCodeOf(result), QString::fromLatin1(SecondLookTicket::code(recipe)))
            << name.toStdString();
        EXPECT_EQ(result.lines(), QStringList{TicketCodeOf(result)}) << name.toStdString();
        EXPECT_EQ(result.look, PageLook::AsScanned) << name.toStdString();
        EXPECT_EQ(runner.decodes, 2) << name.toStdString();
    }
}

// The blanks of 1700 x 1100 and 480 x 740 cost three decodes, while the blank that is already 740
// x 480 costs two. Every page that reads cost one decode, so it never pays for a later look.
TEST_F(SecondLook, WhatAPageCostsInDecodes)
{
    // page only labels a failing row; decodes is the exact count the runner must record; code is
    // the expected ticket code, empty for a page that stays unread.
    struct Case {
        const char *page;
        QImage scanned;
        int decodes;
        QString code;
    } cases[] = {
        // An unread page also gets the sharpened look (tst_SharpenedLook).
        {"blank sheet", blank(QSize(1700, 1100)), 3, QString()},
        {"blank narrow page, turned", blank(QSize(480, 740)), 3, QString()},
        {"blank 740 x 480 landscape page", blank(QSize(740, 480)), 2, QString()},
        {"readable 740 x 480 card", CleanCard({"CARD-1"}), 1, QStringLiteral("CARD-1")},
        {"clean corner sheet", SecondLookTicket::drawClean(Recipe::CornerOfLargeSheet), 1,
         QStringLiteral("CORNER-17")},
        {"clean narrow page", SecondLookTicket::drawClean(Recipe::TurnedOnNarrowPage), 1,
         QStringLiteral("TURN-0")},
        {"clean small photo", SecondLookTicket::drawClean(Recipe::NoisySmallPhoto), 1,
         QStringLiteral("NZ-1048")},
    };
    for (const Case &c : cases) {
        CountingDecodeRunner runner;
        const DecodeAnswer result = read(c.scanned, runner);
        EXPECT_EQ(runner.decodes, c.decodes) << c.page;
        EXPECT_EQ(TicketCodeOf(result), c.code) << c.page;
        // No row may be credited to the as-scanned look, whether it was read by the first decode
        // or not read at all.
        EXPECT_NE(result.look, PageLook::AsScanned) << c.page;
    }
}

// With a null QImage in place of the scanned page there is nothing to look at again: one decode
// only, and the unread page is still no failure.
TEST_F(SecondLook, WithoutThePageAsScannedThereIsNoSecondLook)
{
    CountingDecodeRunner runner;
    const DecodeAnswer result =
        DecodePage(blank(QSize(740, 480)), QImage(), TicketDecodeOptions(), runner);
    EXPECT_EQ(runner.decodes, 1);
    EXPECT_FALSE(result.failed) << result.failure.toStdString();
}

// With one decoder (the looks in turn) and with two (the later looks side by side).
class FailedSecondLook : public SecondLook, public ::testing::WithParamInterface<int>
{
};

// The parameter becomes the runner's decoderCount; the lambda turns 1 and 2 into readable test
// names.
INSTANTIATE_TEST_SUITE_P(SecondLook, FailedSecondLook, ::testing::Values(1, 2),
                         [](const auto &info) { return info.param == 1 ? "OneDecoder" : "TwoDecoders"; });

// The runner must be run exactly twice. Whatever the second run gives, the answer must be an
// unread page and not an error: not failed, an empty failure text, no code and no lines.
TEST_P(FailedSecondLook, IsNoErrorThePageIsNotRead)
{
    SecondRunFailsRunner runner;
    runner.decoderCount = GetParam();
    const QImage scanned = SecondLookTicket::draw(Recipe::CornerOfLargeSheet);
    // The sharpened look would read this page: left out, the second look is the last.
    const PageReadOptions twoLooks(TicketDecodeOptions(), {PageLook::Normalised, PageLook::AsScanned});
    const DecodeAnswer result =
        DecodePage(NormalizePage(scanned), scanned, twoLooks, runner);
    EXPECT_EQ(runner.runs, 2);
    EXPECT_FALSE(result.failed) << result.failure.toStdString();
    EXPECT_TRUE(result.failure.isEmpty());
    EXPECT_TRUE(TicketCodeOf(result).isEmpty());
    EXPECT_TRUE(result.lines().isEmpty());
}

// Each recipe page is saved as <code>.png in a temporary folder, and the program is run with
// --export into a subfolder followed by every file. It must exit with 0 and print one
// tab-separated line of four fields per file: the third is the code and the fourth starts with
// "filed ".
TEST_F(SecondLook, QuorvelReadFilesThePagesFromTheFilesItLoaded)
{
    QTemporaryDir dir;
    const QString exportFolder = dir.filePath(QStringLiteral("export"));
    QStringList files;
    for (const Recipe recipe : SecondLookTicket::Recipes()) {
        const QString file = dir.filePath(QString::fromLatin1(SecondLookTicket::code(recipe)) +
                                          QStringLiteral(".png"));
        ASSERT_TRUE(SecondLookTicket::draw(recipe).save(file));
        files.append(file);
    }
    // The arguments are --export, the export folder, then the files in recipe order; the temporary
    // folder is passed as the second argument.
    const ReaderRun run = ReaderRun::Of(QStringList{QStringLiteral("--export"), exportFolder} + files, dir.path(),
                                        QString(), 120000);
    EXPECT_EQ(run.exitCode, 0);
    const QStringList &lines = run.lines;
    ASSERT_EQ(lines.size(), files.size());
    // Output line i is checked against recipe i, so the lines must come out in the order the files
    // were given.
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QStringList fields = lines[i].split(u'\t');
        ASSERT_EQ(fields.size(), 4) << lines[i].toStdString();
        const QString code =
            QString::fromLatin1(SecondLookTicket::code(SecondLookTicket::Recipes()[i]));
        EXPECT_EQ(fields[2], code);
        ASSERT_TRUE(fields[3].startsWith(QStringLiteral("filed "))) << lines[i].toStdString();
        // The 740 x 480 page image is what is filed, as with any other page.
        const QImage filed(fields[3].mid(6));
        EXPECT_EQ(filed.size(), QSize(740, 480));
        // The filed image is named after the code with a .bmp suffix, after a "/".
        EXPECT_TRUE(fields[3].endsWith(QStringLiteral("/") + code + QStringLiteral(".bmp")));
    }
}

} // namespace
