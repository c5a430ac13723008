// Every writer of the program on a full disk: a write that can't be finished leaves the earlier
// file whole, leaves no stray file beside it, and says why where the writer reports at all.
#include "app/IniFile.h"
#include "base/FileWrite.h"
#include "base/QuorvelError.h"
#include "imaging/BmpWriter.h"
#include "reading/CodeListExport.h"
#include "reading/ReviewFolder.h"
#include "reading/TicketFiling.h"
#include "station/RecoveryStore.h"
#include "strip/StripPages.h"
#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <cerrno>
#include <vector>
#include <optional>
#include <sys/stat.h>

namespace {

const QDate kDay(2026, 3, 5);

QImage page(QRgb colour)
{
    QImage image(64, 48, QImage::Format_RGB888);
    image.fill(colour);
    return image;
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// One writer: what it writes first (with no limit), the file that first write made, and the
// second write, made under the limit. The second write returns the failure text it reports
// (empty for a writer that reports nothing).
struct Writer
{
    const char *name;
    // The folder a test may write in; the writer's own file under it.
    std::function<QString(const QString &folder)> file;
    std::function<void(const QString &folder)> first;
    std::function<QString(const QString &folder)> second;
    // Whether the failure text must carry the system's reason.
    bool namesReason;
};

QString failureOf(const std::function<void()> &write)
{
    try {
        write();
    } catch (const QuorvelError &error) {
        return error.message();
    }
    return QStringLiteral("<no failure>");
}

const Writer kWriters[] = {
    {"PageImage", [](const QString &f) { return f + "/zel_1.bmp"; },
     [](const QString &f) { BmpWriter::Write(page(0xff0000), f + "/zel_1.bmp"); },
     [](const QString &f) { return failureOf([&] { BmpWriter::Write(page(0x00ff00), f + "/zel_1.bmp"); }); },
     true},
    {"Filing", [](const QString &f) { return FiledTicketPath(f, kDay, "A-1"); },
     [](const QString &f) {
         QDir().mkpath(DayFolderPath(f, kDay));
         WriteFiledTicket(BmpWriter::Encode(page(0xff0000)), FiledTicketPath(f, kDay, "A-1"));
     },
     [](const QString &f) {
         return failureOf([&] { WriteFiledTicket(BmpWriter::Encode(page(0x00ff00)), FiledTicketPath(f, kDay, "A-1")); });
     },
     true},
    {"Export", [](const QString &f) { return CodeListFilePath(f, kDay); },
     [](const QString &f) { WriteCodeListFile({"A-1", "A-2"}, f, kDay); },
     [](const QString &f) { return failureOf([&] { WriteCodeListFile({"B-1", "B-2", "B-3"}, f, kDay); }); }, true},
    {"RecoveryStore", [](const QString &f) { return f + "/store/held.txt"; },
     [](const QString &f) {
         StripPages pages;
         RecoveryStore(f + "/store").keep({"A-1", "A-2"}, 0, pages);
     },
     [](const QString &f) {
         StripPages pages;
         return failureOf([&] { RecoveryStore(f + "/store").keep({"B-1", "B-2", "B-3"}, 1, pages); });
     },
     true},
    {"Settings", [](const QString &f) { return f + "/Quorvel.ini"; },
     [](const QString &f) {
         IniFile ini;
         ini.writeString("main", "patch", "/first");
         ini.save(f + "/Quorvel.ini");
     },
     [](const QString &f) {
         IniFile ini;
         ini.writeString("main", "patch", "/second/and/longer");
         // The settings save is silent: it only answers whether it saved.
         return ini.save(f + "/Quorvel.ini") ? QStringLiteral("<saved>") : QString();
     },
     false},
};

struct LimitCase
{
    const Writer *writer;
    rlim_t limit;
};

std::ostream &operator<<(std::ostream &out, const LimitCase &c)
{
    return out << c.writer->name << " limit " << c.limit;
}

class WriterUnderLimit : public ::testing::TestWithParam<LimitCase>
{
};

TEST_P(WriterUnderLimit, LeavesTheEarlierFileWholeAndSaysWhy)
{
    const Writer &writer = *GetParam().writer;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path();
    writer.first(folder);
    const QString path = writer.file(folder);
    const QByteArray earlier = ReadFileBytes(path);
    ASSERT_FALSE(earlier.isEmpty());
    const QString fileFolder = QFileInfo(path).path();
    const QStringList before = entriesOf(fileFolder);

    QString reported;
    {
        const FileSizeLimit limit(GetParam().limit);
        ASSERT_TRUE(limit.active());
        reported = writer.second(folder);
    }

    EXPECT_EQ(ReadFileBytes(path), earlier);
    EXPECT_EQ(entriesOf(fileFolder), before) << "a temporary file was left behind";
    if (writer.namesReason)
        EXPECT_TRUE(reported.contains("File too large")) << reported.toStdString();
    else
        EXPECT_TRUE(reported.isEmpty()) << reported.toStdString();
}

std::vector<LimitCase> limitCases()
{
    std::vector<LimitCase> cases;
    for (const Writer &writer : kWriters) {
        for (const rlim_t limit : {rlim_t(0), rlim_t(5)})
            cases.push_back({&writer, limit});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(FileWrite, WriterUnderLimit, ::testing::ValuesIn(limitCases()),
                         [](const ::testing::TestParamInfo<LimitCase> &info) {
                             return std::string(info.param.writer->name) + "_Limit" +
                                    std::to_string(info.param.limit);
                         });

// A review copy is a new file under a name of its own: under the limit nothing is left in the
// review folder, and the reason is given.
TEST(FileWrite, AReviewCopyThatCannotBeWrittenWholeLeavesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ReviewFolder review(dir.path(), QDateTime(kDay, QTime(10, 0)));
    const QString first = review.keepUnread(page(0xff0000));
    QString reported;
    {
        const FileSizeLimit limit(5);
        ASSERT_TRUE(limit.active());
        reported = failureOf([&] { review.keepUnread(page(0x00ff00)); });
    }
    EXPECT_TRUE(reported.contains("File too large")) << reported.toStdString();
    EXPECT_EQ(entriesOf(ReviewFolder::Path(dir.path(), kDay)), QStringList{QFileInfo(first).fileName()});
}

TEST(FileWrite, ReplaceKeepsTheEarlierFilesPermissionsAndCreateNewTakesNoTakenName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("list.txt");
    FileWrite::Replace(path, "one");
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    FileWrite::Replace(path, "two");
    EXPECT_EQ(ReadFileBytes(path), "two");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_FALSE(FileWrite::CreateNew(path, "three"));
    EXPECT_EQ(ReadFileBytes(path), "two");
    EXPECT_TRUE(FileWrite::CreateNew(dir.filePath("new.txt"), "four"));
    EXPECT_EQ(ReadFileBytes(dir.filePath("new.txt")), "four");
}

// The steps of a write as the seam sees them, and each one failed on demand: a whole file goes
// through create, write, flush and (Replace) rename, in that order; a failed step throws, leaves
// the earlier file as it was and no temporary file behind.
struct RecordingSeam : FileWrite::Seam {
    std::vector<FileWrite::Operation> steps;
    std::optional<FileWrite::Operation> failAt;
    int before(FileWrite::Operation operation, const QByteArray &) override
    {
        steps.push_back(operation);
        return failAt == operation ? EIO : 0;
    }
};

struct SeamInstalled {
    explicit SeamInstalled(FileWrite::Seam &seam) { FileWrite::SetSeamForTesting(&seam); }
    ~SeamInstalled() { FileWrite::SetSeamForTesting(nullptr); }
};

TEST(FileWrite, ReplaceGoesThroughCreateWriteSyncRenameAndAFailedStepKeepsTheEarlierFile)
{
    using Op = FileWrite::Operation;
    const std::vector<Op> all = {Op::Create, Op::Write, Op::Sync, Op::Rename};
    {
        QTemporaryDir dir;
        RecordingSeam seam;
        const SeamInstalled installed(seam);
        FileWrite::Replace(dir.filePath("list.txt"), "new");
        EXPECT_EQ(seam.steps, all);
        EXPECT_EQ(ReadFileBytes(dir.filePath("list.txt")), "new");
    }
    for (const Op failing : all) {
        QTemporaryDir dir;
        ASSERT_TRUE(WriteFileBytes(dir.filePath("list.txt"), "earlier"));
        RecordingSeam seam;
        seam.failAt = failing;
        const SeamInstalled installed(seam);
        EXPECT_THROW(FileWrite::Replace(dir.filePath("list.txt"), "new"), FileWrite::Failure) << int(failing);
        EXPECT_EQ(seam.steps.back(), failing);
        EXPECT_EQ(ReadFileBytes(dir.filePath("list.txt")), "earlier") << int(failing);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"list.txt"}) << int(failing);
    }
}

TEST(FileWrite, CreateNewGoesThroughCreateWriteSyncAndAFailedStepLeavesNoFile)
{
    using Op = FileWrite::Operation;
    const std::vector<Op> all = {Op::Create, Op::Write, Op::Sync};
    for (const std::optional<Op> failing : {std::optional<Op>(), std::optional<Op>(Op::Create),
                                            std::optional<Op>(Op::Write), std::optional<Op>(Op::Sync)}) {
        QTemporaryDir dir;
        RecordingSeam seam;
        seam.failAt = failing;
        const SeamInstalled installed(seam);
        if (!failing) {
            EXPECT_TRUE(FileWrite::CreateNew(dir.filePath("ticket.bmp"), "BM"));
            EXPECT_EQ(seam.steps, all);
            continue;
        }
        EXPECT_THROW(FileWrite::CreateNew(dir.filePath("ticket.bmp"), "BM"), FileWrite::Failure);
        EXPECT_TRUE(QDir(dir.path()).isEmpty()) << int(*failing);
    }
}

} // namespace
