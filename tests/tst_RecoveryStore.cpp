// What a crash would lose, kept on disk: the codes and the strip's pages come back as they were
// kept, the list only ever names whole page files, and a discarded copy goes to the review folder.
#include "imaging/BmpWriter.h"
#include "support/FileBytes.h"
#include "support/ImagingSamples.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnv.h"
#include "station/RecoveryStore.h"
#include "strip/StripPages.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

namespace {

QStringList pageFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("page-*.bmp")}, QDir::Files, QDir::Name);
}

// The list's lines that start with word.
QStringList listLines(const QString &folder, const QString &word)
{
    const QStringList lines = QString::fromUtf8(ReadFileBytes(folder + "/held.txt")).split('\n');
    return lines.filter(QRegularExpression("^" + word + " "));
}

// The page files with their inode numbers: a file written again gets another.
std::map<QString, ino_t> pageInodes(const QString &folder)
{
    std::map<QString, ino_t> inodes;
    for (const QString &file : pageFiles(folder)) {
        struct stat info {};
        if (stat(QFile::encodeName(folder + '/' + file).constData(), &info) == 0)
            inodes[file] = info.st_ino;
    }
    return inodes;
}

struct RecoveryStoreTest : ::testing::Test
{
    QTemporaryDir dir;
    QString folder;
    StripPages pages;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.filePath(QStringLiteral("state/quorvel"));
    }
};

TEST_F(RecoveryStoreTest, CodesAndPagesComeBackAsKeptInAnOwnerOnlyFolder)
{
    const QImage colour = PatternImage(31, 17, QImage::Format_RGB888);
    const QImage mono = PatternImage(40, 9, QImage::Format_Mono);
    pages.appendImage(colour);
    pages.appendImage(mono);
    RecoveryStore held(folder);
    held.keep({"TK-1", "TK 2 ไทย", "TK-3"}, 1, pages);
    // Owner bits only: nothing for the group or others.
    const int ownerGroupOther = 0x7077;
    EXPECT_EQ(int(QFileInfo(folder).permissions()) & ownerGroupOther, 0x7000);

    // Another run reads it: the codes, how many were exported, the pages at their own depth.
    const RecoveryStore::Contents back = RecoveryStore(folder).load();
    EXPECT_EQ(back.codes, (QStringList{"TK-1", "TK 2 ไทย", "TK-3"}));
    EXPECT_EQ(back.exported, 1);
    ASSERT_EQ(back.pages.size(), 2u);
    EXPECT_EQ(back.pages[0], colour);
    EXPECT_EQ(back.pages[1].format(), QImage::Format_Mono);
    EXPECT_EQ(back.pages[1].convertToFormat(QImage::Format_RGB32), mono.convertToFormat(QImage::Format_RGB32));
    EXPECT_FALSE(back.nothingToLose());
}

TEST_F(RecoveryStoreTest, UnchangedPagesKeepTheirFilesAndDroppedOnesGo)
{
    pages.appendImage(PatternImage(20, 10, QImage::Format_RGB888));
    pages.appendImage(PatternImage(21, 10, QImage::Format_RGB888));
    RecoveryStore held(folder);
    held.keep({}, 0, pages);
    const QStringList first = pageFiles(folder);
    ASSERT_EQ(first.size(), 2);

    pages.removeImage(0);
    pages.appendImage(PatternImage(22, 10, QImage::Format_RGB888));
    held.keep({"A"}, 0, pages);
    const QStringList second = pageFiles(folder);
    ASSERT_EQ(second.size(), 2);
    EXPECT_TRUE(second.contains(first[1]));   // the page that stayed kept its file
    EXPECT_FALSE(second.contains(first[0]));  // the removed page's file went

    // A run that restored them writes no page again, only the list.
    RecoveryStore again(folder);
    const RecoveryStore::Contents back = again.load();
    StripPages restored;
    for (const QImage &page : back.pages)
        restored.appendImage(page);
    again.keep(back.codes, back.exported, restored);
    EXPECT_EQ(pageFiles(folder), second);

    again.clear();
    EXPECT_TRUE(pageFiles(folder).isEmpty());
    EXPECT_TRUE(RecoveryStore(folder).load().isEmpty());
}

// A kill between a page's file and the list leaves a file the list does not name: it is not
// offered, and the next keep removes it. A damaged list offers nothing.
TEST_F(RecoveryStoreTest, AKillBeforeTheListIsWrittenLeavesTheLastList)
{
    pages.appendImage(PatternImage(20, 10, QImage::Format_RGB888));
    RecoveryStore held(folder);
    held.keep({"KEPT"}, 0, pages);
    ASSERT_TRUE(WriteFileBytes(folder + "/page-1-99.bmp", BmpWriter::Encode(PatternImage(5, 5, QImage::Format_RGB888))));

    const RecoveryStore::Contents back = RecoveryStore(folder).load();
    EXPECT_EQ(back.codes, QStringList{"KEPT"});
    EXPECT_EQ(back.pages.size(), 1u);
    held.keep({"KEPT"}, 0, pages);
    EXPECT_EQ(pageFiles(folder).size(), 1);

    ASSERT_TRUE(WriteFileBytes(folder + "/held.txt", "something else\ncode X\n"));
    EXPECT_TRUE(RecoveryStore(folder).load().isEmpty());
}

