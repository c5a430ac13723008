/*
 * Drives SettingsStore against a settings file in a temporary folder: each test writes raw bytes,
 * builds a store on the path, calls restore to fill a FormSettings, usually calls save, then
 * compares the file byte for byte. The fixture points HOME into the temporary folder, so the
 * designed export folder is known in advance. The cases pin how [start_f] values are read and how
 * save rewrites the file: CRLF lines, values updated in place, missing keys added, other sections
 * kept, comment lines dropped. Restore always comes before save, and restoreDone and
 * savedSinceRestore report how far that sequence got.
 */
#include "base/QuorvelError.h"
#include "app/SettingsStore.h"

#include "support/FileBytes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// The designed values of the window, with the operator's home folder inside the test's own.
class SettingsStoreTest : public ::testing::Test
{
  protected:
    // Makes a home folder inside the temporary folder and points HOME at it, encoded with
    // QFile::encodeName. The old value is kept so TearDown can put it back and later tests see the
    // real HOME.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("home")));
        m_oldHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home()));
    }
    // Puts back the HOME value saved in SetUp.
    void TearDown() override { qputenv("HOME", m_oldHome); }

    QString home() const { return m_dir.filePath(QStringLiteral("home")); }
    QString iniPath() const { return m_dir.filePath(QStringLiteral("Quorvel.ini")); }
    // The export folder restored from an empty or unusable file: <home>/quorvel.
    QString designedFolder() const { return home() + QStringLiteral("/quorvel"); }

    // The file as the program writes it when start_f is the only section.
    static QString startSection(const QString &folder, bool dialog, bool autoFeed)
    {
        // Builds the exact text save writes for a file holding only start_f: keys in this order,
        // CRLF endings, TRUE or FALSE for the boxes, and a blank line closing the section.
        // startSection("/a", true, false) gives
        // "[start_f]\r\nFormVersion=0\r\npatch_export_Text=/a\r\ndialog_Checked=TRUE\r\nscan_auto_feed_Checked=FALSE\r\n\r\n".
        return QStringLiteral("[start_f]\r\nFormVersion=0\r\npatch_export_Text=%1\r\n"
                              "dialog_Checked=%2\r\nscan_auto_feed_Checked=%3\r\n\r\n")
            .arg(folder, dialog ? QStringLiteral("TRUE") : QStringLiteral("FALSE"),
                 autoFeed ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    }

    // Restores from a file holding bytes and gives the controls afterwards.
    FormSettings restoredFrom(const QByteArray &bytes, FormSettings controls = {})
    {
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void. controls is taken by value, filled by restore and returned, so callers
        // can compare it with what they passed in.
        EXPECT_TRUE(WriteFileBytes(iniPath(), bytes));
        SettingsStore store(iniPath());
        store.restore(controls);
        return controls;
    }

    QTemporaryDir m_dir;
    QByteArray m_oldHome;
};

// On first start the constructor creates no file. restore creates a zero-byte file and fills the
// designed values, leaving restoreDone true and savedSinceRestore false until save writes the full
// start_f section with HOME substituted.
TEST_F(SettingsStoreTest, FirstStartCreatesAnEmptyFileAndTheFirstCloseWritesTheDesignedValues)
{
    SettingsStore store(iniPath());
    EXPECT_FALSE(QFileInfo::exists(iniPath()));
    FormSettings controls;
    store.restore(controls);
    EXPECT_TRUE(QFileInfo::exists(iniPath()));
    EXPECT_EQ(ReadFileBytes(iniPath()), QByteArray());
    EXPECT_EQ(controls.patchExportText, designedFolder());
    EXPECT_FALSE(controls.dialogChecked);
    EXPECT_FALSE(controls.scanAutoFeedChecked);
    EXPECT_TRUE(store.restoreDone());
    EXPECT_FALSE(store.savedSinceRestore());

    store.save(controls);
    EXPECT_TRUE(store.savedSinceRestore());
    EXPECT_EQ(ReadFileBytes(iniPath()),
              "[start_f]\r\nFormVersion=0\r\npatch_export_Text=" + QFile::encodeName(home()) +
                  "/quorvel\r\ndialog_Checked=FALSE\r\nscan_auto_feed_Checked=FALSE\r\n\r\n");
}

