/*
 * These tests cover the work-folder helpers. GetTempDirectory and WorkFolderPath build paths from
 * $TMPDIR. CreateWorkFolder makes, or tightens to 0700, a folder named after the effective uid.
 * DeleteWorkFiles removes files in it by mask. The fixture gives each test its own temporary
 * folder as $TMPDIR and restores the previous value afterwards, so each call under test is
 * expected to read the variable again. The parameterised cases plant links, a file or a
 * foreign-owned folder under the work folder's name, and check that both helpers refuse it with a
 * QuorvelError and leave a neighbouring folder untouched.
 */
#include "base/QuorvelError.h"
#include "base/WorkFolder.h"
#include "support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Points $TMPDIR at a temporary folder of the test's own and puts it back afterwards.
class WorkFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // If QTemporaryDir could not make its folder, this stops the test before $TMPDIR is
        // pointed at a path that does not exist.
        ASSERT_TRUE(m_temp.isValid());
        // This records whether TMPDIR was set at all, not just its value, so TearDown can tell an
        // unset variable from an empty one and restore exactly that.
        m_previous = qEnvironmentVariableIsSet("TMPDIR")
                         ? std::optional<QByteArray>(qgetenv("TMPDIR"))
                         : std::nullopt;
        setTmpDir(m_temp.path());
    }
    void TearDown() override
    {
        if (m_previous)
            qputenv("TMPDIR", *m_previous);
        else
            qunsetenv("TMPDIR");
    }

    // A null pointer unsets TMPDIR, which the path cases use to check the fallback to /tmp. An
    // empty string sets TMPDIR but leaves it empty.
    static void setTmpDir(const char *value)
    {
        if (value)
            qputenv("TMPDIR", value);
        else
            qunsetenv("TMPDIR");
    }
    static void setTmpDir(const QString &value) { qputenv("TMPDIR", QFile::encodeName(value)); }

    QString tempPath(const QString &name) const { return m_temp.filePath(name); }
    // This is the per-user name, e.g. quorvel-1000 for effective uid 1000. The tests expect the
    // code under test to build the same name.
    static QString workFolderName() { return QStringLiteral("quorvel-%1").arg(::geteuid()); }
    QString workFolder() const { return tempPath(workFolderName()); }

    // It uses lstat rather than stat, so for a planted symbolic link it reports the link itself
    // and does not follow it to the victim. Masking with 07777 keeps only the permission and
    // special bits, so 0700 compares equal whatever the file type.
    static mode_t modeOf(const QString &path)
    {
        struct stat status {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
        return status.st_mode & 07777;
    }

    QTemporaryDir m_temp;
    std::optional<QByteArray> m_previous;
};

struct PathCase
{
    const char *tmpDir; // null: unset
    const char *name;
    const char *tempDirectory;
    const char *workPath; // %1: the effective user id
};

// For every row, tempDirectory ends in exactly one slash. For example, "/var/tmp/op//" gives
// "/var/tmp/op/", and then "/var/tmp/op/quorvel-1000/zel_*.bmp" for uid 1000. A name with a
// leading slash adds no second separator. Both an empty and an unset TMPDIR fall back to "/tmp/".
const PathCase kPathCases[] = {
    {"/var/tmp/op", "", "/var/tmp/op/", "/var/tmp/op/quorvel-%1/"},
    {"/var/tmp/op/", "zel_tmp.tif", "/var/tmp/op/", "/var/tmp/op/quorvel-%1/zel_tmp.tif"},
    {"/var/tmp/op//", "zel_*.bmp", "/var/tmp/op/", "/var/tmp/op/quorvel-%1/zel_*.bmp"},
    {"/var/tmp/op", "/zel_1.bmp", "/var/tmp/op/", "/var/tmp/op/quorvel-%1/zel_1.bmp"},
    {"/", "zel_tmp.tif", "/", "/quorvel-%1/zel_tmp.tif"},
    {"", "zel_tmp.tif", "/tmp/", "/tmp/quorvel-%1/zel_tmp.tif"},
    {nullptr, "", "/tmp/", "/tmp/quorvel-%1/"},
};

TEST_F(WorkFolderTest, PathsHaveOneSeparatorAtEachJoint)
{
    // The rows run one after another in one process: each must see its own $TMPDIR, so
    // nothing may be cached between calls.
    for (const PathCase &row : kPathCases) {
        // This labels any failure with the row's TMPDIR, because all rows share one test.
        SCOPED_TRACE(row.tmpDir ? row.tmpDir : "(unset)");
        setTmpDir(row.tmpDir);
        EXPECT_EQ(GetTempDirectory(), QString::fromUtf8(row.tempDirectory));
        EXPECT_EQ(WorkFolderPath(QString::fromUtf8(row.name)), QString::fromUtf8(row.workPath).arg(::geteuid()));
    }
}

