// The strip's page commands: delete, the two moves and the exact rotations, on the selected page.
#include "imaging/Rotation.h"
#include "support/ImagingSamples.h"
#include "strip/PageCommands.h"
#include "strip/StripPages.h"

#include <QString>
#include <gtest/gtest.h>

namespace {

// A page that knows its letter: a 1-pixel high strip whose width is the letter's place + 1.
QImage LetterPage(char letter)
{
    // The width carries the letter: 'A' gives width 1 and 'D' gives width 4. The height stays 1 so
    // the pages are tiny.
    QImage page(letter - 'A' + 1, 1, QImage::Format_RGB888);
    // Filled so the pixels are defined. The tests read back only the width.
    page.fill(Qt::white);
    return page;
}

// Appends the pages in string order, then selects. The selection comes after the appends, so any
// index into the filled strip is valid. The rows pass -1 for "nothing selected".
void Fill(StripPages &pages, const std::string &letters, int selected)
{
    for (const char letter : letters)
        pages.appendImage(LetterPage(letter));
    pages.setSelectedImage(selected);
}

std::string Letters(const StripPages &pages)
{
    std::string letters;
    for (int i = 0; i < pages.imageCount(); ++i)
        letters += static_cast<char>('A' + pages.image(i).width() - 1);
    return letters;
}

// One table case: the strip's letters and selection before a command, and what the command must
// leave.
struct CommandRow
{
    const char *name;
    void (*command)(StripPages &);
    std::string before;
    int selected;
    std::string after;
    int selectedAfter;
};

TEST(PageCommands, DeleteAndMoves)
{
    // The selection keeps its index, not its page. "ABCDE" with 3 moved to the front gives "DABCE"
    // with 3 still selected, which is now C. "Forward" swaps the selected page with the one before
    // it. Deleting the last page moves the selection to the new last page, and deleting the only
    // page leaves -1.
    const std::vector<CommandRow> rows = {
        {"delete the last of three", DeleteSelectedPage, "ABC", 2, "AB", 1},
        {"delete the only page", DeleteSelectedPage, "A", 0, "", -1},
        {"delete the first", DeleteSelectedPage, "ABC", 0, "BC", 0},
        {"delete a middle page", DeleteSelectedPage, "ABCDE", 1, "ACDE", 1},
        {"delete without selection", DeleteSelectedPage, "ABC", -1, "ABC", -1},
        {"delete in an empty strip", DeleteSelectedPage, "", -1, "", -1},
        {"to the front", MoveSelectedPageToFront, "ABCDE", 3, "DABCE", 3},
        {"to the front, the last", MoveSelectedPageToFront, "ABCDE", 4, "EABCD", 4},
        {"to the front, the first", MoveSelectedPageToFront, "ABCDE", 0, "ABCDE", 0},
        {"to the front without selection", MoveSelectedPageToFront, "ABCDE", -1, "ABCDE", -1},
        {"forward", MoveSelectedPageForward, "ABCDE", 3, "ABDCE", 3},
        {"forward, the first", MoveSelectedPageForward, "ABCDE", 0, "ABCDE", 0},
        {"forward without selection", MoveSelectedPageForward, "ABCDE", -1, "ABCDE", -1},
        {"forward in an empty strip", MoveSelectedPageForward, "", -1, "", -1},
    };
    for (const CommandRow &row : rows) {
        // All rows run in one test, so each failure is labelled with its row's name.
        SCOPED_TRACE(row.name);
        // A fresh strip per row, so no row sees another row's pages.
        StripPages pages;
        Fill(pages, row.before, row.selected);
        row.command(pages);
        EXPECT_EQ(Letters(pages), row.after);
        EXPECT_EQ(pages.selectedImage(), row.selectedAfter);
    }
}

TEST(PageCommands, RepeatedForwardMoveSwapsTheSamePagesBackAndForth)
{
    StripPages pages;
    Fill(pages, "ABCD", 2);
    // With C selected at index 2, C and B swap, and index 2 now holds B. The second move swaps
    // them back.
    MoveSelectedPageForward(pages);
    EXPECT_EQ(Letters(pages), "ACBD");
    MoveSelectedPageForward(pages);
    EXPECT_EQ(Letters(pages), "ABCD");
    EXPECT_EQ(pages.selectedImage(), 2);
}

StripPages &PatternPages(StripPages &pages, int selected)
{
    // Two pages that differ in size and format, so a turn of the wrong page, or a change of
    // format, shows up.
    pages.appendImage(PatternImage(7, 3, QImage::Format_RGB888));
    pages.appendImage(PatternImage(5, 4, QImage::Format_Grayscale8));
    pages.setSelectedImage(selected);
    return pages;
}

TEST(PageCommands, RotationWithoutSelectionTurnsTheFirstPage)
{
    StripPages pages;
    PatternPages(pages, -1);
    const QImage second = pages.image(1);
    RotateSelectedPage(pages, 90);
    // With no selection, the rotation acts on page 0 and selects it.
    EXPECT_EQ(pages.selectedImage(), 0);
    EXPECT_EQ(pages.image(0), RotateQuarterCcw(PatternImage(7, 3, QImage::Format_RGB888)));
    // A quarter turn swaps the sides: 7x3 becomes 3x7.
    EXPECT_EQ(pages.image(0).size(), QSize(3, 7));
    EXPECT_EQ(pages.image(1), second);
}

TEST(PageCommands, FourQuarterTurnsGiveThePageBackAndTwoEqualAHalfTurn)
{
    StripPages turned;
    StripPages halfTurned;
    PatternPages(turned, 1);
    PatternPages(halfTurned, 1);
    const QImage scanned = turned.image(1);

    RotateSelectedPage(turned, 90);
    // The second page, 5x4, becomes 4x5 after one quarter turn.
    EXPECT_EQ(turned.image(1).size(), QSize(4, 5));
    RotateSelectedPage(turned, 90);
    RotateSelectedPage(halfTurned, 180);
    EXPECT_EQ(halfTurned.image(1).size(), scanned.size());
    // The pattern is not symmetric, so a half turn that did nothing would fail here.
    EXPECT_NE(halfTurned.image(1), scanned);
    EXPECT_EQ(turned.image(1), halfTurned.image(1));
    RotateSelectedPage(turned, 90);
    RotateSelectedPage(turned, 90);
    // Four exact quarter turns give back the scanned pixels and keep Grayscale8.
    EXPECT_EQ(turned.image(1), scanned);
    EXPECT_EQ(turned.image(1).format(), QImage::Format_Grayscale8);
    EXPECT_EQ(turned.selectedImage(), 1);
}

TEST(PageCommands, RotationOfAnEmptyStripDoesNothing)
{
    StripPages pages;
    RotateSelectedPage(pages, 180);
    EXPECT_EQ(pages.imageCount(), 0);
    EXPECT_EQ(pages.selectedImage(), -1);
}

// Each page keeps who it is through the commands: the same pixels scanned twice are two pages, a
// move keeps a page's key, a turn makes a new revision of it (and a page turned is no longer
// finished), a delete takes its key with it.
TEST(PageCommands, EachPageKeepsItsKeyAndATurnMakesANewRevision)
{
    StripPages pages;
    const QImage same = PatternImage(30, 20, QImage::Format_RGB888);
    pages.appendImage(same);
    pages.appendImage(same);
    pages.appendImage(PatternImage(20, 30, QImage::Format_RGB888));
    // The first two pages have identical pixels yet get distinct ids.
    const PageKey first = pages.key(0), second = pages.key(1), third = pages.key(2);
    EXPECT_NE(first.id, second.id);
    EXPECT_FALSE(first.isNull());

    pages.setSelectedImage(2);
    // The order goes from first, second, third to third, first, second. Each key moves with its
    // page.
    MoveSelectedPageToFront(pages);
    EXPECT_EQ(pages.key(0), third);
    EXPECT_EQ(pages.indexOf(first), 1);

    pages.setFinished(second);
    // second now sits at index 2.
    EXPECT_TRUE(pages.isFinished(2));
    pages.setSelectedImage(2);
    RotateSelectedPage(pages, 90);
    // A turn replaces the key with its next revision. The old key is then found nowhere, and the
    // finished mark is cleared.
    EXPECT_EQ(pages.key(2), second.nextRevision());
    EXPECT_EQ(pages.indexOf(second), -1);
    EXPECT_FALSE(pages.isFinished(2));

    pages.setSelectedImage(0);
    // Index 0 holds third, so its key goes, and first moves up to 0.
    DeleteSelectedPage(pages);
    EXPECT_EQ(pages.indexOf(third), -1);
    EXPECT_EQ(pages.indexOf(first), 0);
}

} // namespace