// One check-box case: stored is the value text for the key, before is the box's state ahead of the
// restore, after is the state the restore must leave.
struct CheckCase {
    const char *stored; // nullptr: the key is absent
    bool before;
    bool after;
};

// The table pins the reading. yes, true, y, no, false and n, in any case, set or clear the box. An
// empty or blank value clears it. A whole number that fits an int sets it when nonzero: 7 and -1
// set it, while 0, +0 and 00 clear it. Anything else, including 1.0, 1x, "- 1", "yes please" or
// 99999999999, leaves the box as it was, as does a missing key.
TEST_F(SettingsStoreTest, ReadsCheckBoxValuesInEveryForm)
{
    const CheckCase cases[] = {
        {"yes", false, true},  {"0", true, false},      {"maybe", false, false},
        {"maybe", true, true}, {"TRUE", false, true},   {"tRuE", false, true},
        {"Y", false, true},    {"y", false, true},      {"FALSE", true, false},
        {"No", true, false},   {"n", true, false},      {"", true, false},
        {"  ", true, false},   {"7", false, true},      {"-1", false, true},
        {"+0", true, false},   {"00", true, false},     {"1.0", false, false},
        {"1x", true, true},    {"- 1", false, false},   {"99999999999", false, false},
        {nullptr, true, true}, {nullptr, false, false}, {"yes please", false, false},
    };
    // Both check-box keys run through the same table. Each case also checks that the other box
    // keeps its value from before, so one key never bleeds into the other.
    for (const QString &key : {SettingsStore::dialogKey, SettingsStore::scanAutoFeedKey}) {
        for (const CheckCase &c : cases) {
            SCOPED_TRACE(QStringLiteral("%1=%2 from %3")
                             .arg(key, QString::fromUtf8(c.stored ? c.stored : "(absent)"))
                             .arg(c.before)
                             .toStdString());
            // The file holds only the section header and FormVersion=0, plus the key line when the
            // case stores one.
            QByteArray file = "[start_f]\r\nFormVersion=0\r\n";
            if (c.stored)
                file += key.toUtf8() + '=' + c.stored + "\r\n";
            FormSettings before;
            before.dialogChecked = before.scanAutoFeedChecked = c.before;
            const FormSettings after = restoredFrom(file, before);
            const bool isDialog = key == SettingsStore::dialogKey;
            EXPECT_EQ(isDialog ? after.dialogChecked : after.scanAutoFeedChecked, c.after);
            // The other box is left alone.
            EXPECT_EQ(isDialog ? after.scanAutoFeedChecked : after.dialogChecked, c.before);
        }
    }
}

// One FormVersion case: line is the whole FormVersion line written into the file, or an empty
// string for none; applied says whether the stored values must reach the controls.
struct VersionCase {
    const char *line; // the FormVersion line, or empty for none
    bool applied;
};

// A missing FormVersion, an empty value, 0 or 3 let the stored values through; any negative number
// gives the designed values instead, yet the restore still counts as done.
TEST_F(SettingsStoreTest, AppliesStoredValuesOnlyForAFormVersionOfZeroOrMore)
{
    const VersionCase cases[] = {
        {"", true},
        {"FormVersion=\r\n", true},
        {"FormVersion=0\r\n", true},
        {"FormVersion=3\r\n", true},
        {"FormVersion=-1\r\n", false},
        {"FormVersion=-2147483648\r\n", false},
    };
    for (const VersionCase &c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(WriteFileBytes(iniPath(), QByteArray("[start_f]\r\n") + c.line +
                                                  "patch_export_Text=/stored\r\n"
                                                  "dialog_Checked=TRUE\r\n"
                                                  "scan_auto_feed_Checked=TRUE\r\n"));
        SettingsStore store(iniPath());
        FormSettings controls;
        store.restore(controls);
        EXPECT_TRUE(store.restoreDone());
        const FormSettings expected =
            c.applied ? FormSettings{QStringLiteral("/stored"), true, true} : FormSettings{};
        EXPECT_EQ(controls.patchExportText, expected.patchExportText);
        EXPECT_EQ(controls.dialogChecked, expected.dialogChecked);
        EXPECT_EQ(controls.scanAutoFeedChecked, expected.scanAutoFeedChecked);

        // The next close writes FormVersion=0 and whatever the controls hold; a FormVersion
        // that was not there comes after the values.
        store.save(controls);
        // When the file had no FormVersion line, save adds FormVersion=0 after the existing keys,
        // just before the closing blank line. The remove and insert move it to size() - 2, for
        // example giving "...scan_auto_feed_Checked=TRUE\r\nFormVersion=0\r\n\r\n". An empty
        // "FormVersion=" line stays in place and becomes 0.
        QString written = startSection(expected.patchExportText, expected.dialogChecked,
                                       expected.scanAutoFeedChecked);
        // An empty c.line means the file had no FormVersion line.
        if (!*c.line) {
            const QString version = QStringLiteral("FormVersion=0\r\n");
            written.remove(version);
            written.insert(written.size() - 2, version);
        }
        EXPECT_EQ(ReadFileBytes(iniPath()), written.toUtf8());
    }
}

