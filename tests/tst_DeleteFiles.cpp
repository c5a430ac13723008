/*
 * Tests DeleteFiles, which removes the entries of one folder whose names match the wildcard last
 * part of a mask. Each test builds its files in a temporary folder, calls DeleteFiles and compares
 * what is left. The result must be true when at least one entry matched and every attempted
 * removal succeeded. It must be false when the folder can't be listed, nothing matched or a
 * removal failed. ScriptedRemover, passed as the second argument, records the paths asked for and
 * fails one chosen call.
 */
#include "base/FileRemoval.h"
#include "support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lets the real removal through, except on the call numbered failAt (1 = the first), which
// fails without touching anything; records every path it is asked to remove.
class ScriptedRemover : public FileRemover
{
public:
    // failAt 0, the default, never fails, since the count checked is at least 1.
    explicit ScriptedRemover(qsizetype failAt = 0) : m_failAt(failAt) {}
    bool remove(const QString &path) override
    {
        attempts.append(path);
        // The path is counted before the check, so the count is this call's number; on the failing
        // call the real removal is skipped and the file stays.
        return attempts.size() != m_failAt && FileRemover::remove(path);
    }
    QStringList attempts;

private:
    qsizetype m_failAt;
};

class DeleteFilesTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString mask(const QString &pattern) const { return m_dir.path() + QLatin1Char('/') + pattern; }

    static void writeFile(const QString &path)
    {
        ASSERT_TRUE(WriteFileBytes(path, "ticket")) << path.toStdString();
    }
    void touch(const QString &name) const { writeFile(path(name)); }
    void makeFolder(const QString &name) const { ASSERT_TRUE(QDir().mkpath(path(name))); }
    void link(const QString &target, const QString &name) const
    {
        ASSERT_TRUE(QFile::link(target, path(name))) << name.toStdString();
    }

    // Every entry of the folder, hidden ones and dangling links included, sorted by name.
    QStringList entries(const QString &folder = QString()) const
    {
        return QDir(path(folder))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }

    QTemporaryDir m_dir;
};

struct MaskCase
{
    const char *what;
    QStringList present;
    const char *mask;
    bool result;
    QStringList remaining; // sorted by name
};

// In short: a star matches any run, including an empty one (zel_.bmp goes), but the whole name
// must match (azel_1.bmp stays). A question mark takes exactly one character, even one of several
// UTF-8 bytes. Brackets and backslashes stand for themselves, and letter case counts.
const MaskCase kMaskCases[] = {
    {"nothing matches", {"zel_1.bmp", "notes.txt"}, "zel_*.tif", false, {"notes.txt", "zel_1.bmp"}},
    {"star takes any run",
     {"zel_1.bmp", "zel_22.bmp", "zel_.bmp", "zel_tmp.tif", "azel_1.bmp"},
     "zel_*.bmp",
     true,
     {"azel_1.bmp", "zel_tmp.tif"}},
    {"question mark takes exactly one character",
     {"zel_1.bmp", "zel_22.bmp", "zel_.bmp"},
     "zel_?.bmp",
     true,
     {"zel_.bmp", "zel_22.bmp"}},
    {"question mark takes one character, not one byte",
     {"zel_ก.bmp", "zel_กก.bmp"},
     "zel_?.bmp",
     true,
     {"zel_กก.bmp"}},
    {"hidden entries match a star", {".zel_1.bmp", ".hidden", "zel_2.bmp"}, "*", true, {}},
    {"a leading dot matches hidden entries only", {".zel", "zel"}, ".*", true, {"zel"}},
    {"brackets and backslashes stand for themselves",
     {"zel_[1].bmp", "zel_1.bmp", "zel_\\1.bmp"},
     "zel_[1].bmp",
     true,
     {"zel_1.bmp", "zel_\\1.bmp"}},
    {"letter case counts", {"ZEL_1.BMP", "zel_1.bmp"}, "zel_*", true, {"ZEL_1.BMP"}},
    {"no wildcard names one file", {"zel_tmp.tif", "zel_tmp.tiff"}, "zel_tmp.tif", true,
     {"zel_tmp.tiff"}},
    // The folder's own "." and ".." match a star, so even an empty folder gives true.
    {"empty folder, star", {}, "*", true, {}},
    {"empty last part matches nothing", {"zel_1.bmp"}, "", false, {"zel_1.bmp"}},
};

// Each row gets a folder of its own, so files from one row never meet the next row's mask.
TEST_F(DeleteFilesTest, MatchesTheLastPartOfTheMask)
{
    for (const MaskCase &row : kMaskCases) {
        SCOPED_TRACE(row.what);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        for (const QString &name : row.present)
            writeFile(folder.filePath(name));

        EXPECT_EQ(DeleteFiles(folder.path() + QLatin1Char('/') + QString::fromUtf8(row.mask)),
                  row.result);
        EXPECT_EQ(QDir(folder.path())
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                     QDir::NoDotAndDotDot,
                                 QDir::Name),
                  row.remaining);
    }
}

// The second mask names a file as its folder part; DeleteFiles gives false and the file is left.
TEST_F(DeleteFilesTest, FolderThatCannotBeListedGivesFalse)
{
    EXPECT_FALSE(DeleteFiles(mask("missing/zel_*.bmp")));
    touch("zel_1.bmp");
    // A file in the folder part is no folder to list.
    EXPECT_FALSE(DeleteFiles(mask("zel_1.bmp/*")));
    EXPECT_EQ(entries(), QStringList{"zel_1.bmp"});
}

