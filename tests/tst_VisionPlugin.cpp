/*
 * Finds and loads the ievision.so plugin from a temporary tree that each test builds. The tree
 * holds copies of built plugin binaries, plus folders and symbolic links, placed where the lookup
 * may look. FindVisionPlugin, PassVisionPluginGate and VisionPluginLoader are checked on two
 * counts: the path they choose, and, through dladdr and dlopen with RTLD_NOLOAD, which file is
 * actually mapped in this process. Lookups that go through the dynamic loader's own search run in
 * a child process, since that search path is set when a process starts.
 */
#include "app/VisionPlugin.h"
#include "support/ProgramRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <ostream>
#include <vector>

namespace {

// Every test loads copies of its own: the dynamic loader hands back a library that is still
// mapped instead of loading a second one, so sharing a file would make tests see each other.
enum class Entry { Plugin, PluginWithoutEntry, Folder, LinkToPlugin, DanglingLink };

// One entry to create in the tree: where it goes, and whether it is a plugin copy, a copy lacking
// the entry point, a folder or a link.
struct Placed
{
    const char *path; // relative to the tree's root
    Entry kind;
};

// The file the dynamic loader mapped the object from, as it was named when loaded.
QString LoadedFrom(const void *object)
{
    // dladdr returns 0 when the address lies in no loaded object. The resulting empty string then
    // matches the empty path expected when nothing is found.
    Dl_info info{};
    if (!object || ::dladdr(object, &info) == 0 || !info.dli_fname)
        return QString();
    return QFile::decodeName(info.dli_fname);
}

bool IsMapped(const QString &path)
{
    // With RTLD_NOLOAD, dlopen returns a handle only for a library that is already mapped, and
    // never loads one. The dlclose balances the reference this call added, so checking leaves the
    // library as it was.
    void *handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    ::dlclose(handle);
    return true;
}

QString Canonical(const QString &path)
{
    // Resolves links and ../ parts, so two spellings of one file compare equal. The result is
    // empty for a path that doesn't exist.
    return QFileInfo(path).canonicalFilePath();
}

// A tree <root>/a/b/c/ with the program's folder at its bottom, so that every place the plugin
// may lie (beside the program, ../../../Registered, ../../../Trial, .., ../..) is inside it.
class VisionPluginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        // The program folder ends in a separator, and lookups from it reach at most three levels
        // up, all still inside the temporary root.
        ASSERT_TRUE(QDir().mkpath(programFolder()));
    }

    QString path(const QString &relative) const { return m_root.filePath(relative); }
    QString programFolder() const { return path(QStringLiteral("a/b/c/")); }

    void place(const Placed &entry) const
    {
        const QString target = path(QString::fromUtf8(entry.path));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
        switch (entry.kind) {
        case Entry::Plugin:
            // A fresh copy per test, so the loader maps this file rather than one another test
            // left mapped.
            ASSERT_TRUE(QFile::copy(BuiltBinary(QStringLiteral("ievision.so")), target));
            break;
        case Entry::PluginWithoutEntry:
            ASSERT_TRUE(QFile::copy(BuiltBinary(QStringLiteral("ievision_noentry.so")), target));
            break;
        case Entry::Folder:
            ASSERT_TRUE(QDir().mkdir(target));
            break;
        case Entry::LinkToPlugin:
            // Places the real plugin at store/ievision.so first, so the link has a target.
            place({"store/ievision.so", Entry::Plugin});
            ASSERT_TRUE(QFile::link(path(QStringLiteral("store/ievision.so")), target));
            break;
        case Entry::DanglingLink:
            // store/gone.so is never created, so this link resolves to nothing.
            ASSERT_TRUE(QFile::link(path(QStringLiteral("store/gone.so")), target));
            break;
        }
    }

    QTemporaryDir m_root;
};

struct LookupCase
{
    const char *what;
    std::vector<Placed> placed;
    const char *found; // as built from the program's folder; null: none
};

