// Filing a ticket image through a hidden temporary file: a full disk, a read-only file and a
// crash leave nothing half-written under any name, and the next page is filed as usual.
#include "base/Clock.h"
#include "base/QuorvelError.h"
#include "imaging/BmpWriter.h"
#include "reading/TicketFiling.h"
#include "reading/TicketReader.h"
#include "support/CleanCard.h"
#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"
#include "support/QtPrinters.h"
#include "support/SymbolFactory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {

// The day whose folder name, 05032026, the expected paths below are built from.
const QDate kDay(2026, 3, 5);

// A 740 x 480 page image: 1,065,654 bytes once filed.
QImage pageImage(QRgb colour)
{
    // At 1,065,654 bytes the filed image is well over the 512 KiB that both full-disk cases allow,
    // so every filing of it runs out of room.
    QImage image(740, 480, QImage::Format_RGB888);
    image.fill(colour);
    return image;
}

QStringList entriesOf(const QString &folder)
{
    // Hidden and system entries are listed too, so a hidden temporary file left behind by a filing
    // would show up; names come sorted.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Gives the message of the error the filing throws, or an empty string when the filing succeeds.
QString filingError(const QImage &image, const QString &exportFolder, const QString &code)
{
    try {
        FileTicketImage(image, exportFolder, code, kDay);
    } catch (const QuorvelError &error) {
        return error.message();
    }
    return {};
}

// A file system of 512 KiB of the test's own: a tmpfs mounted in a mount namespace of this
// test process only (each test runs as a process of its own), so nothing outside sees it.
bool mountSmallFileSystem(const QString &where)
{
    // A new mount namespace needs privilege the test may lack; on any failure the caller skips the
    // small file system case.
    if (::unshare(CLONE_NEWNS) != 0)
        return false;
    // Marks every mount in the new namespace private, so the tmpfs mounted next does not reach the
    // parent namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    // The tmpfs is mounted over the export folder itself, so the day folder and every filing land
    // inside its 512 KiB.
    return ::mount("tmpfs", QFile::encodeName(where).constData(), "tmpfs", 0, "size=512k,mode=0755") == 0;
}

struct FilingFixture : ::testing::Test
{
    QTemporaryDir dir;
    QString exportFolder;
    QString dayFolder;
    bool mounted = false;

    // Clears any clock a test set, and detaches the tmpfs lazily so it goes even while something
    // still uses it.
    void TearDown() override
    {
        SetClockForTesting({});
        if (mounted)
            ::umount2(QFile::encodeName(exportFolder).constData(), MNT_DETACH);
    }
    // Only the export folder is made here; each test makes the day folder itself or leaves it
    // missing on purpose.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        exportFolder = dir.filePath(QStringLiteral("export"));
        dayFolder = exportFolder + QStringLiteral("/05032026");
        ASSERT_TRUE(QDir().mkpath(exportFolder));
    }
};

// The two ways a write is made to run out: a file system too small for it, or a per-process limit
// on file size.
enum class FullDisk { SmallFileSystem, FileSizeLimit };

struct FullDiskCase
{
    FullDisk kind;
    // The system's text for the error, expected at the end of the filing's message.
    const char *reason;
};

// Lets gtest print a case by kind and reason instead of as raw bytes.
void PrintTo(const FullDiskCase &c, std::ostream *os)
{
    *os << (c.kind == FullDisk::SmallFileSystem ? "a 512 KiB tmpfs" : "RLIMIT_FSIZE") << ": " << c.reason;
}

class FilingOnAFullDisk : public FilingFixture, public testing::WithParamInterface<FullDiskCase>
{
};

