// The program's start-up with a libdmtx that lacks entry points (the stand-ins) or with no
// library at all, each run on a copy of the program in a tree of its own.

#include "support/DmtxStandIn.h"
#include "support/ProgramRun.h"

#include <QFile>
#include <gtest/gtest.h>

#include <ostream>

namespace {

class DmtxStartupMissingEntryPoint : public testing::TestWithParam<MissingEntryPointCase>
{
};

TEST_P(DmtxStartupMissingEntryPoint, StopsBeforeTheWindowAndNamesIt)
{
    ProgramRun program;
    ASSERT_TRUE(program.isValid());
    const QString library = DmtxStandIn::libraryPath(GetParam().variant);
    program.setEnv(QStringLiteral("QUORVEL_LIBDMTX"), library);
    program.closeAfter(300); // should the window open after all, the run still ends
    const ProgramResult result = program.run();

    const QString text = library + QStringLiteral(": missing entry point ") + QString::fromLatin1(GetParam().named);
    ASSERT_FALSE(result.timedOut);
    EXPECT_FALSE(result.crashed) << result.standardError.constData();
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(QString::fromLocal8Bit(result.standardError).split('\n').contains(text))
        << result.standardError.constData();
    EXPECT_EQ(result.messages, QStringList{QStringLiteral("error: ") + text + '.'});
    EXPECT_FALSE(QFile::exists(program.settingsPath())) << "the window was made";
}

INSTANTIATE_TEST_SUITE_P(Variants, DmtxStartupMissingEntryPoint, testing::ValuesIn(kMissingEntryPointCases),
                         MissingEntryPointCaseName());

TEST(DmtxStartup, WithoutTheLibraryTheWindowOpensSilently)
{
    ProgramRun program;
    ASSERT_TRUE(program.isValid());
    program.setEnv(QStringLiteral("QUORVEL_LIBDMTX"), program.root() + QStringLiteral("/no-such/libdmtx.so.0"));
    program.closeAfter(300);
    const ProgramResult result = program.run();

    ASSERT_FALSE(result.timedOut);
    EXPECT_FALSE(result.crashed) << result.standardError.constData();
    EXPECT_EQ(result.exitCode, 0) << result.standardError.constData();
    EXPECT_TRUE(result.messages.isEmpty()) << result.messages.join('\n').toStdString();
    EXPECT_FALSE(result.standardError.contains("libdmtx")) << result.standardError.constData();
    // The settings are written when the window is closed: it was there.
    EXPECT_TRUE(QFile::exists(program.settingsPath()));
}

} // namespace