TEST_F(WorkFolderTest, DoubledAndSingleSeparatorNameTheSameFile)
{
    CreateWorkFolder();
    ASSERT_TRUE(WriteFileBytes(WorkFolderPath(QStringLiteral("zel_tmp.tif")), "pages"));

    // The temporary directory already ends in a slash, so adding another yields "//quorvel-", and
    // the next line confirms it. The file system treats the doubled separator as one, so the same
    // file is read back.
    const QString doubled = GetTempDirectory() + QLatin1Char('/') + workFolderName() + QStringLiteral("/zel_tmp.tif");
    ASSERT_TRUE(doubled.contains(QStringLiteral("//quorvel-")));
    EXPECT_EQ(ReadFileBytes(doubled), QByteArray("pages"));
    EXPECT_EQ(QFileInfo(doubled).canonicalFilePath(),
              QFileInfo(workFolder() + QStringLiteral("/zel_tmp.tif")).canonicalFilePath());
}

TEST_F(WorkFolderTest, MissingFolderIsCreatedOwnerOnly)
{
    // With no name, WorkFolderPath gives the folder itself with a trailing slash, and
    // CreateWorkFolder must return that same string.
    EXPECT_EQ(CreateWorkFolder(), WorkFolderPath());
    EXPECT_TRUE(QFileInfo(workFolder()).isDir());
    EXPECT_EQ(modeOf(workFolder()), mode_t(0700));
}

TEST_F(WorkFolderTest, OwnOpenFolderIsTightenedAndKeepsItsFiles)
{
    ASSERT_TRUE(QDir().mkdir(workFolder()));
    // The folder is already ours but opened to 0755. It must be tightened in place, not recreated,
    // and the file surviving inside it shows that.
    ASSERT_EQ(::chmod(QFile::encodeName(workFolder()).constData(), 0755), 0);
    ASSERT_TRUE(WriteFileBytes(workFolder() + QStringLiteral("/zel_1.bmp"), "page"));

    EXPECT_EQ(CreateWorkFolder(), WorkFolderPath());
    EXPECT_EQ(modeOf(workFolder()), mode_t(0700));
    EXPECT_EQ(ReadFileBytes(workFolder() + QStringLiteral("/zel_1.bmp")), QByteArray("page"));
}

// The temporary folder is shared by every account: another account's work folder, or one under
// the name that all accounts once shared, is none of ours and stands in nobody's way.
TEST_F(WorkFolderTest, AnotherAccountsWorkFolderDoesNotBlockOurs)
{
    // Handing a folder to another uid with chown needs root, so other accounts skip this test.
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    const uid_t other = ::geteuid() + 4242;
    for (const QString &name : {QStringLiteral("quorvel"), QStringLiteral("quorvel-%1").arg(other)}) {
        const QString theirs = tempPath(name);
        ASSERT_TRUE(QDir().mkdir(theirs));
        ASSERT_TRUE(WriteFileBytes(theirs + QStringLiteral("/zel_1.bmp"), "their page"));
        ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), other, other), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(theirs).constData(), 0700), 0);
    }

    // The expected path comes from the fixture, so the foreign "quorvel" and "quorvel-<other>"
    // folders must neither be chosen nor cause a refusal.
    EXPECT_EQ(CreateWorkFolder(), workFolder() + QLatin1Char('/'));
    // This returns false because our freshly made folder holds no match. The loop below confirms
    // that the foreign zel_1.bmp files are still there.
    EXPECT_FALSE(DeleteWorkFiles(QStringLiteral("zel_*.bmp")));
    EXPECT_EQ(modeOf(workFolder()), mode_t(0700));
    for (const QString &name : {QStringLiteral("quorvel"), QStringLiteral("quorvel-%1").arg(other)})
        EXPECT_EQ(ReadFileBytes(tempPath(name + QStringLiteral("/zel_1.bmp"))), "their page") << name.toStdString();
}

TEST_F(WorkFolderTest, FolderThatCannotBeCreatedIsReported)
{
    // Two levels are missing below the temporary folder. CreateWorkFolder is expected to throw an
    // error naming the work path rather than make the parents, and FAIL marks a normal return.
    setTmpDir(tempPath(QStringLiteral("missing/deeper")));
    try {
        CreateWorkFolder();
        FAIL() << "no error for a temporary folder that does not exist";
    } catch (const QuorvelError &error) {
        EXPECT_TRUE(error.message().contains(WorkFolderPath())) << error.what();
    }
}

// Something planted under the work folder's name. Each plant sits beside a folder "victim"
// (mode 0755, holding "zel_1.bmp") that a removal or a tightening through the work folder
// would reach if the plant were accepted.
struct PlantCase
{
    const char *what;
    const char *reason;
    bool needsRoot;
    // This returns false if any step fails, so ASSERT_TRUE stops the test before it checks an
    // incomplete setup.
    std::function<bool(const QString &work, const QString &victim)> plant;
};

