// The review folder: names, seq, exclusive creation, lossless pages, and when nothing can be
// kept. Real files in a folder of the test's own.
#include "base/QuorvelError.h"
#include "reading/ReviewFolder.h"
#include "support/FileBytes.h"
#include "support/PermissionBitsThread.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <unistd.h>

namespace
{

// The fixed clock that every expected name below comes from: it files pages under review/05032026
// in the export folder, and each file name starts with 090402.
const QDateTime kNow(QDate(2026, 3, 5), QTime(9, 4, 2));

// Lists plain files only, sorted so that comparisons don't depend on the order the directory
// returns them in. A subfolder that has a file's name is left out of the list.
QStringList entries(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files);
    names.sort();
    return names;
}

// Returns the message of the QuorvelError the call throws, or an empty string when it throws
// nothing. A keep that succeeds therefore never matches an expected failure, and any other
// exception type still escapes.
QString failureOf(const std::function<void()> &keep)
{
    try {
        keep();
    } catch (const QuorvelError &error) {
        return error.message();
    }
    return QString();
}

// SetUp makes only the export folder. The dated review folder under it is left for ReviewFolder to
// create, as the first test relies on.
struct ReviewFixture : ::testing::Test {
    QTemporaryDir dir;
    QString exportFolder = dir.filePath(QStringLiteral("export"));
    QString folder = exportFolder + QStringLiteral("/review/05032026");
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(exportFolder)); }
};

TEST_F(ReviewFixture, PagesWithinTheSameSecondKeepOneFileEach)
{
    // The second page differs from the first by one pixel. Two keeps in the same second must then
    // take seq 1 and 2, and each file must hold its own page rather than the other's.
    QImage first(300, 200, QImage::Format_RGB888);
    first.fill(Qt::white);
    QImage second = first;
    second.setPixelColor(7, 9, QColor(1, 2, 3));
    const ReviewFolder review(exportFolder, kNow);
    EXPECT_EQ(review.keepUnread(first), folder + QStringLiteral("/090402_1_unread.png"));
    EXPECT_EQ(review.keepUnread(second), folder + QStringLiteral("/090402_2_unread.png"));
    // The saved file may load in another format, so it is converted back before the pixels are
    // compared.
    EXPECT_EQ(QImage(folder + QStringLiteral("/090402_1_unread.png"))
                  .convertToFormat(QImage::Format_RGB888),
              first);
    EXPECT_EQ(QImage(folder + QStringLiteral("/090402_2_unread.png"))
                  .convertToFormat(QImage::Format_RGB888),
              second);
}

TEST_F(ReviewFixture, ScannedDepthsAreKeptWithoutLoss)
{
    // A ramp of grey values, so that a save that loses or narrows grey levels gives a different
    // image.
    QImage grey(64, 48, QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            grey.scanLine(y)[x] = uchar(x * 4 + y);
    // A 1-bit page with one set pixel checks that bilevel scans are not widened or thresholded
    // wrongly.
    QImage bilevel(64, 48, QImage::Format_Mono);
    bilevel.fill(0);
    bilevel.setPixel(5, 5, 1);
    for (const QImage &page : {grey, bilevel}) {
        // Converting the loaded file to the page's own format means equality holds only if no
        // pixel changed at that depth.
        const QString kept = ReviewFolder(exportFolder, kNow).keepUnread(page);
        EXPECT_EQ(QImage(kept).convertToFormat(page.format()), page) << kept.toStdString();
    }
}

// The seq runs across the whole day's folder. The highest is 7, from another time, and
// notes_99.txt doesn't count. The next number, 8, is taken by a folder, so the kept file gets 9.
TEST_F(ReviewFixture, SeqFollowsTheHighestInTheFolderAndPassesOverATakenName)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(WriteFileBytes(folder + QStringLiteral("/235959_7_unread.png"), "x"));
    ASSERT_TRUE(WriteFileBytes(folder + QStringLiteral("/notes_99.txt"), "x"));
    // A name taken by something that is no kept file (another station's folder being made).
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/090402_8_AB-1.bmp")));
    // The earlier image lives outside the review folder. keepReplaced copies it and leaves the
    // source in place.
    const QString filed = dir.filePath(QStringLiteral("AB-1.bmp"));
    ASSERT_TRUE(WriteFileBytes(filed, "earlier image"));

    const QString kept =
        ReviewFolder(exportFolder, kNow).keepReplaced(filed, QStringLiteral("AB-1"));
    EXPECT_EQ(kept, folder + QStringLiteral("/090402_9_AB-1.bmp"));
    EXPECT_EQ(ReadFileBytes(kept), "earlier image");
    EXPECT_EQ(ReadFileBytes(filed), "earlier image");
    EXPECT_EQ(entries(folder),
              (QStringList{"090402_9_AB-1.bmp", "235959_7_unread.png", "notes_99.txt"}));

    // A file another station has just kept under the next name. Made here in a review folder
    // that takes files but can't be listed (a drop box on a share), so that the seq can't pass
    // it by: the name is taken when the file is created.
    ASSERT_TRUE(WriteFileBytes(folder + QStringLiteral("/090402_1_AB-1.bmp"), "another station's"));
    // Write and search but no read: the folder can't be listed, so the seq starts at 1. Seq 1 is
    // already taken, so only exclusive creation moves the keep on to 2.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::WriteOwner | QFile::ExeOwner));
    QString listed = QStringLiteral("not asked");
    QString keptInDropBox;
    // The listing is taken inside the same run, and the assertion below checks it came back empty.
    // This proves the folder really could not be listed.
    PermissionBitsThread::Run([&] {
        listed = QDir(folder).entryList(QDir::Files).join(QLatin1Char(' '));
        keptInDropBox =
            ReviewFolder(exportFolder, kNow).keepReplaced(filed, QStringLiteral("AB-1"));
    });
    // Read permission comes back before any ASSERT, which returns early. Otherwise the temporary
    // folder would be left unlistable for its removal.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner));
    ASSERT_EQ(listed, QString()) << "the folder could be listed";
    EXPECT_EQ(keptInDropBox, folder + QStringLiteral("/090402_2_AB-1.bmp"));
    EXPECT_EQ(ReadFileBytes(folder + QStringLiteral("/090402_1_AB-1.bmp")), "another station's");
    EXPECT_EQ(ReadFileBytes(keptInDropBox), "earlier image");
}