// A FormVersion that is not a whole number fitting an int makes restore throw a QuorvelError
// naming the value in quotes. The restore is then not done, the controls keep their designed
// values and the file is left as it was. An empty value is the only text without a number that is
// accepted, as the previous test shows.
TEST_F(SettingsStoreTest, AFormVersionThatIsNoWholeNumberStopsTheRestore)
{
    const char *versions[] = {"abc", "1.0", "12x", "0x10", "99999999999", "+", "- 1"};
    for (const char *version : versions) {
        SCOPED_TRACE(version);
        const QByteArray stored = QByteArray("; the operator's note\r\n[start_f]\r\nFormVersion=") +
                                  version +
                                  "\r\npatch_export_Text=/stored\r\ndialog_Checked=yes\r\n";
        ASSERT_TRUE(WriteFileBytes(iniPath(), stored));
        SettingsStore store(iniPath());
        FormSettings controls;
        // ADD_FAILURE is reached only if restore returns normally. A throw skips it and has its
        // message compared.
        try {
            store.restore(controls);
            ADD_FAILURE() << "the restore went through";
        } catch (const QuorvelError &error) {
            EXPECT_EQ(error.message(),
                      QStringLiteral("'%1' is not a valid integer value").arg(version));
        }
        EXPECT_FALSE(store.restoreDone());
        EXPECT_EQ(controls.patchExportText, designedFolder());
        EXPECT_FALSE(controls.dialogChecked);
        EXPECT_EQ(ReadFileBytes(iniPath()), stored);

        // Only FormVersion is rewritten; the stored values outlive the designed ones.
        controls.dialogChecked = true;
        controls.scanAutoFeedChecked = true;
        // After a failed restore, save writes only FormVersion=0. The stored values stay in place
        // and scan_auto_feed_Checked is not added, whatever the controls hold, while the leading
        // comment line is dropped.
        store.save(controls);
        EXPECT_EQ(ReadFileBytes(iniPath()),
                  "[start_f]\r\nFormVersion=0\r\npatch_export_Text=/stored\r\ndialog_Checked=yes"
                  "\r\n\r\n");
    }
}

// On save, comment lines anywhere are dropped and "a = 1" comes back as "a=1". Keys keep their
// order, an unknown key stays where it was, an existing key is updated in place and missing keys
// follow the existing ones. Every section, the last included, ends with a blank line. A stored "1"
// reads as checked.
TEST_F(SettingsStoreTest, KeepsOtherSectionsAndKeysInTheirPlaces)
{
    ASSERT_TRUE(WriteFileBytes(iniPath(), "; written by hand\r\n"
                                          "[other]\r\n"
                                          "a = 1\r\n"
                                          "\r\n"
                                          "[start_f]\r\n"
                                          "extra=keep me\r\n"
                                          "scan_auto_feed_Checked=1\r\n"
                                          "; about the version\r\n"
                                          "FormVersion=0\r\n"
                                          "[last]\r\n"
                                          "z=26\r\n"));
    SettingsStore store(iniPath());
    FormSettings controls;
    store.restore(controls);
    EXPECT_TRUE(controls.scanAutoFeedChecked);
    controls.scanAutoFeedChecked = false;
    controls.dialogChecked = true;
    controls.patchExportText = QStringLiteral("/srv/tickets");
    store.save(controls);
    EXPECT_EQ(ReadFileBytes(iniPath()), QByteArray("[other]\r\n"
                                                   "a=1\r\n"
                                                   "\r\n"
                                                   "[start_f]\r\n"
                                                   "extra=keep me\r\n"
                                                   "scan_auto_feed_Checked=FALSE\r\n"
                                                   "FormVersion=0\r\n"
                                                   "patch_export_Text=/srv/tickets\r\n"
                                                   "dialog_Checked=TRUE\r\n"
                                                   "\r\n"
                                                   "[last]\r\n"
                                                   "z=26\r\n"
                                                   "\r\n"));
}

