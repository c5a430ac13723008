// Pages that made libdmtx end the whole process (Debian builds it with assert() active), kept
// from the damaged-symbol fuzz loop (tests/dmtx_fuzz) in tests/fixtures/dmtx/abort-*.png. Each
// is decoded in a child process, which must still end by a signal: the day this test fails, the
// library no longer aborts on that page. A sound page decoded the same way shows that the
// child itself works.

#include "support/SymbolFactory.h"
#include "support/TicketFactory.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct ChildRun
{
    QProcess::ExitStatus status = QProcess::NormalExit;
    int exitCode = -1;
    QByteArray output;
};

ChildRun DecodeInChild(const QString &image, const QTemporaryDir &home)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("TMPDIR"), home.path());
    env.remove(QStringLiteral("QUORVEL_LIBDMTX"));
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(QUORVEL_DMTX_DECODE_FILE), {image});
    if (!child.waitForFinished(120000))
        child.kill();
    child.waitForFinished();
    return {child.exitStatus(), child.exitCode(), child.readAllStandardOutput()};
}

TEST(DmtxAbortFixtures, SoundPageDecodesInTheChild)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    SymbolFactory::UseSystemLibdmtx();
    TicketFactory::Design design;
    design.symbols = {{"QV-CHILD-01", {560, 240}, 6, 0}};
    design.noise = 4;
    const QString page = home.filePath(QStringLiteral("sound.png"));
    ASSERT_TRUE(TicketFactory::draw(design).save(page));
    const ChildRun run = DecodeInChild(page, home);
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "QV-CHILD-01\n");
}

TEST(DmtxAbortFixtures, KeptPagesStillEndTheProcess)
{
    const QDir fixtures(QStringLiteral(QUORVEL_SOURCE_DIR "/tests/fixtures/dmtx"));
    const QStringList pages = fixtures.entryList({QStringLiteral("abort-*.png")}, QDir::Files, QDir::Name);
    if (pages.isEmpty())
        GTEST_SKIP() << "no aborting page kept in " << fixtures.path().toStdString();
    for (const QString &name : pages) {
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const ChildRun run = DecodeInChild(fixtures.filePath(name), home);
        EXPECT_EQ(run.status, QProcess::CrashExit) << name.toStdString() << " decoded: " << run.output.constData();
    }
}

} // namespace