TEST_F(RecoveryStoreTest, DiscardedWorkIsCopiedToTheReviewFolder)
{
    const QImage page = PatternImage(12, 8, QImage::Format_RGB888);
    pages.appendImage(page);
    RecoveryStore held(folder);
    held.keep({"OLD-1", "NEW-2"}, 1, pages);
    const QString review = dir.filePath(QStringLiteral("export/review"));
    const QString copy = held.copyTo(review, QDateTime(QDate(2026, 3, 5), QTime(8, 9, 10)));
    EXPECT_EQ(copy, review + "/held-20260305-080910");
    EXPECT_EQ(ReadFileBytes(copy + "/codes.txt"), QByteArray("OLD-1 (exported)\r\nNEW-2\r\n"));
    EXPECT_EQ(ReadFileBytes(copy + "/page-1.bmp"), BmpWriter::Encode(page));
}

// A sheet read ahead is out of the feeder before it is a page: it is kept as "ahead", comes back
// after the pages, and when it enters the strip its file becomes the page's without a copy.
TEST_F(RecoveryStoreTest, ASheetReadAheadIsKeptAfterThePagesAndMovesIntoTheStripWithoutACopy)
{
    const QImage page = PatternImage(20, 10, QImage::Format_RGB888);
    const QImage sheet = PatternImage(23, 10, QImage::Format_RGB888);
    pages.appendImage(page);
    RecoveryStore held(folder);
    held.keep({"A"}, 0, pages);
    const QStringList pageLines = listLines(folder, "page");
    held.keepReadAhead(sheet);
    held.keep({"A"}, 0, pages);
    const auto files = pageInodes(folder);
    ASSERT_EQ(files.size(), 2u);
    const QStringList ahead = listLines(folder, "ahead");
    ASSERT_EQ(ahead.size(), 1);
    const QString aheadFile = ahead.front().mid(6);
    EXPECT_TRUE(files.count(aheadFile));
    EXPECT_EQ(listLines(folder, "page"), pageLines);

    // A kill now: the next run offers the sheet where it would have gone, after the pages.
    const RecoveryStore::Contents back = RecoveryStore(folder).load();
    ASSERT_EQ(back.pages.size(), 2u);
    EXPECT_EQ(back.pages[0], page);
    EXPECT_EQ(back.pages[1], sheet);

    // It enters the strip (after the last page, as a release puts it).
    pages.appendImage(sheet);
    held.keep({"A"}, 0, pages);
    EXPECT_EQ(pageInodes(folder), files);
    EXPECT_EQ(listLines(folder, "page"), pageLines + QStringList{"page " + aheadFile});
    EXPECT_TRUE(listLines(folder, "ahead").isEmpty());

    // Now it is a page like the others: filed and gone from the strip, its file goes too.
    pages.removeImage(1);
    held.keep({"A", "B"}, 0, pages);
    EXPECT_EQ(pageFiles(folder).size(), 1);
    EXPECT_FALSE(pageFiles(folder).contains(aheadFile));
    EXPECT_TRUE(listLines(folder, "ahead").isEmpty());
}

TEST_F(RecoveryStoreTest, ClearForgetsASheetReadAhead)
{
    RecoveryStore held(folder);
    held.keepReadAhead(PatternImage(23, 10, QImage::Format_RGB888));
    held.keep({}, 0, pages);
    ASSERT_EQ(RecoveryStore(folder).load().pages.size(), 1u);
    held.clear();
    held.keep({}, 0, pages);
    EXPECT_TRUE(pageFiles(folder).isEmpty());
    EXPECT_TRUE(listLines(folder, "ahead").isEmpty());
    EXPECT_TRUE(RecoveryStore(folder).load().isEmpty());
}

TEST(RecoveryStoreFolder, FollowsXdgStateHomeOrTheHomesLocalState)
{
    const ScopedEnv home("HOME", "/home/operator");
    {
        const ScopedEnv state("XDG_STATE_HOME", "/var/state-of-mine");
        EXPECT_EQ(RecoveryStore::DefaultFolder(), QStringLiteral("/var/state-of-mine/quorvel"));
    }
    for (const char *unusable : {"", "relative/state"}) {
        const ScopedEnv state("XDG_STATE_HOME", unusable);
        EXPECT_EQ(RecoveryStore::DefaultFolder(), QStringLiteral("/home/operator/.local/state/quorvel")) << unusable;
    }
}

} // namespace
