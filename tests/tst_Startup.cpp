// The whole program started as an operator starts it, in a tree of its own: the plugin gate,
// the settings file written beside the program, and the end of the program by itself.
#include "app/VisionPlugin.h"
#include "support/FileBytes.h"
#include "support/ProgramRun.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <sys/stat.h>
#include <QProcess>
#include <QSysInfo>
#include <gtest/gtest.h>

namespace {

QByteArray designedSettings(const ProgramRun &program)
{
    return "[start_f]\r\nFormVersion=0\r\npatch_export_Text=" + program.homeDir().toUtf8() +
           "/quorvel\r\ndialog_Checked=FALSE\r\nscan_auto_feed_Checked=FALSE\r\n\r\n";
}

// A folder source of one sample ticket in the program's tree, named in its environment. The
// file is dated back: a folder source takes files once they are a second old.
bool FeedOneSampleTicket(ProgramRun &program)
{
    const QString feeder = program.root() + QStringLiteral("/feeder");
    const QString ticket = feeder + QStringLiteral("/TK-2026-000101.png");
    if (!QDir().mkpath(feeder) ||
        !WriteFileBytes(ticket, ReadFileBytes(BuiltBinary(QStringLiteral("samples/TK-2026-000101.png")))) ||
        !MarkReadOnly(ticket, QDateTime::currentDateTime().addSecs(-60)))
        return false;
    program.setEnv(QStringLiteral("QUORVEL_FOLDER_SOURCES"), feeder);
    return true;
}

const QString kGateMessage = QStringLiteral("message: ") + QString::fromLatin1(kVisionPluginMissingMessage);

TEST(Startup, WithThePluginBesideTheWindowRunsUntilClosed)
{
    ProgramRun program;
    program.closeAfter(300);
    const ProgramResult result = program.run();
    ASSERT_FALSE(result.timedOut);
    EXPECT_FALSE(result.crashed) << result.standardError.constData();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.messages.isEmpty()) << result.messages.join('\n').toStdString();
    EXPECT_EQ(ReadFileBytes(program.settingsPath()), designedSettings(program));
}

TEST(Startup, PluginInTheFolderAboveIsFound)
{
    ProgramRun program(ProgramRun::Plugin::None);
    ASSERT_TRUE(program.placePlugin(QStringLiteral("ievision.so"))); // <root>/bin/../ievision.so
    program.closeAfter(300);
    const ProgramResult result = program.run();
    EXPECT_EQ(result.exitCode, 0) << result.standardError.constData();
    EXPECT_TRUE(result.messages.isEmpty()) << result.messages.join('\n').toStdString();
}

// Without a usable plugin the program says so and then ends by itself: no close is asked for,
// and the settings are still restored and saved during that short life.
TEST(Startup, WithoutAUsablePluginTheProgramEndsByItself)
{
    struct Case
    {
        const char *what;
        QString pluginFile; // built module copied beside the program as ievision.so, or none
    } cases[] = {
        {"no plugin anywhere", QString()},
        {"a plugin file without iev_Library_create", BuiltBinary(QStringLiteral("ievision_noentry.so"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ProgramRun program(ProgramRun::Plugin::None);
        if (!c.pluginFile.isEmpty()) {
            ASSERT_TRUE(QFile::copy(c.pluginFile, program.binDir() + QStringLiteral("/ievision.so")));
        }
        const ProgramResult result = program.run(30000);
        ASSERT_FALSE(result.timedOut) << "the program did not end by itself";
        EXPECT_FALSE(result.crashed) << result.standardError.constData();
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.messages, QStringList{kGateMessage});
        EXPECT_EQ(ReadFileBytes(program.settingsPath()), designedSettings(program));
    }
}

TEST(Startup, StoredSettingsComeBackAndABadVersionIsReported)
{
    ProgramRun program;
    const QByteArray stored = "[other]\r\nkeep=me\r\n\r\n[start_f]\r\nFormVersion=abc\r\n"
                              "patch_export_Text=/srv/q\r\ndialog_Checked=TRUE\r\n\r\n";
    ASSERT_TRUE(WriteFileBytes(program.settingsPath(), stored));
    program.closeAfter(300);
    const ProgramResult result = program.run();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.messages, QStringList{"error: 'abc' is not a valid integer value."});
    // Only the version is rewritten; the three stored values stay as they were.
    QByteArray expected = stored;
    expected.replace("FormVersion=abc", "FormVersion=0");
    EXPECT_EQ(ReadFileBytes(program.settingsPath()), expected);
}

TEST(Startup, ReadOnlySettingsFileIsLeftUntouched)
{
    ProgramRun program;
    const QByteArray stored = "[start_f]\r\nFormVersion=0\r\npatch_export_Text=/srv/q\r\n";
    ASSERT_TRUE(WriteFileBytes(program.settingsPath(), stored));
    const QDateTime dated = QDateTime::currentDateTime().addDays(-3);
    ASSERT_TRUE(MarkReadOnly(program.settingsPath(), dated));
    program.closeAfter(300);
    const ProgramResult result = program.run();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.messages.isEmpty()) << result.messages.join('\n').toStdString();
    EXPECT_EQ(ReadFileBytes(program.settingsPath()), stored);
    EXPECT_EQ(QFileInfo(program.settingsPath()).lastModified().toSecsSinceEpoch(), dated.toSecsSinceEpoch());
}