// A matched subfolder is neither removed nor entered, yet still makes the result true.
TEST_F(DeleteFilesTest, OnlySubfoldersMatchedGivesTrueAndLeavesThemWhole)
{
    makeFolder("zel_pages");
    touch("zel_pages/zel_1.bmp");
    makeFolder("zel_pages/zel_inner");
    touch("other.bmp");

    EXPECT_TRUE(DeleteFiles(mask("zel_*")));
    EXPECT_EQ(entries(), (QStringList{"other.bmp", "zel_pages"}));
    EXPECT_EQ(entries("zel_pages"), (QStringList{"zel_1.bmp", "zel_inner"}));
}

// Both links are removed as links, the dangling one too, and the file the first one points at
// stays.
TEST_F(DeleteFilesTest, LinkToFileIsRemovedButNotItsTarget)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString target = elsewhere.filePath("ticket.bmp");
    writeFile(target);
    link(target, "zel_link.bmp");
    link(elsewhere.filePath("gone.bmp"), "zel_dangling.bmp");

    EXPECT_TRUE(DeleteFiles(mask("zel_*.bmp")));
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(target));
}

// The link matches the star but points at a folder, so it is left as a link and the matching file
// behind it is never reached.
TEST_F(DeleteFilesTest, LinkToFolderIsSkippedAndNeverEntered)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    writeFile(elsewhere.filePath("zel_1.bmp"));
    link(elsewhere.path(), "zel_folder");

    EXPECT_TRUE(DeleteFiles(mask("zel_*")));
    EXPECT_EQ(entries(), QStringList{"zel_folder"});
    EXPECT_TRUE(QFileInfo(path("zel_folder")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath("zel_1.bmp")));
}

// Mode 0444 takes write permission away from the file only; removing a name depends on the
// folder's permission, so the file still goes.
TEST_F(DeleteFilesTest, ReadOnlyFileIsRemoved)
{
    touch("zel_1.bmp");
    ASSERT_EQ(::chmod(QFile::encodeName(path("zel_1.bmp")).constData(), 0444), 0);

    EXPECT_TRUE(DeleteFiles(mask("zel_*.bmp")));
    EXPECT_TRUE(entries().isEmpty());
}

TEST_F(DeleteFilesTest, RemovedPathIsTheFolderPartAsPassed)
{
    makeFolder("work");
    touch("work/zel_1.bmp");
    touch("work/zel_2.bmp");
    const QString previous = QDir::currentPath();
    // Relative masks resolve against the current folder, so it is moved to the test folder and put
    // back by the guard even when a check fails.
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });

    ScriptedRemover remover;
    EXPECT_TRUE(DeleteFiles(QStringLiteral("work//zel_1.bmp"), remover));
    EXPECT_TRUE(DeleteFiles(QStringLiteral("./work/zel_?.bmp"), remover));
    // The paths keep the folder part exactly as written, double slash and leading ./ included; the
    // second call matches only zel_2.bmp because zel_1.bmp is already gone.
    EXPECT_EQ(remover.attempts, (QStringList{"work//zel_1.bmp", "./work/zel_2.bmp"}));
    EXPECT_TRUE(entries("work").isEmpty());
}

// Listing order is the file system's own, so the checks count attempts and survivors rather
// than naming which file went first.
TEST_F(DeleteFilesTest, StopsAtTheFirstFailedRemoval)
{
    const QStringList pages{"zel_1.bmp", "zel_2.bmp", "zel_3.bmp", "zel_4.bmp"};
    // For each failAt, the number of attempts equals failAt and the last attempted file still
    // exists; with failAt 3, two of the four files are removed and two remain.
    for (qsizetype failAt = 1; failAt <= pages.size(); ++failAt) {
        SCOPED_TRACE(failAt);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        for (const QString &name : pages)
            writeFile(folder.filePath(name));

        ScriptedRemover remover(failAt);
        EXPECT_FALSE(DeleteFiles(folder.path() + QStringLiteral("/zel_*.bmp"), remover));
        ASSERT_EQ(remover.attempts.size(), failAt);
        EXPECT_TRUE(QFileInfo::exists(remover.attempts.last()));
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(),
                  pages.size() - (failAt - 1));
    }
}

TEST_F(DeleteFilesTest, FileInAFolderWithoutWritePermissionGivesFalse)
{
    // Root can remove files from a folder without write permission, so this case can only be shown
    // as another user.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may remove files from any folder; the seam covers this case";
    makeFolder("locked");
    touch("locked/zel_1.bmp");
    const QByteArray locked = QFile::encodeName(path("locked"));
    ASSERT_EQ(::chmod(locked.constData(), 0555), 0);
    // Restoring write permission lets the temporary folder remove itself afterwards.
    const auto unlock = qScopeGuard([&] { ::chmod(locked.constData(), 0755); });

    EXPECT_FALSE(DeleteFiles(mask("locked/zel_*.bmp")));
    EXPECT_TRUE(QFileInfo::exists(path("locked/zel_1.bmp")));
}

} // namespace
