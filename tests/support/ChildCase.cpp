/*
 * Lets a test case rerun itself in a child process. Run, in the parent, re-executes the test
 * program filtered to the current case, with a report-file path in the environment. InChild tells
 * the body which side it is on, and Report appends lines to that file. Run reads the file back
 * once the child has ended or been killed.
 */
#include "support/ChildCase.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{
const char kReportVariable[] = "QUORVEL_CHILD_CASE_REPORT";
} // namespace

bool ChildCase::InChild()
{
    return qEnvironmentVariableIsSet(kReportVariable);
}

void ChildCase::Report(const QString &line)
{
    QFile file(qEnvironmentVariable(kReportVariable));
    // Closed at once: a child killed after this still leaves the line.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line.toUtf8() + '\n');
}

ChildCase::Outcome ChildCase::Run(int limitMs)
{
    // current_test_info is null outside a running case, so Run must be called from inside a test
    // body.
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name =
        QString::fromUtf8(test->test_suite_name()) + '.' + QString::fromUtf8(test->name());
    // The folder and its report go away when Run returns, after the report has been read.
    QTemporaryDir folder;
    const QString reportPath = folder.filePath(QStringLiteral("report.txt"));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kReportVariable), reportPath);
    // The child runs its one case whatever shard of the run the parent belongs to, and leaves
    // the parent's result file alone.
    for (const char *variable :
         {"GTEST_OUTPUT", "GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_STATUS_FILE"})
        environment.remove(QString::fromLatin1(variable));

    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // /proc/self/exe resolves to the running test program itself.
    child.start(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(),
                {QStringLiteral("--gtest_filter=") + name});
    Outcome outcome;
    if (!child.waitForStarted()) {
        outcome.output = "the child could not be started: " + child.errorString().toUtf8();
        return outcome;
    }
    outcome.finished = child.waitForFinished(limitMs);
    // After a kill the wait reaps the child, so its exit status and buffered output are final
    // before they are read.
    if (!outcome.finished) {
        child.kill();
        child.waitForFinished();
    }
    // A crash or signal counts as not passed even if the child ended within the limit.
    outcome.passed = outcome.finished && child.exitStatus() == QProcess::NormalExit &&
                     child.exitCode() == 0;
    outcome.output = child.readAll();
    QFile report(reportPath);
    // No report file leaves reports empty.
    if (report.open(QIODevice::ReadOnly))
        outcome.reports = QString::fromUtf8(report.readAll()).split('\n', Qt::SkipEmptyParts);
    return outcome;
}