// The package puts the program in <prefix>/lib/quorvel: its settings are the user's. A program
// in any other folder keeps them beside itself.
TEST(Startup, SettingsFollowTheProgramsFolder)
{
    struct Case
    {
        QString programFolder;
        bool installed;
    } cases[] = {
        {QStringLiteral("usr/lib/quorvel"), true},
        {QStringLiteral("opt/quorvel"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.programFolder.toStdString());
        ProgramRun program(ProgramRun::Plugin::Beside, c.programFolder);
        const QString userFile = program.configDir() + QStringLiteral("/quorvel/Quorvel.ini");
        const QString used = c.installed ? userFile : program.settingsPath();
        const QString unused = c.installed ? program.settingsPath() : userFile;
        // A stored value comes back from the file in use and is written there again at close.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(used).absolutePath()));
        const QByteArray stored = "[start_f]\r\nFormVersion=0\r\npatch_export_Text=/srv/q\r\n"
                                  "dialog_Checked=FALSE\r\nscan_auto_feed_Checked=Y\r\n";
        ASSERT_TRUE(WriteFileBytes(used, stored));
        program.closeAfter(300);
        const ProgramResult result = program.run();
        EXPECT_EQ(result.exitCode, 0) << result.standardError.constData();
        EXPECT_TRUE(result.messages.isEmpty()) << result.messages.join('\n').toStdString();
        QByteArray expected = stored + "\r\n";
        expected.replace("=Y", "=TRUE");
        EXPECT_EQ(ReadFileBytes(used), expected);
        EXPECT_FALSE(QFileInfo::exists(unused));
    }
}

TEST(Startup, InstalledProgramMakesTheUsersSettingsFolderOnFirstStart)
{
    ProgramRun program(ProgramRun::Plugin::Beside, QStringLiteral("lib/quorvel"));
    program.closeAfter(300);
    const ProgramResult result = program.run();
    EXPECT_EQ(result.exitCode, 0) << result.standardError.constData();
    EXPECT_EQ(ReadFileBytes(program.configDir() + QStringLiteral("/quorvel/Quorvel.ini")), designedSettings(program));
    EXPECT_FALSE(QFileInfo::exists(program.settingsPath()));
}

// A settings file carried over from a station that wrote its 8-bit code page: the export folder
// and another section hold Latin-1 bytes. A start with a continuous scan of one ticket and a
// close keep every byte, and the ticket is filed under the folder those bytes name.
TEST(Startup, EightBitSettingsKeepTheirBytesAndTicketsGoUnderTheirFolder)
{
    ProgramRun program;
    const QByteArray folderBytes = program.homeDir().toUtf8() + "/R\xE9gion \xC9t\xE9";
    const QByteArray settings = "[start_f]\r\nFormVersion=0\r\npatch_export_Text=" + folderBytes +
                                "\r\ndialog_Checked=FALSE\r\nscan_auto_feed_Checked=TRUE\r\n\r\n"
                                "[station]\r\nname=Caisse M\xFCller \xA0\xFF\r\n\r\n";
    ASSERT_TRUE(WriteFileBytes(program.settingsPath(), settings));
    ASSERT_TRUE(FeedOneSampleTicket(program));
    program.scanAfter(0);
    program.closeAfter(4000); // a close during the pass waits for it

    const ProgramResult result = program.run();
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.standardError.constData();
    EXPECT_EQ(ReadFileBytes(program.settingsPath()), settings);
    const QString exportFolder = QString::fromLatin1(folderBytes);
    QStringList filed;
    QDirIterator it(exportFolder, {QStringLiteral("*.bmp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        filed << QDir(exportFolder).relativeFilePath(it.next());
    EXPECT_EQ(filed, QStringList{QDate::currentDate().toString(QStringLiteral("ddMMyyyy")) +
                                 QStringLiteral("/TK-2026-000101.bmp")})
        << result.messages.join('\n').toStdString();
}


// A shutdown, a logout or a closed terminal (SIGTERM, SIGHUP) is a close request: the pass that
// runs reads its page to the end, and the settings are saved, as after the operator's close.
class TerminationSignal : public ::testing::TestWithParam<int>
{
};

TEST_P(TerminationSignal, ClosesTheWindowAsTheOperatorWould)
{
    ProgramRun program;
    const QByteArray settings = "[start_f]\r\nFormVersion=0\r\npatch_export_Text=" + program.homeDir().toUtf8() +
                                "/quorvel\r\ndialog_Checked=FALSE\r\nscan_auto_feed_Checked=TRUE\r\n\r\n";
    ASSERT_TRUE(WriteFileBytes(program.settingsPath(), settings));
    QFile::remove(program.settingsPath() + QStringLiteral(".stamp"));
    ASSERT_TRUE(FeedOneSampleTicket(program));
    program.scanAfter(0);
    // Removed now, so that only the save of the close can bring it back.
    const QString dayFolder =
        program.homeDir() + QStringLiteral("/quorvel/") + QDate::currentDate().toString(QStringLiteral("ddMMyyyy"));
    bool removed = false;
    const ProgramResult result = program.runUntilSignalled(GetParam(), [&] {
        // The pass has written its first page image: the page is being read.
        QDirIterator pageImages(program.tmpDir(), {QStringLiteral("zel_0.bmp")}, QDir::Files,
                                QDirIterator::Subdirectories);
        if (!pageImages.hasNext())
            return false;
        removed = QFile::remove(program.settingsPath());
        return true;
    });
    ASSERT_FALSE(result.timedOut);
    ASSERT_TRUE(result.killed);
    ASSERT_TRUE(removed);
    EXPECT_FALSE(result.crashed) << result.standardError.constData();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(ReadFileBytes(program.settingsPath()), settings);
    EXPECT_TRUE(QFileInfo::exists(dayFolder + QStringLiteral("/TK-2026-000101.bmp")))
        << result.messages.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Startup, TerminationSignal, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGHUP");
                         });

// Two copies for one account would share one recovery store, each writing over the other's. The
// second copy says that Quorvel is running and ends before it reads the settings or the store;
// the first files every sheet of its continuous run.
TEST(Startup, ASecondCopyForTheSameAccountEndsAndTheFirstFilesEverything)
{
    ProgramRun program;
    const QString exportFolder = program.homeDir() + QStringLiteral("/export");
    const QString feeder = program.root() + QStringLiteral("/feeder");
    ASSERT_TRUE(QDir().mkpath(feeder));
    QStringList codes;
    for (const QByteArray &line : ReadFileBytes(BuiltBinary(QStringLiteral("samples/codes.txt"))).split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split('\t');
        if (fields.size() != 2)
            continue;
        const QString file = feeder + QLatin1Char('/') + QString::fromUtf8(fields[0]);
        ASSERT_TRUE(WriteFileBytes(file, ReadFileBytes(BuiltBinary(QStringLiteral("samples/") + QString::fromUtf8(fields[0])))));
        // A folder source takes files once they are a second old.
        ASSERT_TRUE(MarkReadOnly(file, QDateTime::currentDateTime().addSecs(-60)));
        codes << QString::fromUtf8(fields[1]) + QStringLiteral(".bmp");
    }
    ASSERT_GE(codes.size(), 6);
    codes.sort();
    const QByteArray settings = "[start_f]\r\nFormVersion=0\r\npatch_export_Text=" + exportFolder.toUtf8() +
                                "\r\ndialog_Checked=FALSE\r\nscan_auto_feed_Checked=TRUE\r\n\r\n";
    ASSERT_TRUE(WriteFileBytes(program.settingsPath(), settings));
    program.setEnv(QStringLiteral("QUORVEL_FOLDER_SOURCES"), feeder);
    program.scanAfter(0);
    const auto filed = [&exportFolder] {
        QStringList names;
        QDirIterator it(exportFolder, {QStringLiteral("*.bmp")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            names << QFileInfo(it.next()).fileName();
        names.sort();
        return names;
    };
    const QString storeList = program.stateDir() + QStringLiteral("/quorvel/held.txt");

    // Once the first copy keeps its store it has its window: the second one starts then.
    ProgramResult second;
    bool secondRan = false;
    QDateTime settingsWritten;
    const ProgramResult first = program.runUntilKilled(
        [&] {
            if (!secondRan) {
                if (!QFileInfo::exists(storeList))
                    return false;
                program.unsetEnv(QStringLiteral("QUORVEL_AUTOSCAN_MS"));
                // Without the lock it would run, and save its settings at this close.
                program.closeAfter(1500);
                settingsWritten = QFileInfo(program.settingsPath()).lastModified();
                second = program.run(60000);
                secondRan = true;
            }
            return filed() == codes;
        },
        120000);

    ASSERT_TRUE(secondRan);
    EXPECT_FALSE(second.timedOut);
    EXPECT_EQ(second.exitCode, 1);
    const QStringList said = second.messages.filter(QStringLiteral("Quorvel is already running"));
    ASSERT_EQ(said.size(), 1) << second.messages.join('\n').toStdString();
    EXPECT_TRUE(said.front().startsWith(QStringLiteral("error: Quorvel is already running for this account (process ")))
        << said.front().toStdString();
    EXPECT_TRUE(second.messages.filter(QStringLiteral("question: ")).isEmpty()) << second.messages.join('\n').toStdString();
    EXPECT_EQ(ReadFileBytes(program.settingsPath()), settings);
    EXPECT_EQ(QFileInfo(program.settingsPath()).lastModified(), settingsWritten);
    EXPECT_FALSE(QFileInfo::exists(exportFolder + QStringLiteral("/review"))) << "the store was not discarded";

    EXPECT_TRUE(first.killed) << "the first copy did not file every sheet: " << filed().join(' ').toStdString()
                              << first.messages.join('\n').toStdString();
    EXPECT_EQ(filed(), codes);
}


// A station runs for days: the lock of a copy that is still running holds however old its file
// is. Here the lock names a running process of the program's name that holds no file lock of its
// own (as on a file system without them), its file an hour old: the start is refused.
TEST(Startup, ALockAnHourOldOfARunningCopyStillHolds)
{
    ProgramRun program;
    const QString stand = program.root() + QStringLiteral("/other/quorvel");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(stand).path()));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), stand));
    QProcess running;
    running.start(stand, {QStringLiteral("120")});
    ASSERT_TRUE(running.waitForStarted());
    const QString lockPath = program.stateDir() + QStringLiteral("/quorvel.lock");
    ASSERT_TRUE(QDir().mkpath(program.stateDir()));
    ASSERT_TRUE(WriteFileBytes(lockPath, QByteArray::number(running.processId()) + "\nquorvel\n" +
                                             QSysInfo::machineHostName().toUtf8() + '\n' +
                                             QSysInfo::bootUniqueId() + '\n'));
    QFile lockFile(lockPath);
    ASSERT_TRUE(lockFile.open(QIODevice::ReadWrite));
    ASSERT_TRUE(lockFile.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    lockFile.close();

    program.closeAfter(1500);
    const ProgramResult second = program.run(60000);
    running.kill();
    running.waitForFinished();
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.messages.filter(QStringLiteral("Quorvel is already running")).size(), 1)
        << second.messages.join('\n').toStdString();
}

