// The code list export: the file's name, its exact bytes, its replacement through a temporary
// file, the failures, and the folder opened afterwards.
#include "support/RecordingFolderOpener.h"
#include "base/FolderOpener.h"
#include "base/MessageSink.h"
#include "base/QuorvelError.h"
#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"
#include "reading/CodeListExport.h"

#include <QDir>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// A fixed day, so every export in these tests is expected at the same file name, zel_12122026.txt,
// which SetUp builds as listFile.
const QDate kDay(2026, 12, 12);

// What the operator sees for an export that failed: the default error box's text.
QString ErrorBoxOf(const std::function<void()> &action)
{
    // Only QuorvelError is caught and turned into box text; any other exception leaves the lambda
    // and fails the test.
    try {
        action();
    } catch (const QuorvelError &error) {
        return DefaultErrorBoxText(error.message());
    }
    // A text no real box shows, so an export that raised nothing fails the comparison visibly
    // instead of matching an empty string.
    return QStringLiteral("<no error>");
}

// The expected reason comes from the platform's strerror for the same errno, so the expectations
// follow the system's wording and locale instead of a fixed English text.
QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

struct CodeListExport : ::testing::Test
{
    QTemporaryDir dir;
    QString exportFolder;
    QString listFile;
    RecordingFolderOpener opener;