TEST_P(FilingOnAFullDisk, FailsNamingTheFileLeavesNothingAndTheNextPageIsFiled)
{
    std::unique_ptr<FileSizeLimit> limit;
    // The mount has to come before the day folder is made, so that the folder is on the small file
    // system.
    if (GetParam().kind == FullDisk::SmallFileSystem) {
        mounted = mountSmallFileSystem(exportFolder);
        if (!mounted)
            GTEST_SKIP() << "no tmpfs can be mounted here; the file size limit case stands in";
    }
    ASSERT_TRUE(QDir().mkpath(dayFolder));
    // A ticket filed earlier under the same code stays whole.
    const QImage earlier(16, 8, QImage::Format_RGB888);
    // Filed before any limit is set, so this small ticket is written in full and can be checked
    // for damage after the failed replacement.
    ASSERT_EQ(FileTicketImage(earlier, exportFolder, QStringLiteral("FULL-1"), kDay), dayFolder + "/FULL-1.bmp");
    const QByteArray earlierBytes = ReadFileBytes(dayFolder + "/FULL-1.bmp");
    // The size limit is set only after the earlier ticket is filed; it ends when the unique_ptr
    // goes at the end of the test.
    if (GetParam().kind == FullDisk::FileSizeLimit) {
        limit = std::make_unique<FileSizeLimit>(512 * 1024);
        ASSERT_TRUE(limit->active());
    }

    // Replacing an existing ticket fails, and the message names the ticket's own path, not the
    // hidden temporary file's.
    EXPECT_EQ(filingError(pageImage(qRgb(10, 20, 30)), exportFolder, QStringLiteral("FULL-1")),
              QStringLiteral("Cannot write file \"%1/FULL-1.bmp\". %2").arg(dayFolder, GetParam().reason));
    EXPECT_EQ(filingError(pageImage(qRgb(10, 20, 30)), exportFolder, QStringLiteral("FULL-2")),
              QStringLiteral("Cannot write file \"%1/FULL-2.bmp\". %2").arg(dayFolder, GetParam().reason));
    // After both failures only the earlier ticket is there: no temporary and no partial
    // FULL-2.bmp.
    EXPECT_EQ(entriesOf(dayFolder), QStringList{"FULL-1.bmp"});
    // The earlier ticket's bytes are unchanged, so the failed replacement did not touch it.
    EXPECT_EQ(ReadFileBytes(dayFolder + "/FULL-1.bmp"), earlierBytes);

    // The space the failed write took is given back: a small page after it is filed.
    const QImage next(40, 30, QImage::Format_RGB888);
    // A 40 x 30 page is small enough to fit in 512 KiB only if the failed writes released their
    // space.
    EXPECT_EQ(filingError(next, exportFolder, QStringLiteral("FULL-3")), QString());
    EXPECT_EQ(ReadFileBytes(dayFolder + "/FULL-3.bmp"), BmpWriter::Encode(next));
    EXPECT_EQ(entriesOf(dayFolder), (QStringList{"FULL-1.bmp", "FULL-3.bmp"}));
}

// The third argument names each instance, so the tests run as
// Kinds/FilingOnAFullDisk/SmallFileSystem and Kinds/FilingOnAFullDisk/FileSizeLimit.
INSTANTIATE_TEST_SUITE_P(Kinds, FilingOnAFullDisk,
                         testing::Values(FullDiskCase{FullDisk::SmallFileSystem, "No space left on device"},
                                         FullDiskCase{FullDisk::FileSizeLimit, "File too large"}),
                         [](const testing::TestParamInfo<FullDiskCase> &info) {
                             return info.param.kind == FullDisk::SmallFileSystem ? "SmallFileSystem"
                                                                                 : "FileSizeLimit";
                         });

