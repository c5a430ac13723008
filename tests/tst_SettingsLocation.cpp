// Where the settings file lives: decided by the program's folder alone.
#include "app/SettingsLocation.h"
#include "support/ScopedEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(SettingsLocation, InstalledProgramUsesTheUsersConfigFolderAnyOtherKeepsItBeside)
{
    // Pinning XDG_CONFIG_HOME for this test keeps every expected path independent of the machine
    // running it.
    const ScopedEnv config("XDG_CONFIG_HOME", "/home/op/.cfg");
    // The table pins the rule: a folder whose cleaned path ends in exactly lib/quorvel, even with
    // a trailing slash or a ".." that resolves back to it (the /opt case), goes to
    // <XDG_CONFIG_HOME>/quorvel/Quorvel.ini. A different case, a suffix, a sub-folder, an extra
    // folder after lib, libexec or mylib all keep Quorvel.ini beside the program.
    struct Case
    {
        QString exeDir;
        QString settings;
    } cases[] = {
        {QStringLiteral("/usr/lib/quorvel"), QStringLiteral("/home/op/.cfg/quorvel/Quorvel.ini")},
        {QStringLiteral("/usr/lib/quorvel/"), QStringLiteral("/home/op/.cfg/quorvel/Quorvel.ini")},
        {QStringLiteral("/usr/local/lib/quorvel"), QStringLiteral("/home/op/.cfg/quorvel/Quorvel.ini")},
        {QStringLiteral("/opt/q/lib/quorvel/../quorvel"), QStringLiteral("/home/op/.cfg/quorvel/Quorvel.ini")},
        // a build folder, a copy run from its own folder
        {QStringLiteral("/home/op/quorvel/build"), QStringLiteral("/home/op/quorvel/build/Quorvel.ini")},
        {QStringLiteral("/home/op/quorvel"), QStringLiteral("/home/op/quorvel/Quorvel.ini")},
        // near-misses of the installed folder
        {QStringLiteral("/usr/lib/quorvel-copy"), QStringLiteral("/usr/lib/quorvel-copy/Quorvel.ini")},
        {QStringLiteral("/usr/lib/Quorvel"), QStringLiteral("/usr/lib/Quorvel/Quorvel.ini")},
        {QStringLiteral("/usr/lib/quorvel/old"), QStringLiteral("/usr/lib/quorvel/old/Quorvel.ini")},
        {QStringLiteral("/usr/lib/x86_64-linux-gnu/quorvel"),
         QStringLiteral("/usr/lib/x86_64-linux-gnu/quorvel/Quorvel.ini")},
        {QStringLiteral("/usr/libexec/quorvel"), QStringLiteral("/usr/libexec/quorvel/Quorvel.ini")},
        {QStringLiteral("/srv/mylib/quorvel"), QStringLiteral("/srv/mylib/quorvel/Quorvel.ini")},
    };
    // Each program folder is printed with its own failure, so every row is checked even after one
    // fails.
    for (const auto &c : cases)
        EXPECT_EQ(SettingsFilePath(c.exeDir), c.settings) << c.exeDir.toStdString();
}

// With XDG_CONFIG_HOME given no value, the folder falls back to .config under HOME: /home/op gives
// /home/op/.config/quorvel/Quorvel.ini.
TEST(SettingsLocation, WithoutXdgConfigHomeTheFolderIsDotConfigInTheHome)
{
    const ScopedEnv home("HOME", "/home/op");
    const ScopedEnv config("XDG_CONFIG_HOME", QByteArray());
    EXPECT_EQ(SettingsFilePath(QStringLiteral("/usr/lib/quorvel")),
              QStringLiteral("/home/op/.config/quorvel/Quorvel.ini"));
}

// PrepareSettingsFile returns the same path that SettingsFilePath would. For an installed folder
// it creates the user's quorvel folder but not the file; for any other folder it creates nothing,
// even when that folder is missing.
TEST(SettingsLocation, OnlyTheUsersFolderIsMadeAtStart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ScopedEnv config("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    const QString installed = PrepareSettingsFile(QStringLiteral("/usr/lib/quorvel"));
    EXPECT_EQ(installed, dir.filePath(QStringLiteral("config/quorvel/Quorvel.ini")));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("config/quorvel"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(installed)) << "the file itself comes with the first restore";

    // gone/bin does not end in lib/quorvel, so its settings path sits beside it, and neither gone
    // nor gone/bin may be created.
    const QString missing = dir.filePath(QStringLiteral("gone/bin"));
    EXPECT_EQ(PrepareSettingsFile(missing), missing + QStringLiteral("/Quorvel.ini"));
    EXPECT_FALSE(QFileInfo::exists(missing)) << "a program's own folder is never made";
}

} // namespace