// The section name and keys match regardless of case. Blanks around brackets, names, keys and
// values are trimmed, but inner blanks are kept: " PATCH_EXPORT_TEXT =  /with two  blanks/x  "
// gives "/with two  blanks/x". Save keeps the stored spelling of the section header but writes
// keys in the program's own spelling.
TEST_F(SettingsStoreTest, MatchesTheSectionAndKeysWithoutRegardToCaseAndTrimsThem)
{
    ASSERT_TRUE(WriteFileBytes(iniPath(), "  [ START_F ]\r\n"
                                          "\tformversion = 0 \r\n"
                                          " PATCH_EXPORT_TEXT =  /with two  blanks/x  \r\n"
                                          "Dialog_CHECKED=  Y\r\n"));
    SettingsStore store(iniPath());
    FormSettings controls;
    store.restore(controls);
    EXPECT_EQ(controls.patchExportText, QStringLiteral("/with two  blanks/x"));
    EXPECT_TRUE(controls.dialogChecked);
    store.save(controls);
    EXPECT_EQ(ReadFileBytes(iniPath()), QByteArray("[START_F]\r\n"
                                                   "FormVersion=0\r\n"
                                                   "patch_export_Text=/with two  blanks/x\r\n"
                                                   "dialog_Checked=TRUE\r\n"
                                                   "scan_auto_feed_Checked=FALSE\r\n"
                                                   "\r\n"));
}

// One encoding case: what names it, mark is the byte-order mark put in front of the bytes (empty
// for none), and encoding encodes the text after it.
struct MarkCase {
    const char *what;
    QByteArray mark;
    QStringConverter::Encoding encoding;
};

// The byte-order mark decides how the file is read, and plain UTF-8 is assumed without one. save
// writes back the same mark and encoding, and a second store reads the newly chosen non-ASCII
// folder back unchanged.
TEST_F(SettingsStoreTest, AThaiExportFolderRoundTripsInTheFilesEncoding)
{
    const MarkCase cases[] = {
        {"UTF-8 without mark", "", QStringConverter::Utf8},
        {"UTF-8 with mark", "\xEF\xBB\xBF", QStringConverter::Utf8},
        {"UTF-16LE", "\xFF\xFE", QStringConverter::Utf16LE},
        {"UTF-16BE", "\xFE\xFF", QStringConverter::Utf16BE},
    };
    const QString stored = QStringLiteral("/home/op/งาน/สแกน");
    const QString chosen = QStringLiteral("/srv/ตั๋ว");
    for (const MarkCase &c : cases) {
        SCOPED_TRACE(c.what);
        QStringEncoder encode(c.encoding);
        ASSERT_TRUE(WriteFileBytes(iniPath(),
                                   c.mark + QByteArray(encode(startSection(stored, true, false)))));
        SettingsStore store(iniPath());
        FormSettings controls;
        store.restore(controls);
        EXPECT_EQ(controls.patchExportText, stored);
        EXPECT_TRUE(controls.dialogChecked);
        controls.patchExportText = chosen;
        store.save(controls);
        EXPECT_EQ(ReadFileBytes(iniPath()),
                  c.mark + QByteArray(encode(startSection(chosen, true, false))));

        SettingsStore next(iniPath());
        FormSettings again;
        next.restore(again);
        EXPECT_EQ(again.patchExportText, chosen);
    }
}