// Where several places hold a plugin, the one named in found wins. The cases show the order:
// beside the program, then ../../../Registered, ../../../Trial, ../ and ../../. A dangling link
// and a folder carrying the plugin's name are passed over.
const LookupCase kLookupCases[] = {
    {"BesideTheProgram",
     {{"a/b/c/ievision.so", Entry::Plugin},
      {"Registered/ievision.so", Entry::Plugin},
      {"a/b/ievision.so", Entry::Plugin}},
     "ievision.so"},
    {"Registered",
     {{"Registered/ievision.so", Entry::Plugin},
      {"Trial/ievision.so", Entry::Plugin},
      {"a/b/ievision.so", Entry::Plugin},
      {"a/ievision.so", Entry::Plugin}},
     "../../../Registered/ievision.so"},
    {"Trial",
     {{"Trial/ievision.so", Entry::Plugin},
      {"a/b/ievision.so", Entry::Plugin},
      {"a/ievision.so", Entry::Plugin}},
     "../../../Trial/ievision.so"},
    {"OnlyInTheFolderAbove",
     {{"a/b/ievision.so", Entry::Plugin}, {"a/ievision.so", Entry::Plugin}},
     "../ievision.so"},
    {"TwoFoldersAbove", {{"a/ievision.so", Entry::Plugin}}, "../../ievision.so"},
    {"LinkCountsByItsTarget", {{"a/b/c/ievision.so", Entry::LinkToPlugin}}, "ievision.so"},
    {"DanglingLinkAndFolderDoNotCount",
     {{"a/b/c/ievision.so", Entry::DanglingLink},
      {"Registered/ievision.so", Entry::Folder},
      {"a/b/ievision.so", Entry::Plugin}},
     "../ievision.so"},
    {"Nowhere", {}, nullptr},
};

void PrintTo(const LookupCase &row, std::ostream *out)
{
    *out << row.what;
}

class PluginLookupTest : public VisionPluginTest,
                         public ::testing::WithParamInterface<LookupCase>
{
};

TEST_P(PluginLookupTest, FindsTheFirstPlaceAndLoadsFromThatPath)
{
    for (const Placed &entry : GetParam().placed)
        place(entry);
    // The program folder with found appended as written, ../ parts unresolved. The test checks the
    // exact string, not just the same file.
    const QString expected =
        GetParam().found ? programFolder() + QString::fromUtf8(GetParam().found) : QString();

    EXPECT_EQ(FindVisionPlugin(programFolder()), expected);
    // Without the trailing separator the lookup must give the same string, with the separator put
    // back.
    QString withoutSeparator = programFolder();
    withoutSeparator.chop(1);
    EXPECT_EQ(FindVisionPlugin(withoutSeparator), expected);

    VisionPluginLoader loader;
    EXPECT_EQ(PassVisionPluginGate(loader, programFolder()), !expected.isEmpty());
    // The loader must have mapped the very path the lookup returned, or nothing when that path is
    // empty.
    EXPECT_EQ(LoadedFrom(loader.libraryObject()), expected);
}

INSTANTIATE_TEST_SUITE_P(Places, PluginLookupTest, ::testing::ValuesIn(kLookupCases),
                         [](const auto &info) { return std::string(info.param.what); });

TEST_F(VisionPluginTest, LibraryWithoutTheEntryIsReleasedAndTheGateFails)
{
    // The first file found is the one tried, even with a good plugin one folder up.
    place({"a/b/c/ievision.so", Entry::PluginWithoutEntry});
    place({"a/b/ievision.so", Entry::Plugin});
    const QString withoutEntry = programFolder() + QStringLiteral("ievision.so");

    VisionPluginLoader loader;
    EXPECT_FALSE(PassVisionPluginGate(loader, programFolder()));
    // A library lacking the entry point is not kept: no object is held, and it is no longer
    // mapped.
    EXPECT_EQ(loader.libraryObject(), nullptr);
    EXPECT_FALSE(IsMapped(withoutEntry));

    // Nothing is held, so the next file is loaded.
    loader.loadFromFile(path(QStringLiteral("a/b/ievision.so")));
    EXPECT_TRUE(loader.isAvailable());
    EXPECT_EQ(LoadedFrom(loader.libraryObject()), path(QStringLiteral("a/b/ievision.so")));
}

TEST_F(VisionPluginTest, HeldLibraryStaysAndLaterFilesAreNotLoaded)
{
    place({"first/ievision.so", Entry::Plugin});
    place({"second/ievision.so", Entry::Plugin});

    VisionPluginLoader loader;
    loader.loadFromFile(path(QStringLiteral("first/ievision.so")));
    void *const object = loader.libraryObject();
    ASSERT_NE(object, nullptr);
    // A second load while a library is held is ignored: the object stays the first one, and the
    // second file is never mapped.
    loader.loadFromFile(path(QStringLiteral("second/ievision.so")));

    EXPECT_EQ(loader.libraryObject(), object);
    EXPECT_TRUE(loader.isAvailable());
    EXPECT_EQ(LoadedFrom(object), path(QStringLiteral("first/ievision.so")));
    EXPECT_FALSE(IsMapped(path(QStringLiteral("second/ievision.so"))));
}