TEST_F(ReviewFixture, TwoWritersAtOnceKeepEveryPageInAFileOfItsOwn)
{
    // Two stations (or a station and a second window) keeping pages into one review folder at
    // the same moment: each sees the same highest seq before it creates its file.
    constexpr int kEach = 100;
    // Each writer builds its ReviewFolder and then waits here. Both start keeping at once and see
    // the same highest seq.
    std::latch bothReady(2);
    QStringList kept[2];
    QStringList failures[2];
    const auto writer = [&](int w) {
        const ReviewFolder review(exportFolder, kNow);
        bothReady.arrive_and_wait();
        for (int i = 0; i < kEach; ++i) {
            QImage page(8, 8, QImage::Format_Grayscale8);
            // Each page's grey is unique, from 0 to 199. Pixel (0,0) of a file then tells which
            // page it holds.
            page.fill(uint(w * kEach + i));
            // Failures are collected rather than let out of the thread, where an uncaught
            // exception would end the process.
            try {
                kept[w].append(review.keepUnread(page));
            } catch (const QuorvelError &error) {
                failures[w].append(error.message());
            }
        }
    };
    std::thread first(writer, 0);
    std::thread second(writer, 1);
    first.join();
    second.join();

    EXPECT_EQ(failures[0] + failures[1], QStringList());
    // 200 files means no name was kept twice.
    EXPECT_EQ(entries(folder).size(), 2 * kEach);
    // Every page is in the file it was kept as, not overwritten by the other writer's.
    int wrong = 0;
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < kept[w].size(); ++i)
            wrong += qGray(QImage(kept[w][i]).pixel(0, 0)) != w * kEach + i;
    EXPECT_EQ(wrong, 0);
}

TEST_F(ReviewFixture, NothingIsKeptWithoutAWritableExportFolder)
{
    QImage page(10, 10, QImage::Format_RGB888);
    page.fill(Qt::white);
    const QString missing = dir.filePath(QStringLiteral("missing"));
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    ASSERT_TRUE(QDir().mkpath(blocked));
    // A file named review sits where the review folder would go. The export folder is writable,
    // yet the expected failure says it is not.
    ASSERT_TRUE(
        WriteFileBytes(blocked + QStringLiteral("/review"), "a file where the folder goes"));
    struct Case {
        QString exportFolder;
        QString failure;
    } cases[] = {
        {QString(), QStringLiteral("no export folder is set")},
        {missing, QStringLiteral("the export folder \"%1\" does not exist").arg(missing)},
        {blocked, QStringLiteral("the export folder \"%1\" is not writable").arg(blocked)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(failureOf([&] { ReviewFolder(c.exportFolder, kNow).keepUnread(page); }),
                  c.failure)
            << c.exportFolder.toStdString();
    // A failed keep creates no missing export folder and leaves the blocking file as it was.
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_TRUE(QFileInfo(blocked + QStringLiteral("/review")).isFile());
}

TEST_F(ReviewFixture, AReadOnlyExportFolderKeepsNothing)
{
    // Root passes permission bits, so the keep would succeed and the check would mean nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permission bits don't stop root";
    ASSERT_TRUE(QFile::setPermissions(exportFolder, QFile::ReadOwner | QFile::ExeOwner));
    QImage page(10, 10, QImage::Format_RGB888);
    page.fill(Qt::white);
    EXPECT_EQ(failureOf([&] { ReviewFolder(exportFolder, kNow).keepUnread(page); }),
              QStringLiteral("the export folder \"%1\" is not writable").arg(exportFolder));
    // Write permission is restored so that the temporary folder can be removed.
    QFile::setPermissions(exportFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace
