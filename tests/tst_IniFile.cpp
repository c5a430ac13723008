/*
 * Tests IniFile through real files in a temporary folder: each test writes bytes, loads them, then
 * checks lookups, edits, the exact bytes save writes and the check for edits by other programs.
 * Saved files use CRLF line ends and name=value with no blanks around '=', and every section is
 * followed by an empty line. The read-only and missing-folder cases check that a failed save
 * changes nothing on disk, and the mode test checks that a good save leaves no extra file behind.
 */
#include "app/IniFile.h"

#include "support/FileBytes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

namespace
{

class IniFileTest : public ::testing::Test
{
  protected:
    // If the temporary folder could not be made, the test stops here, before any path built from
    // it is used.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString &name = QStringLiteral("test.ini")) const
    {
        // Every helper uses test.ini unless a name is given, so load and save in one test meet the
        // same file.
        return m_dir.filePath(name);
    }
    // Loads bytes through a real file, as the program meets them.
    IniFile loaded(const QByteArray &bytes)
    {
        // EXPECT rather than ASSERT because gtest's fatal assertions only work in functions
        // returning void, and this helper returns the IniFile.
        EXPECT_TRUE(WriteFileBytes(path(), bytes));
        IniFile ini;
        EXPECT_EQ(ini.load(path()), IniFile::LoadResult::Read);
        return ini;
    }

    QTemporaryDir m_dir;
};

// One rewrite case: the bytes on disk before load and the exact bytes save must produce from them.
struct RewriteCase {
    const char *what;
    QByteArray input;
    QByteArray written;
};

TEST_F(IniFileTest, WritesBackWhatItReadInItsOwnForm)
{
    // Traced: "  key  =  value with  inner blanks  " is split at '=' and both sides are trimmed to
    // "key" and "value with  inner blanks", with the double inner blank kept. Tabs, \x01 and \x1f
    // count as blanks, but the two-byte no-break space does not. "[b" and "[c]=d" are not section
    // lines, so they stay under [a], and "[c]=d" is the key "[c]".
    const RewriteCase cases[] = {
        {"empty file", "", ""},
        {"blanks around lines, names and values",
         "  [ start_f ]  \r\n  key  =  value with  inner blanks  \r\n",
         "[start_f]\r\nkey=value with  inner blanks\r\n\r\n"},
        {"tabs and control characters are blanks too", "\t[a]\t\n\x01k\t=\tv\x1f\n",
         "[a]\r\nk=v\r\n\r\n"},
        {"no-break spaces are text", "[a]\r\nk=\xC2\xA0v\xC2\xA0\r\n",
         "[a]\r\nk=\xC2\xA0v\xC2\xA0\r\n\r\n"},
        {"comments and empty lines dropped", "[a]\r\n; comment\r\n\r\nk=v\r\n   ;indented\r\n\r\n",
         "[a]\r\nk=v\r\n\r\n"},
        {"lines before the first section dropped", "k0=v0\r\nstray words\r\n[a]\r\nk=v\r\n",
         "[a]\r\nk=v\r\n\r\n"},
        {"line without '=' kept whole", "[a]\r\n  just  some words  \r\nk=v",
         "[a]\r\njust  some words\r\nk=v\r\n\r\n"},
        {"split at the first '='", "[a]\r\nk = v=w = x\r\n=only value\r\nempty=\r\n",
         "[a]\r\nk=v=w = x\r\n=only value\r\nempty=\r\n\r\n"},
        {"LF and lone CR end lines", "[a]\nk=v\r[b]\rm=n", "[a]\r\nk=v\r\n\r\n[b]\r\nm=n\r\n\r\n"},
        {"empty and unfinished section lines", "[]\r\n[a]\r\n[b\r\n[c]=d\r\n",
         "[]\r\n\r\n[a]\r\n[b\r\n[c]=d\r\n\r\n"},
        {"repeated section kept where it was", "[a]\r\nk=1\r\n[b]\r\n[A]\r\nk=2\r\n",
         "[a]\r\nk=1\r\n\r\n[b]\r\n\r\n[A]\r\nk=2\r\n\r\n"},
    };
    // SCOPED_TRACE tags each failure with the case name; an EXPECT failure moves on to the next
    // case, but a failed save ends the whole test.
    for (const RewriteCase &c : cases) {
        SCOPED_TRACE(c.what);
        IniFile ini = loaded(c.input);
        ASSERT_TRUE(ini.save(path()));
        EXPECT_EQ(ReadFileBytes(path()), c.written);
    }
}

TEST_F(IniFileTest, FindsSectionsAndKeysWithoutRegardToCase)
{
    // Two sections differ only in case, and "lonely line" has no '='.
    const IniFile ini = loaded("[Start_F]\r\nDialog_Checked = yes\r\nlonely line\r\n"
                               "[other]\r\nk=first\r\n[OTHER]\r\nk=second\r\nmore=x\r\n");
    EXPECT_TRUE(ini.hasSection(QStringLiteral("START_f")));
    EXPECT_TRUE(ini.hasKey(QStringLiteral("start_f"), QStringLiteral("DIALOG_CHECKED")));
    EXPECT_EQ(ini.readString(QStringLiteral("start_f"), QStringLiteral("dialog_checked")),
              QStringLiteral("yes"));
    // A line without "=" is no key, and an absent key gives the default.
    EXPECT_FALSE(ini.hasKey(QStringLiteral("start_f"), QStringLiteral("lonely line")));
    EXPECT_EQ(ini.readString(QStringLiteral("start_f"), QStringLiteral("absent"),
                             QStringLiteral("fallback")),
              QStringLiteral("fallback"));
    EXPECT_EQ(ini.keys(QStringLiteral("START_F")), QStringList{QStringLiteral("Dialog_Checked")});
    // The first of two sections of the same name answers.
    EXPECT_EQ(ini.readString(QStringLiteral("other"), QStringLiteral("k")),
              QStringLiteral("first"));
    // "more" exists only in the later [OTHER], so hasKey looks in the first matching section only.
    EXPECT_FALSE(ini.hasKey(QStringLiteral("other"), QStringLiteral("more")));
    // sectionNames lists both same-named sections, in file order and with their own spelling.
    EXPECT_EQ(ini.sectionNames(), (QStringList{QStringLiteral("Start_F"), QStringLiteral("other"),
                                               QStringLiteral("OTHER")}));
}

TEST_F(IniFileTest, WriteReplacesInPlaceAndAppendsAtTheEndOfTheSection)
{
    IniFile ini = loaded("[a]\r\nOne=1\r\nTwo=2\r\n[b]\r\nx=y\r\n");
    // "one" matches "One" and the value is replaced in place, but the saved line takes the
    // spelling of this write.
    ini.writeString(QStringLiteral("A"), QStringLiteral("one"), QStringLiteral("uno"));
    // A new key goes after the last line of [a], not at the end of the file.
    ini.writeString(QStringLiteral("a"), QStringLiteral("three"), QStringLiteral("3"));
    // An unknown section is created at the end of the file.
    ini.writeString(QStringLiteral("c"), QStringLiteral("new"), QStringLiteral("section"));
    // This matches the "three" written above, so the saved key reads "THREE".
    ini.writeString(QStringLiteral("a"), QStringLiteral("THREE"), QStringLiteral("tres"));
    ASSERT_TRUE(ini.save(path()));
    EXPECT_EQ(ReadFileBytes(path()), QByteArray("[a]\r\none=uno\r\nTwo=2\r\nTHREE=tres\r\n\r\n"
                                                "[b]\r\nx=y\r\n\r\n"
                                                "[c]\r\nnew=section\r\n\r\n"));
}

// A byte-order mark, the Qt encoding used to build the input and the IniFile::Encoding that load
// must report.
struct EncodingCase {
    const char *what;
    QByteArray mark;
    QStringConverter::Encoding converter;
    IniFile::Encoding encoding;
};

TEST_F(IniFileTest, KeepsTheEncodingAndItsMark)
{
    const EncodingCase cases[] = {
        {"UTF-8 without mark", "", QStringConverter::Utf8, IniFile::Encoding::Utf8},
        {"UTF-8 with mark", "\xEF\xBB\xBF", QStringConverter::Utf8, IniFile::Encoding::Utf8Bom},
        {"UTF-16LE", "\xFF\xFE", QStringConverter::Utf16LE, IniFile::Encoding::Utf16LE},
        {"UTF-16BE", "\xFE\xFF", QStringConverter::Utf16BE, IniFile::Encoding::Utf16BE},
    };
    const QString thai = QStringLiteral("ค่าภาษาไทย");
    for (const EncodingCase &c : cases) {
        SCOPED_TRACE(c.what);
        // The same encoder builds the expected output, so save must encode the text the same way
        // and write the same mark first.
        QStringEncoder encode(c.converter);
        IniFile ini =
            loaded(c.mark + QByteArray(encode(QStringLiteral("[s]\r\nk = %1\r\n").arg(thai))));
        EXPECT_EQ(ini.encoding(), c.encoding);
        EXPECT_EQ(ini.readString(QStringLiteral("s"), QStringLiteral("k")), thai);
        ini.writeString(QStringLiteral("s"), QStringLiteral("n"), QStringLiteral("ไทย"));
        ASSERT_TRUE(ini.save(path()));
        EXPECT_EQ(ReadFileBytes(path()),
                  c.mark +
                      QByteArray(encode(QStringLiteral("[s]\r\nk=%1\r\nn=ไทย\r\n\r\n").arg(thai))));
    }
}

// A file carried over from a station that wrote its 8-bit code page: no mark, not UTF-8.
TEST_F(IniFileTest, EightBitFileIsReadAsLatin1AndWrittenBackByteForByte)
{
    // The bytes above 0x7F are not valid UTF-8, so load must treat the file as Latin-1.
    const QByteArray before("[start_f]\r\npatch_export_Text=D:\\Billets\\R\xE9gion \xC9t\xE9\r\n\r\n"
                            "[other]\r\nname=M\xFCller \xA0\xFF\x80\x9F\r\n\r\n");
    IniFile ini = loaded(before);
    EXPECT_EQ(ini.encoding(), IniFile::Encoding::Latin1);
    EXPECT_EQ(ini.readString(QStringLiteral("start_f"), QStringLiteral("patch_export_Text")),
              QStringLiteral("D:\\Billets\\Région Été"));
    ini.writeString(QStringLiteral("start_f"), QStringLiteral("FormVersion"), QStringLiteral("0"));
    ASSERT_TRUE(ini.save(path()));
    const QByteArray added("FormVersion=0\r\n");
    QByteArray expected = before;
    // The new line goes after the CRLF that ends the last key of [start_f] and before its empty
    // line; every other byte, \x80 and \x9F included, must come back unchanged.
    expected.insert(before.indexOf("\r\n\r\n") + 2, added);
    EXPECT_EQ(ReadFileBytes(path()), expected);

    // A value Latin-1 can't hold is not lost: the file becomes UTF-8 with its mark.
    ini.writeString(QStringLiteral("start_f"), QStringLiteral("patch_export_Text"), QStringLiteral("ไทย"));
    ASSERT_TRUE(ini.save(path()));
    // Loading again runs encoding detection on what save wrote.
    IniFile reread = loaded(ReadFileBytes(path()));
    EXPECT_EQ(reread.encoding(), IniFile::Encoding::Utf8Bom);
    EXPECT_EQ(reread.readString(QStringLiteral("start_f"), QStringLiteral("patch_export_Text")), QStringLiteral("ไทย"));
    EXPECT_EQ(reread.readString(QStringLiteral("other"), QStringLiteral("name")),
              QString::fromLatin1("M\xFCller \xA0\xFF\x80\x9F"));
}

TEST_F(IniFileTest, LoadTellsMissingFromUnreadable)
{
    IniFile ini;
    EXPECT_EQ(ini.load(path(QStringLiteral("absent.ini"))), IniFile::LoadResult::Missing);
    // A folder with an .ini name exists but cannot be read as a file, which is the case load
    // reports as Unreadable.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.ini")));
    EXPECT_EQ(ini.load(path(QStringLiteral("folder.ini"))), IniFile::LoadResult::Unreadable);
    EXPECT_TRUE(ini.sectionNames().isEmpty());
}

TEST_F(IniFileTest, LeavesAFileMarkedReadOnlyUntouched)
{
    const QByteArray before("; kept as it is\r\n[a]\r\nk=v\r\n");
    IniFile ini = loaded(before);
    // A fixed old time lets the check below show that save did not touch the file at all.
    const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6));
    ASSERT_TRUE(MarkReadOnly(path(), old));
    ini.writeString(QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("changed"));
    EXPECT_FALSE(ini.save(path()));
    // The leading comment would have been dropped by any rewrite, so identical bytes show that
    // nothing was written.
    EXPECT_EQ(ReadFileBytes(path()), before);
    EXPECT_EQ(QFileInfo(path()).lastModified(), old);
}