TEST_F(VisionPluginTest, LibraryIsReleasedWithTheLoader)
{
    place({"a/b/c/ievision.so", Entry::Plugin});
    const QString plugin = programFolder() + QStringLiteral("ievision.so");
    {
        VisionPluginLoader loader;
        ASSERT_TRUE(PassVisionPluginGate(loader, programFolder()));
        EXPECT_TRUE(IsMapped(plugin));
    }
    // Destroying the loader at the end of the scope unmaps the library.
    EXPECT_FALSE(IsMapped(plugin));
}

TEST_F(VisionPluginTest, MissingFileLoadsNothing)
{
    VisionPluginLoader loader;
    loader.loadFromFile(path(QStringLiteral("ievision.so")));
    EXPECT_EQ(loader.libraryObject(), nullptr);
    EXPECT_FALSE(loader.isAvailable());
}

TEST(VisionPluginMessage, NamesThePluginAndWhereToGetIt)
{
    const QString message = QString::fromUtf8(kVisionPluginMissingMessage);
    const QString lead = QStringLiteral(
        "This application requires the ievision.so plugin. Please download it from ");
    ASSERT_TRUE(message.startsWith(lead));
    EXPECT_TRUE(message.mid(lead.size()).startsWith(QStringLiteral("https://")));
}

// The plain names go through the dynamic loader's own search, whose path is fixed when a
// process starts: these cases run the gate in a child with a search path of their own.
struct SearchCase
{
    const char *what;
    std::vector<Placed> placed; // "lib/..." is the child's search path
    const char *loadedFrom;     // relative to the tree's root; null: the gate fails
};

// ievision64.so is loaded although ielib64.so and ielib.so sit beside it in lib. A plain name
// whose library lacks the entry point gives way to the next name. A file found by the folder
// lookup comes before any plain name.
const SearchCase kSearchCases[] = {
    {"PlainNamesInOrder",
     {{"lib/ielib64.so", Entry::Plugin},
      {"lib/ievision64.so", Entry::Plugin},
      {"lib/ielib.so", Entry::Plugin}},
     "lib/ievision64.so"},
    {"NameWithoutTheEntryIsPassedOver",
     {{"lib/ievision.so", Entry::PluginWithoutEntry}, {"lib/ielib32.so", Entry::Plugin}},
     "lib/ielib32.so"},
    {"FileFoundBesideTheProgramComesFirst",
     {{"a/b/c/ievision.so", Entry::Plugin}, {"lib/ievision.so", Entry::Plugin}},
     "a/b/c/ievision.so"},
    {"NothingAnywhere", {}, nullptr},
};

void PrintTo(const SearchCase &row, std::ostream *out)
{
    *out << row.what;
}

class PluginSearchTest : public VisionPluginTest,
                         public ::testing::WithParamInterface<SearchCase>
{
};

TEST_P(PluginSearchTest, GateTriesThePlainNames)
{
    // lib becomes the child's library search path. home and tmp give the child a HOME and TMPDIR
    // inside the tree.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("lib"))));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("home"))));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("tmp"))));
    for (const Placed &entry : GetParam().placed)
        place(entry);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"), path(QStringLiteral("lib")));
    environment.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
    environment.insert(QStringLiteral("TMPDIR"), path(QStringLiteral("tmp")));
    QProcess probe;
    probe.setProcessEnvironment(environment);
    // The probe takes the program folder as its argument. The checks below expect exit code 0 with
    // the loaded path on standard output when the gate passes, and exit code 1 when it fails.
    probe.start(BuiltBinary(QStringLiteral("vision_gate_probe")), {programFolder()});
    // 60000 ms at most. errorString tells whether the probe timed out or failed to start.
    ASSERT_TRUE(probe.waitForFinished(60000)) << probe.errorString().toStdString();
    ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit);
    const QByteArray errors = probe.readAllStandardError();

    if (!GetParam().loadedFrom) {
        EXPECT_EQ(probe.exitCode(), 1) << errors.constData();
        return;
    }
    ASSERT_EQ(probe.exitCode(), 0) << errors.constData();
    const QString loaded = QFile::decodeName(probe.readAllStandardOutput().trimmed());
    // Compared canonically, since the printed path may name the file in another spelling than the
    // tree path.
    EXPECT_EQ(Canonical(loaded), Canonical(path(QString::fromUtf8(GetParam().loadedFrom))))
        << loaded.toStdString();
}

INSTANTIATE_TEST_SUITE_P(SearchPath, PluginSearchTest, ::testing::ValuesIn(kSearchCases),
                         [](const auto &info) { return std::string(info.param.what); });

} // namespace