const PlantCase kPlantCases[] = {
    {"LinkToFolder", "symbolic link", false,
     [](const QString &work, const QString &victim) { return QFile::link(victim, work); }},
    {"DanglingLink", "symbolic link", false,
     [](const QString &work, const QString &victim) {
         return QFile::link(victim + QStringLiteral("/nowhere"), work);
     }},
    {"PlainFile", "not a folder", false,
     [](const QString &work, const QString &) { return WriteFileBytes(work, "planted"); }},
    {"FolderOfAnotherUser", "another user", true,
     [](const QString &work, const QString &) {
         const QByteArray path = QFile::encodeName(work);
         // The foreign folder is left at mode 0755 with a file inside, so any tightening or
         // deletion through it would show in the checks after the uses.
         return QDir().mkdir(work) && ::chmod(path.constData(), 0755) == 0 &&
                WriteFileBytes(work + QStringLiteral("/zel_1.bmp"), "page") &&
                ::chown(path.constData(), 4242, 4242) == 0;
     }},
};

// This lets gtest print a row by its name instead of dumping the struct's bytes, which include a
// std::function.
void PrintTo(const PlantCase &row, std::ostream *out)
{
    *out << row.what;
}

class PlantedWorkFolderTest : public WorkFolderTest,
                              public ::testing::WithParamInterface<PlantCase>
{
};

TEST_P(PlantedWorkFolderTest, IsRefusedAndNothingIsRemovedThroughIt)
{
    const PlantCase &row = GetParam();
    if (row.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    const QString victim = tempPath(QStringLiteral("victim"));
    ASSERT_TRUE(QDir().mkdir(victim));
    ASSERT_EQ(::chmod(QFile::encodeName(victim).constData(), 0755), 0);
    ASSERT_TRUE(WriteFileBytes(victim + QStringLiteral("/zel_1.bmp"), "page"));
    ASSERT_TRUE(row.plant(workFolder(), victim));
    // This snapshot, taken before the uses, lets the test detect a plant that was replaced, for
    // instance a link removed and a real folder made in its place.
    const QFileInfo before(workFolder());

    const std::function<void()> usesOfTheWorkFolder[] = {
        [] { CreateWorkFolder(); },
        [] { DeleteWorkFiles(QStringLiteral("zel_*.bmp")); },
    };
    for (const auto &use : usesOfTheWorkFolder) {
        try {
            use();
            // ADD_FAILURE, unlike FAIL, lets the second use still run when the first one returned
            // normally.
            ADD_FAILURE() << "the planted work folder was accepted";
        } catch (const QuorvelError &error) {
            EXPECT_TRUE(error.message().contains(WorkFolderPath())) << error.what();
            EXPECT_TRUE(error.message().contains(QString::fromUtf8(row.reason))) << error.what();
        }
    }

    EXPECT_EQ(modeOf(victim), mode_t(0755));
    EXPECT_EQ(ReadFileBytes(victim + QStringLiteral("/zel_1.bmp")), "page");
    const QFileInfo after(workFolder());
    EXPECT_EQ(after.isSymLink(), before.isSymLink());
    EXPECT_EQ(after.isDir(), before.isDir());
    // Only the foreign-owned folder is a real directory. Its 0755 mode and its file must be
    // unchanged.
    if (before.isDir() && !before.isSymLink()) {
        EXPECT_EQ(modeOf(workFolder()), mode_t(0755));
        EXPECT_EQ(ReadFileBytes(workFolder() + QStringLiteral("/zel_1.bmp")), "page");
    }
}

// The row's name becomes the test name, e.g.
// Plants/PlantedWorkFolderTest.IsRefusedAndNothingIsRemovedThroughIt/LinkToFolder.
INSTANTIATE_TEST_SUITE_P(Plants, PlantedWorkFolderTest, ::testing::ValuesIn(kPlantCases),
                         [](const auto &info) { return std::string(info.param.what); });

TEST_F(WorkFolderTest, WorkFilesAreRemovedByMask)
{
    CreateWorkFolder();
    for (const char *name : {"zel_tmp.tif", "zel_1.bmp", "zel_2.bmp", "keep.txt"})
        ASSERT_TRUE(WriteFileBytes(WorkFolderPath(QString::fromUtf8(name)), "x"));

    // The first call removes zel_1.bmp and zel_2.bmp and returns true. The second finds nothing
    // and returns false. keep.txt and zel_tmp.tif do not match the mask.
    EXPECT_TRUE(DeleteWorkFiles(QStringLiteral("zel_*.bmp")));
    EXPECT_FALSE(DeleteWorkFiles(QStringLiteral("zel_*.bmp")));
    EXPECT_EQ(QDir(workFolder()).entryList(QDir::Files, QDir::Name),
              (QStringList{"keep.txt", "zel_tmp.tif"}));
}

} // namespace