TEST_F(FilingFixture, FiledFileHasTheUsualModeAndNoTemporaryStays)
{
    ASSERT_TRUE(QDir().mkpath(dayFolder));
    // With umask 022 an ordinary new file gets mode 0644, which is what the filed ticket must
    // have; the old mask is put back straight after the filing.
    const mode_t old = ::umask(022);
    const QImage image = pageImage(qRgb(1, 2, 3));
    const QString path = FileTicketImage(image, exportFolder, QStringLiteral("MODE"), kDay);
    ::umask(old);
    EXPECT_EQ(ReadFileBytes(path), BmpWriter::Encode(image));
    struct stat info {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // Only the permission bits are compared; the file type bits are masked off.
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_EQ(entriesOf(dayFolder), QStringList{"MODE.bmp"});
}

TEST_F(FilingFixture, ReadOnlyFileIsNotReplaced)
{
    ASSERT_TRUE(QDir().mkpath(dayFolder));
    const QString path = dayFolder + "/KEPT.bmp";
    ASSERT_TRUE(WriteFileBytes(path, "operator's own file"));
    // The file is made read-only with a known time, so the check below can tell whether the filing
    // touched it.
    ASSERT_TRUE(MarkReadOnly(path, QDateTime(kDay, QTime(9, 0))));
    // The time is read back from the file system, so the comparison below is made at the file
    // system's own precision.
    const QDateTime stamped = QFileInfo(path).lastModified();

    // The refusal comes when the file is created, and the file's contents, time and folder listing
    // all stay as they were.
    EXPECT_EQ(filingError(pageImage(qRgb(5, 5, 5)), exportFolder, QStringLiteral("KEPT")),
              QStringLiteral("Cannot create file \"%1\". The file is read-only").arg(path));
    EXPECT_EQ(ReadFileBytes(path), QByteArray("operator's own file"));
    EXPECT_EQ(QFileInfo(path).lastModified(), stamped);
    EXPECT_EQ(entriesOf(dayFolder), QStringList{"KEPT.bmp"});
}

TEST_F(FilingFixture, MissingDayFolderCreatesNothing)
{
    // Filing does not make the day folder: it fails with the system's reason, and the export
    // folder stays empty.
    EXPECT_EQ(filingError(pageImage(qRgb(5, 5, 5)), exportFolder, QStringLiteral("NODAY")),
              QStringLiteral("Cannot create file \"%1/NODAY.bmp\". No such file or directory").arg(dayFolder));
    EXPECT_TRUE(entriesOf(exportFolder).isEmpty());
}

TEST_F(FilingFixture, SweepRemovesOnlyOldLeftoversOfFilingsInDayFolders)
{
    const QString otherDay = exportFolder + "/04032026";
    const QString notADay = exportFolder + "/review";
    for (const QString &folder : {dayFolder, otherDay, notADay})
        ASSERT_TRUE(QDir().mkpath(folder));
    const QDateTime now(kDay, QTime(12, 0));
    // Writes a file and backdates it; setFileTime needs the file open, so it is opened for reading
    // and writing first.
    const auto leave = [&](const QString &path, const QDateTime &modified) {
        ASSERT_TRUE(WriteFileBytes(path, "half a ticket"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    };
    // Of these six files only the two filing temporaries in day folders that are an hour and a day
    // old are old leftovers, hence the count of 2 below.
    leave(dayFolder + "/.quorvel-filing-aB3xYz", now.addSecs(-3600));
    leave(otherDay + "/.quorvel-filing-000000", now.addDays(-1));
    // Five seconds old, so it is left in place while another filing may still be writing it.
    leave(dayFolder + "/.quorvel-filing-fresh1", now.addSecs(-5)); // another instance filing now
    // A folder whose name is not a day is not swept, whatever it holds.
    leave(notADay + "/.quorvel-filing-old000", now.addDays(-1));
    leave(dayFolder + "/.hidden-by-the-operator", now.addDays(-1));
    leave(dayFolder + "/T-1.bmp", now.addDays(-1));

    EXPECT_EQ(SweepFilingLeftovers(exportFolder, now), 2);
    EXPECT_EQ(entriesOf(dayFolder), (QStringList{".hidden-by-the-operator", ".quorvel-filing-fresh1", "T-1.bmp"}));
    EXPECT_TRUE(entriesOf(otherDay).isEmpty());
    EXPECT_EQ(entriesOf(notADay), QStringList{".quorvel-filing-old000"});
    // An empty export folder sweeps nothing.
    EXPECT_EQ(SweepFilingLeftovers(QString(), now), 0);
}

// A code may start with the filing's temporary prefix: its ticket is "<code>.bmp", filed and
// listed like any other, and no sweep takes it for a leftover, however old it is.
TEST_F(FilingFixture, SweepLeavesTicketsWhoseCodesStartLikeALeftover)
{
    SymbolFactory::UseSystemLibdmtx();
    // Pins the clock at 08:00 on kDay, so each ticket is filed in the 05032026 day folder made
    // next.
    SetClockForTesting([] { return QDateTime(kDay, QTime(8, 0)); });
    ASSERT_TRUE(QDir().mkpath(dayFolder));
    // Read from the system clock; each ticket is backdated a day before this, and the sweep below
    // is run with the same time.
    const QDateTime now = QDateTime::currentDateTime();
    QStringList filed;
    // The last code is the bare prefix with nothing after it.
    for (const char *code : {".quorvel-filing-abc123", ".quorvel-filing-ab", ".quorvel-filing-"}) {
        // Each code goes through a real read of a printed symbol, so the name check and filing
        // treat it like any scanned code.
        const PageOutcome read = ReadTicket(CleanCard({code}), exportFolder, TicketDecodeOptions());
        ASSERT_EQ(read.kind, PageOutcome::Kind::Filed) << code << ": " << read.error.toStdString();
        ASSERT_EQ(read.code, QString::fromLatin1(code));
        QFile ticket(read.filedPath);
        ASSERT_TRUE(ticket.open(QIODevice::ReadWrite));
        ASSERT_TRUE(ticket.setFileTime(now.addDays(-1), QFileDevice::FileModificationTime));
        filed << QFileInfo(read.filedPath).fileName();
    }
    // Sorted to match the name order of entriesOf.
    filed.sort();

    EXPECT_EQ(SweepFilingLeftovers(exportFolder, now), 0);
    EXPECT_EQ(entriesOf(dayFolder), filed);
}

} // namespace
