// The record of a day's review folder: each kept file's line, the filings begun and the
// decisions, read back as written; files without a line listed by their names; a decision that
// counts only once its line is there.
#include "station/ReviewRecord.h"

#include "base/FileWrite.h"
#include "support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>

namespace {

const QDateTime kMorning(QDate(2026, 12, 12), QTime(8, 0, 1));

ReviewItem Kept(const QString &file, const QString &reason, int minutes)
{
    ReviewItem item;
    item.file = file;
    item.kind = ReviewRecord::KindOfName(file);
    item.reason = reason;
    item.time = kMorning.addSecs(60 * minutes);
    item.sheet = minutes + 1;
    item.source = QStringLiteral("Feeder: tickets");
    return item;
}

TEST(ReviewRecord, WhatAFilesNameSaysItIs)
{
    const struct
    {
        const char *file;
        ReviewItem::Kind kind;
    } cases[] = {
        {"080001_1_unread.png", ReviewItem::Kind::Unread},
        {"080001_2_refused.png", ReviewItem::Kind::Refused},
        {"080001_3_notfiled.png", ReviewItem::Kind::NotFiled},
        {"080001_4_cleared.png", ReviewItem::Kind::Cleared},
        {"080001_5_deleted.png", ReviewItem::Kind::Deleted},
        {"held-20261212-080001/page-1.bmp", ReviewItem::Kind::Held},
        {"held-20261212-080001/codes.txt", ReviewItem::Kind::Kept},
        {"080001_6_cleared.txt", ReviewItem::Kind::Kept},
        {"080001_7_zel_12122026.txt", ReviewItem::Kind::Kept},
        // The earlier image of a repeated code, whatever the code says.
        {"080001_8_X_unread.bmp", ReviewItem::Kind::Kept},
        {"080001_9_TK-1.bmp", ReviewItem::Kind::Kept},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReviewRecord::KindOfName(QString::fromUtf8(c.file)), c.kind) << c.file;
}

TEST(ReviewRecord, ItemsFilingsAndDecisionsReadBackAsWritten)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("review/12122026"));
    ReviewRecord record(folder);
    // Fields that would break a line: a code with a tab, a reason over two lines, a backslash, a
    // control character.
    record.add(Kept(QStringLiteral("080101_2_refused.png"), QStringLiteral("A\tB"), 1));
    record.add(Kept(folder + QStringLiteral("/080001_1_unread.png"), QStringLiteral("lost\nthe \\ library\x01"), 0));
    record.add(Kept(QStringLiteral("080201_3_notfiled.png"), QStringLiteral("TK-7"), 2));
    record.beginFiling(QStringLiteral("080201_3_notfiled.png"), QStringLiteral("TK-7"));
    record.decide(QStringLiteral("080001_1_unread.png"), ReviewItem::Decision::Keyed, QStringLiteral("TK-5"),
                  QString(), kMorning.addSecs(3600), QStringLiteral("clerk"));

    ReviewRecord again(folder);
    again.load();
    ASSERT_EQ(again.items().size(), 3);
    // Oldest first.
    const ReviewItem &unread = again.items()[0];
    EXPECT_EQ(unread.file, QStringLiteral("080001_1_unread.png"));
    EXPECT_EQ(unread.reason, QStringLiteral("lost\nthe \\ library\x01"));
    EXPECT_EQ(unread.decision, ReviewItem::Decision::Keyed);
    EXPECT_EQ(unread.code, QStringLiteral("TK-5"));
    EXPECT_EQ(unread.account, QStringLiteral("clerk"));
    EXPECT_EQ(unread.decidedAt, kMorning.addSecs(3600));
    const ReviewItem &refused = again.items()[1];
    EXPECT_EQ(refused.kind, ReviewItem::Kind::Refused);
    EXPECT_EQ(refused.reason, QStringLiteral("A\tB"));
    EXPECT_EQ(refused.sheet, 2);
    EXPECT_EQ(refused.source, QStringLiteral("Feeder: tickets"));
    EXPECT_FALSE(refused.found);
    // A filing begun and not decided: offered again, with the code it was being filed under.
    const ReviewItem &notFiled = again.items()[2];
    EXPECT_TRUE(notFiled.isUndecided());
    EXPECT_EQ(notFiled.filingCode, QStringLiteral("TK-7"));
    QStringList undecided;
    for (const ReviewItem &item : again.undecided())
        undecided.append(item.file);
    EXPECT_EQ(undecided, (QStringList{"080101_2_refused.png", "080201_3_notfiled.png"}));
    // One line each, UTF-8, no half line.
    EXPECT_EQ(ReadFileBytes(again.path()).count('\n'), 5);
}

// Pages kept before the record existed, or a kill between a file and its line: listed by their
// names, the deleted page as decided, the lists and the earlier images as kept only.
TEST(ReviewRecord, FilesWithoutALineAreListedAsFound)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("review/12122026"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/held-20261212-070000")));
    for (const char *name : {"070001_1_unread.png", "070002_2_deleted.png", "070003_3_cleared.txt", "070004_4_TK-1.bmp",
                             "held-20261212-070000/page-1.bmp", ".quorvel-tmp-abcdef"})
        ASSERT_TRUE(WriteFileBytes(folder + QLatin1Char('/') + QString::fromUtf8(name), "bytes"));
    ReviewRecord record(folder);
    record.add(Kept(QStringLiteral("070001_1_unread.png"), QString(), 0));
    record.load();
    ASSERT_EQ(record.items().size(), 5);
    QStringList undecided;
    for (const ReviewItem &item : record.undecided())
        undecided.append(item.file);
    EXPECT_EQ(undecided.size(), 2);
    EXPECT_TRUE(undecided.contains(QStringLiteral("070001_1_unread.png")));
    EXPECT_TRUE(undecided.contains(QStringLiteral("held-20261212-070000/page-1.bmp")));
    EXPECT_FALSE(record.item(QStringLiteral("070001_1_unread.png"))->found);
    EXPECT_TRUE(record.item(QStringLiteral("070002_2_deleted.png"))->found);
    EXPECT_EQ(record.item(QStringLiteral("070002_2_deleted.png"))->decision, ReviewItem::Decision::Deleted);
    EXPECT_FALSE(record.item(QStringLiteral("070004_4_TK-1.bmp"))->isItem());
}

// The record is replaced whole: a write that fails (a full disk) leaves the record as it was,
// and says so; the decision does not count.
TEST(ReviewRecord, ARecordThatCantBeWrittenStaysAsItWas)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("review/12122026"));
    ReviewRecord record(folder);
    record.add(Kept(QStringLiteral("080001_1_unread.png"), QString(), 0));
    const QByteArray before = ReadFileBytes(record.path());
    struct FullDisk : FileWrite::Seam
    {
        int before(FileWrite::Operation operation, const QByteArray &) override
        {
            return operation == FileWrite::Operation::Write ? ENOSPC : 0;
        }
    } fullDisk;
    FileWrite::SetSeamForTesting(&fullDisk);
    EXPECT_THROW(record.decide(QStringLiteral("080001_1_unread.png"), ReviewItem::Decision::SetAside, QString(),
                               QStringLiteral("torn"), kMorning, QStringLiteral("clerk")),
                 std::exception);
    FileWrite::SetSeamForTesting(nullptr);
    EXPECT_EQ(ReadFileBytes(record.path()), before);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"review.tsv"});
    ReviewRecord again(folder);
    again.load();
    EXPECT_EQ(again.undecided().size(), 1);
}

} // namespace