TEST_F(IniFileTest, SaveKeepsTheFileModeAndLeavesNoTemporaryFile)
{
    IniFile ini = loaded("[a]\r\nk=v\r\n");
    // Owner read and write, group read, nothing for others.
    const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(path(), mode));
    ini.writeString(QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("w"));
    ASSERT_TRUE(ini.save(path()));
    EXPECT_EQ(ReadFileBytes(path()), QByteArray("[a]\r\nk=w\r\n\r\n"));
    // Owner, group and others; the "user" bits only repeat the owner's for us.
    EXPECT_EQ(QFile::permissions(path()) & QFileDevice::Permissions(0x7077), mode);
    // Hidden is included so that a leftover dot-named file would also be listed.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("test.ini")});
}

TEST_F(IniFileTest, SaveIntoAFolderThatCannotBeWrittenWritesNothing)
{
    IniFile ini;
    ini.writeString(QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("v"));
    // The subfolder "missing" was never created.
    const QString inMissingFolder = path(QStringLiteral("missing/test.ini"));
    EXPECT_FALSE(ini.save(inMissingFolder));
    EXPECT_FALSE(QFileInfo::exists(inMissingFolder));
    // save does not create the missing folder either.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("missing"))));
}

TEST_F(IniFileTest, NoticesAnotherProgramsEdit)
{
    IniFile ini = loaded("[a]\r\nk=v\r\n");
    // Straight after load, the file matches what load saw.
    EXPECT_FALSE(ini.changedOnDisk(path()));

    // Edited in place: the size changes.
    ASSERT_TRUE(WriteFileBytes(path(), "[a]\r\nk=v2\r\n"));
    EXPECT_TRUE(ini.changedOnDisk(path()));
    ASSERT_EQ(ini.load(path()), IniFile::LoadResult::Read);
    // Loading again takes the new state as the one to compare against.
    EXPECT_FALSE(ini.changedOnDisk(path()));

    // Replaced by a file of the same size renamed over it, even within one clock tick.
    const QString other = path(QStringLiteral("other.ini"));
    ASSERT_TRUE(WriteFileBytes(other, "[a]\r\nk=v3\r\n"));
    // The new content has the same length as the file it replaces, so its size alone cannot show
    // the change.
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path()).constData()),
              0);
    EXPECT_TRUE(ini.changedOnDisk(path()));

    // Our own save is no change; a removal is.
    ASSERT_TRUE(ini.save(path()));
    // The save replaced the file that another program had renamed over it, and changedOnDisk
    // compares against the saved state after that.
    EXPECT_FALSE(ini.changedOnDisk(path()));
    ASSERT_TRUE(QFile::remove(path()));
    EXPECT_TRUE(ini.changedOnDisk(path()));
}

} // namespace