// Two accounts on one station, one after the other, with the same temporary folder: each has a
// work folder of its own, so the second scans and files as the first did.
TEST(Startup, TwoAccountsOneAfterTheOtherEachFileTheirTicket)
{
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    for (const unsigned uid : {0u, 4242u}) {
        ProgramRun program;
        const QString exportFolder = program.homeDir() + QStringLiteral("/export");
        ASSERT_TRUE(FeedOneSampleTicket(program));
        ASSERT_TRUE(WriteFileBytes(program.settingsPath(),
                                   "[start_f]\r\nFormVersion=0\r\npatch_export_Text=" + exportFolder.toUtf8() +
                                       "\r\ndialog_Checked=FALSE\r\nscan_auto_feed_Checked=TRUE\r\n\r\n"));
        program.setEnv(QStringLiteral("TMPDIR"), shared.path());
        program.scanAfter(0);
        program.closeAfter(4000); // a close during the pass waits for it
        if (uid != 0) {
            ASSERT_TRUE(program.runAs(uid));
        }
        const ProgramResult result = program.run();
        ASSERT_FALSE(result.timedOut) << uid;
        EXPECT_EQ(result.exitCode, 0) << uid << result.standardError.constData();
        const QString filed = exportFolder + QLatin1Char('/') + QDate::currentDate().toString(QStringLiteral("ddMMyyyy")) +
                              QStringLiteral("/TK-2026-000101.bmp");
        EXPECT_TRUE(QFileInfo::exists(filed)) << "account " << uid << ": " << result.messages.join('\n').toStdString();
    }
}

} // namespace