    void SetUp() override
    {
        // Each test gets its own empty temporary directory, removed with the fixture, so files
        // from one test never reach another.
        ASSERT_TRUE(dir.isValid());
        exportFolder = dir.filePath(QStringLiteral("export"));
        ASSERT_TRUE(QDir().mkpath(exportFolder));
        listFile = exportFolder + QStringLiteral("/zel_12122026.txt");
    }
    // Everything in the export folder: the list file and nothing left over beside it.
    QStringList exportFolderEntries() const
    {
        // Hidden entries are counted too, so a leftover temporary file with a dotted name would
        // still show up beside the list.
        return QDir(exportFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

TEST_F(CodeListExport, EmptyListGivesAnEmptyFileAndOpensTheFolder)
{
    // An empty list still makes the file, zero bytes long, and the opener gets the folder exactly
    // as it was passed.
    EXPECT_EQ(ExportCodeList({}, exportFolder, kDay, opener), listFile);
    EXPECT_TRUE(QFile::exists(listFile));
    EXPECT_EQ(QFileInfo(listFile).size(), 0);
    EXPECT_EQ(opener.opened, QStringList{exportFolder});
}

TEST_F(CodeListExport, CodesAreWrittenExactlyAsUtf8WithCrLf)
{
    const QStringList codes = {
        QStringLiteral("TCK-1"),
        QString::fromUtf8("T\u00a0-2"),   // no-break space, which the list control shows as a space
        QString::fromUtf8("Z\u00fcrich-\u00e9"), // decoded from Latin-1 bytes
        QString::fromUtf8("A\u2028B"),     // line separator
        QString::fromUtf8("\u0e1a\u0e31\u0e15\u0e23"),
    };
    ExportCodeList(codes, exportFolder, kDay, opener);
    // Every code ends with CR LF, the last one included; the line separator inside the fourth code
    // stays as its own bytes and does not become a line break.
    EXPECT_EQ(ReadFileBytes(listFile), QByteArray("TCK-1\r\n"
                                                  "T\xc2\xa0-2\r\n"
                                                  "Z\xc3\xbcrich-\xc3\xa9\r\n"
                                                  "A\xe2\x80\xa8"
                                                  "B\r\n"
                                                  "\xe0\xb8\x9a\xe0\xb8\xb1\xe0\xb8\x95\xe0\xb8\xa3\r\n"));
}

TEST_F(CodeListExport, SecondExportOfTheDayReplacesTheFirstWithAllEntries)
{
    ExportCodeList({"A-1", "A-2", "A-3"}, exportFolder, kDay, opener);
    // The second list is a superset of the first; the file must hold exactly it, with nothing
    // appended to the earlier content.
    ExportCodeList({"A-1", "A-2", "A-3", "B-4"}, exportFolder, kDay, opener);
    EXPECT_EQ(ReadFileBytes(listFile), QByteArray("A-1\r\nA-2\r\nA-3\r\nB-4\r\n"));
    EXPECT_EQ(exportFolderEntries(), QStringList{"zel_12122026.txt"});
    EXPECT_EQ(opener.opened, (QStringList{exportFolder, exportFolder}));
}

TEST_F(CodeListExport, FolderTypedWithATrailingSeparator)
{
    const QString typed = exportFolder + QLatin1Char('/');
    // The returned path is the typed folder plus another slash and the name, so it holds a double
    // slash, while the file itself is the one at listFile.
    EXPECT_EQ(ExportCodeList({"X"}, typed, kDay, opener), typed + QStringLiteral("/zel_12122026.txt"));
    EXPECT_EQ(ReadFileBytes(listFile), QByteArray("X\r\n"));
    EXPECT_EQ(opener.opened, QStringList{typed});
}

TEST_F(CodeListExport, FileThatCannotBeCreated)
{
    const QString missing = dir.filePath(QStringLiteral("missing"));
    // mkpath makes a directory at the list file's own path, so opening that name for writing fails
    // with EISDIR.
    ASSERT_TRUE(QDir().mkpath(listFile)); // a folder where the file should go
    struct Row
    {
        QString folder;
        QString box;
    };
    // Three causes: a folder that does not exist (ENOENT), the name taken by a directory (EISDIR),
    // and no folder at all, where the path is built from an empty folder and the reason is the
    // program's own text.
    const std::vector<Row> rows = {
        {missing, QStringLiteral("Cannot create file \"%1/zel_12122026.txt\". %2.").arg(missing, SystemReason(ENOENT))},
        {exportFolder, QStringLiteral("Cannot create file \"%1\". %2.").arg(listFile, SystemReason(EISDIR))},
        {QString(), QStringLiteral("Cannot create file \"/zel_12122026.txt\". No export folder is set.")},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(ErrorBoxOf([&] { ExportCodeList({"C-1"}, row.folder, kDay, opener); }), row.box);
    }
    // A failed export must not make the missing folder, nor a file at the root.
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/zel_12122026.txt")));
    EXPECT_EQ(exportFolderEntries(), QStringList{"zel_12122026.txt"});
    EXPECT_TRUE(opener.opened.isEmpty());
}

TEST_F(CodeListExport, FailedWriteKeepsTheEarlierListAndOpensNothing)
{
    ExportCodeList({"EARLY-1", "EARLY-2"}, exportFolder, kDay, opener);
    opener.opened.clear();
    QStringList many;
    // Each code is LATER-nnnn plus CR LF, 12 bytes, so the 1000 of them need 12000 bytes, far past
    // the 4096-byte limit.
    for (int i = 0; i < 1000; ++i)
        many << QStringLiteral("LATER-%1").arg(i, 4, 10, QLatin1Char('0'));

    QString box;
    {
        // Scoped to this block, so the limit object is destroyed before the file is read back
        // below.
        const FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.active());
        box = ErrorBoxOf([&] { ExportCodeList(many, exportFolder, kDay, opener); });
    }
    EXPECT_EQ(box, QStringLiteral("Cannot write file \"%1\". %2.").arg(listFile, SystemReason(EFBIG)));
    EXPECT_EQ(ReadFileBytes(listFile), QByteArray("EARLY-1\r\nEARLY-2\r\n"));
    EXPECT_EQ(exportFolderEntries(), QStringList{"zel_12122026.txt"}) << "no temporary file is left";
    EXPECT_TRUE(opener.opened.isEmpty());
}

TEST(CodeListFilePath, DateWrittenAsDayMonthYear)
{
    // Day and month are padded to two digits: 5 March 2024 becomes 05032024.
    EXPECT_EQ(CodeListFilePath(QStringLiteral("/srv/export"), QDate(2024, 3, 5)),
              QStringLiteral("/srv/export/zel_05032024.txt"));
}

} // namespace