// For a read-only file, restore still reads its values, but save neither throws nor changes its
// bytes. The modification time is set ahead and checked afterwards, so even a rewrite of the same
// bytes would show.
TEST_F(SettingsStoreTest, LeavesAReadOnlyFileUntouched)
{
    const QByteArray stored =
        "; protected by the operator\r\n[start_f]\r\npatch_export_Text=/ro\r\n";
    ASSERT_TRUE(WriteFileBytes(iniPath(), stored));
    const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6));
    ASSERT_TRUE(MarkReadOnly(iniPath(), old));
    SettingsStore store(iniPath());
    FormSettings controls;
    store.restore(controls);
    EXPECT_EQ(controls.patchExportText, QStringLiteral("/ro"));
    controls.dialogChecked = true;
    store.save(controls);
    EXPECT_EQ(ReadFileBytes(iniPath()), stored);
    EXPECT_EQ(QFileInfo(iniPath()).lastModified(), old);
}

// A path inside a folder that does not exist makes neither restore nor save throw, and the folder
// is not created. savedSinceRestore still turns true even though nothing reached disk.
TEST_F(SettingsStoreTest, AFolderThatCannotBeWrittenGetsNothingAndNothingIsReported)
{
    const QString inMissingFolder = m_dir.filePath(QStringLiteral("gone/Quorvel.ini"));
    SettingsStore store(inMissingFolder);
    FormSettings controls;
    EXPECT_NO_THROW(store.restore(controls));
    EXPECT_NO_THROW(store.save(controls));
    EXPECT_TRUE(store.savedSinceRestore());
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("gone"))));
}

// save reads the file again instead of reusing what restore saw. A key and a section added by
// another program survive, but the program's own keys take the controls' values, so the outside
// edit of patch_export_Text is overwritten by /first, and the missing keys follow theme.
TEST_F(SettingsStoreTest, PicksUpAnEditMadeOnDiskBetweenRestoreAndSave)
{
    ASSERT_TRUE(
        WriteFileBytes(iniPath(), startSection(QStringLiteral("/first"), false, false).toUtf8()));
    SettingsStore store(iniPath());
    FormSettings controls;
    store.restore(controls);
    ASSERT_EQ(controls.patchExportText, QStringLiteral("/first"));

    // Another program adds a key and a section and edits one of ours.
    ASSERT_TRUE(WriteFileBytes(iniPath(), "[start_f]\r\n"
                                          "FormVersion=0\r\n"
                                          "patch_export_Text=/edited elsewhere\r\n"
                                          "theme=dark\r\n"
                                          "[tools]\r\n"
                                          "editor=vi\r\n"));
    controls.scanAutoFeedChecked = true;
    store.save(controls);
    EXPECT_EQ(ReadFileBytes(iniPath()), QByteArray("[start_f]\r\n"
                                                   "FormVersion=0\r\n"
                                                   "patch_export_Text=/first\r\n"
                                                   "theme=dark\r\n"
                                                   "dialog_Checked=FALSE\r\n"
                                                   "scan_auto_feed_Checked=TRUE\r\n"
                                                   "\r\n"
                                                   "[tools]\r\n"
                                                   "editor=vi\r\n"
                                                   "\r\n"));
}

// The file is removed after the store is built but before restore. restore still creates it empty
// and gives the designed values, so nothing read at construction is used by the restore.
TEST_F(SettingsStoreTest, AFileRemovedBeforeTheRestoreStartsOverEmpty)
{
    ASSERT_TRUE(
        WriteFileBytes(iniPath(), startSection(QStringLiteral("/gone"), true, true).toUtf8()));
    SettingsStore store(iniPath());
    ASSERT_TRUE(QFile::remove(iniPath()));
    FormSettings controls;
    store.restore(controls);
    EXPECT_EQ(controls.patchExportText, designedFolder());
    EXPECT_FALSE(controls.dialogChecked);
    EXPECT_EQ(ReadFileBytes(iniPath()), QByteArray());
    EXPECT_TRUE(QFileInfo::exists(iniPath()));
}

} // namespace
