// The real program killed (SIGKILL) in the middle of a continuous run on a folder source, then
// started again: what it held is offered back with one question, restoring it gives the same
// codes and strip, discarding it leaves a copy in the review folder, and a clean exit with
// nothing to lose offers nothing. The sheets scanned ahead and not yet in the strip when the
// kill came (one or two) are offered back too, after the strip's pages, in feeder order.
#include "imaging/ImageFile.h"
#include "scan/ScanStation.h"
#include "support/FileBytes.h"
#include "support/ProgramRun.h"
#include "support/QtPrinters.h"
#include "station/RecoveryStore.h"
#include "strip/StripPages.h"
#include "support/ImagingSamples.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <map>

namespace {

QByteArray settingsFor(const QString &exportFolder, bool continuous)
{
    return "[start_f]\r\nFormVersion=0\r\npatch_export_Text=" + exportFolder.toUtf8() +
           "\r\ndialog_Checked=FALSE\r\nscan_auto_feed_Checked=" + (continuous ? "TRUE" : "FALSE") + "\r\n\r\n";
}

// The sample tickets in feeder order, and their codes.
QStringList sampleCodes(const QString &feeder)
{
    QStringList codes;
    const QList<QByteArray> lines = ReadFileBytes(BuiltBinary(QStringLiteral("samples/codes.txt"))).split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.trimmed().split('\t');
        if (fields.size() != 2)
            continue;
        const QString file = feeder + QLatin1Char('/') + QString::fromUtf8(fields[0]);
        if (!WriteFileBytes(file, ReadFileBytes(BuiltBinary(QStringLiteral("samples/") + QString::fromUtf8(fields[0])))))
            return {};
        // A folder source takes files once they are a second old.
        MarkReadOnly(file, QDateTime::currentDateTime().addSecs(-60));
        codes << QString::fromUtf8(fields[1]);
    }
    return codes;
}

QStringList questionsIn(const ProgramResult &result)
{
    return result.messages.filter(QRegularExpression(QStringLiteral("^question: ")));
}

TEST(CrashRecovery, KilledMidRunThenRestoredDiscardedAndNothingAfterACleanExit)
{
    ProgramRun program;
    const QString exportFolder = program.homeDir() + QStringLiteral("/export");
    const QString feeder = program.root() + QStringLiteral("/feeder");
    ASSERT_TRUE(QDir().mkpath(feeder));
    const QStringList codes = sampleCodes(feeder);
    ASSERT_GE(codes.size(), 6);
    const QString storeFolder = program.stateDir() + QStringLiteral("/quorvel");
    program.setEnv(QStringLiteral("QUORVEL_FOLDER_SOURCES"), feeder);

    // 1. A continuous run, killed once three codes are held.
    ASSERT_TRUE(WriteFileBytes(program.settingsPath(), settingsFor(exportFolder, true)));
    program.scanAfter(0);
    const ProgramResult killed = program.runUntilKilled([&] { return RecoveryStore(storeFolder).load().codes.size() >= 3; });
    ASSERT_TRUE(killed.killed) << killed.standardError.constData() << killed.messages.join('\n').toStdString();
    const RecoveryStore::Contents atKill = RecoveryStore(storeFolder).load();
    ASSERT_GE(atKill.codes.size(), 3);
    ASSERT_LT(atKill.codes.size(), codes.size());
    EXPECT_EQ(atKill.codes, codes.first(atKill.codes.size()));
    EXPECT_EQ(atKill.exported, 0);
    // The sheet being read, and the next ones scanned ahead.
    EXPECT_LE(atKill.pages.size(), size_t(1 + ScanStation::kReadAheadSheets));

    // 2. Started again: one question; restore. One more sheet scanned (continuous mode off)
    // comes after the restored pages, and the close keeps all of it, since nothing was exported.
    ASSERT_TRUE(WriteFileBytes(program.settingsPath(), settingsFor(exportFolder, false)));
    program.setEnv(QStringLiteral("QUORVEL_MESSAGE_ANSWERS"), QStringLiteral("1"));
    program.closeAfter(3000);
    const ProgramResult restored = program.run();
    ASSERT_EQ(restored.exitCode, 0) << restored.standardError.constData();
    ASSERT_EQ(questionsIn(restored).size(), 1) << restored.messages.join('\n').toStdString();
    EXPECT_EQ(questionsIn(restored).first(),
              QStringLiteral("question: ") + RecoveryStore::Question(atKill) + QStringLiteral(" [Restore/Discard]"));
    const RecoveryStore::Contents afterRestore = RecoveryStore(storeFolder).load();
    EXPECT_EQ(afterRestore.codes, atKill.codes);
    ASSERT_EQ(afterRestore.pages.size(), atKill.pages.size() + 1);
    for (size_t i = 0; i < atKill.pages.size(); ++i)
        EXPECT_EQ(afterRestore.pages[i], atKill.pages[i]) << "page " << i;

    // 3. Started again: discard. The copy goes to the review folder; the clean exit with an
    // empty strip leaves nothing.
    program.setEnv(QStringLiteral("QUORVEL_MESSAGE_ANSWERS"), QStringLiteral("0"));
    program.unsetEnv(QStringLiteral("QUORVEL_AUTOSCAN_MS"));
    program.closeAfter(300);
    const ProgramResult discarded = program.run();
    ASSERT_EQ(discarded.exitCode, 0) << discarded.standardError.constData();
    EXPECT_EQ(questionsIn(discarded).size(), 1);
    // A kill between a page's file and the list may have left a file that a start set aside in
    // a folder of its own: the discarded copy is the one with the codes.
    QStringList copies = QDir(exportFolder + QStringLiteral("/review")).entryList({QStringLiteral("held-*")}, QDir::Dirs);
    copies.removeIf([&](const QString &folder) {
        return !QFileInfo::exists(exportFolder + QStringLiteral("/review/") + folder + QStringLiteral("/codes.txt"));
    });
    ASSERT_EQ(copies.size(), 1);
    const QString copy = exportFolder + QStringLiteral("/review/") + copies.first();
    EXPECT_EQ(ReadFileBytes(copy + QStringLiteral("/codes.txt")), (afterRestore.codes.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    EXPECT_EQ(QDir(copy).entryList({QStringLiteral("page-*.bmp")}, QDir::Files).size(), qsizetype(afterRestore.pages.size()));
    EXPECT_TRUE(RecoveryStore(storeFolder).load().isEmpty());

    // 4. Nothing is offered after that clean exit.
    const ProgramResult clean = program.run();
    EXPECT_EQ(clean.exitCode, 0);
    EXPECT_TRUE(questionsIn(clean).isEmpty()) << clean.messages.join('\n').toStdString();
}

// The sample tickets as the folder source delivers them, in feeder order.
std::vector<QImage> sampleSheets(const QString &feeder)
{
    std::vector<QImage> sheets;
    for (const QString &file : QDir(feeder).entryList(QDir::Files, QDir::Name))
        sheets.push_back(LoadImageFile(feeder + QLatin1Char('/') + file));
    return sheets;
}

class SheetsAhead : public ::testing::TestWithParam<int>
{
};

// The parameter: how many sheets are held ahead of the reading when the kill comes.
TEST_P(SheetsAhead, ScannedAheadWhenKilledComeBackAfterTheStripsPagesInOrder)
{
    const int ahead = GetParam();
    ProgramRun program;
    const QString exportFolder = program.homeDir() + QStringLiteral("/export");
    const QString feeder = program.root() + QStringLiteral("/feeder");
    ASSERT_TRUE(QDir().mkpath(feeder));
    const QStringList codes = sampleCodes(feeder);
    ASSERT_GE(codes.size(), 6);
    const std::vector<QImage> sheets = sampleSheets(feeder);
    ASSERT_EQ(sheets.size(), size_t(codes.size()));
    const QString storeFolder = program.stateDir() + QStringLiteral("/quorvel");
    program.setEnv(QStringLiteral("QUORVEL_FOLDER_SOURCES"), feeder);
    const auto aheadRecords = [&] {
        return int(ReadFileBytes(storeFolder + QStringLiteral("/held.txt")).count("\nahead "));
    };

    // Killed while the sheets are held ahead of the reading, after two codes were read.
    ASSERT_TRUE(WriteFileBytes(program.settingsPath(), settingsFor(exportFolder, true)));
    program.scanAfter(0);
    const ProgramResult killed = program.runUntilKilled([&] {
        const QByteArray list = ReadFileBytes(storeFolder + QStringLiteral("/held.txt"));
        return list.count("\ncode ") >= 2 && list.count("\nahead ") == ahead;
    });
    ASSERT_TRUE(killed.killed) << killed.standardError.constData() << killed.messages.join('\n').toStdString();
    ASSERT_EQ(aheadRecords(), ahead);
    const RecoveryStore::Contents atKill = RecoveryStore(storeFolder).load();
    const qsizetype read = atKill.codes.size();
    ASSERT_GE(read, 2);
    EXPECT_EQ(atKill.codes, codes.first(read));
    // Every sheet out of the feeder is accounted for: the codes read, the page being read (its
    // code may be filed already: the pass empties the strip when it ends) and the sheets held
    // ahead, in feeder order and with no gap.
    ASSERT_GE(atKill.pages.size(), size_t(ahead));
    ASSERT_LE(atKill.pages.size(), size_t(ahead + 1));
    const auto pagesFrom = [&](qsizetype first) {
        for (size_t i = 0; i < atKill.pages.size(); ++i) {
            const QImage &sheet = sheets.at(size_t(first) + i);
            if (atKill.pages[i].convertToFormat(sheet.format()) != sheet)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(pagesFrom(read) || (atKill.pages.size() == size_t(ahead + 1) && pagesFrom(read - 1)))
        << read << " codes, " << atKill.pages.size() << " pages";

    // Started again and restored: the strip holds those pages in that order.
    ASSERT_TRUE(WriteFileBytes(program.settingsPath(), settingsFor(exportFolder, false)));
    program.setEnv(QStringLiteral("QUORVEL_MESSAGE_ANSWERS"), QStringLiteral("1"));
    program.unsetEnv(QStringLiteral("QUORVEL_AUTOSCAN_MS"));
    program.closeAfter(300);
    const ProgramResult restored = program.run();
    ASSERT_EQ(restored.exitCode, 0) << restored.standardError.constData();
    ASSERT_EQ(questionsIn(restored).size(), 1) << restored.messages.join('\n').toStdString();
    const RecoveryStore::Contents afterRestore = RecoveryStore(storeFolder).load();
    EXPECT_EQ(afterRestore.codes, atKill.codes);
    ASSERT_EQ(afterRestore.pages.size(), atKill.pages.size());
    for (size_t i = 0; i < atKill.pages.size(); ++i)
        EXPECT_EQ(afterRestore.pages[i], atKill.pages[i]) << "page " << i;
    EXPECT_EQ(aheadRecords(), 0);
}

INSTANTIATE_TEST_SUITE_P(CrashRecovery, SheetsAhead, ::testing::Values(1, 2),
                         [](const auto &info) { return info.param == 1 ? "OneSheet" : "TwoSheets"; });

// A store left damaged, its list emptied (as a full disk or a failing card may leave it): the
// next start offers nothing it can't trust, removes no file, sets the list and the pages aside in
// the review folder and says where.
TEST(CrashRecovery, ADamagedStoreLosesNoFileAndTheOperatorIsToldWhereItWent)
{
    ProgramRun program;
    const QString exportFolder = program.homeDir() + QStringLiteral("/export");
    const QString storeFolder = program.stateDir() + QStringLiteral("/quorvel");
    StripPages pages;
    pages.appendImage(PatternImage(30, 20, QImage::Format_RGB888));
    pages.appendImage(PatternImage(31, 20, QImage::Format_RGB888));
    RecoveryStore(storeFolder).keep({QStringLiteral("E-1")}, 0, pages);
    std::map<QString, QByteArray> pageFiles;
    for (const QString &file : QDir(storeFolder).entryList({QStringLiteral("page-*.bmp")}, QDir::Files))
        pageFiles[file] = ReadFileBytes(storeFolder + QLatin1Char('/') + file);
    ASSERT_EQ(pageFiles.size(), 2u);
    ASSERT_TRUE(WriteFileBytes(storeFolder + QStringLiteral("/held.txt"), QByteArray()));
    ASSERT_TRUE(WriteFileBytes(program.settingsPath(), settingsFor(exportFolder, false)));
    program.closeAfter(300);

    const ProgramResult result = program.run();
    ASSERT_EQ(result.exitCode, 0) << result.standardError.constData();
    EXPECT_TRUE(questionsIn(result).isEmpty()) << result.messages.join('\n').toStdString();
    const QStringList copies = QDir(exportFolder + QStringLiteral("/review")).entryList({QStringLiteral("held-*")}, QDir::Dirs);
    ASSERT_EQ(copies.size(), 1) << result.messages.join('\n').toStdString();
    const QString setAside = exportFolder + QStringLiteral("/review/") + copies.first();
    const QStringList told = result.messages.filter(QStringLiteral("message: "));
    ASSERT_EQ(told.size(), 1) << result.messages.join('\n').toStdString();
    EXPECT_TRUE(told.first().contains(setAside)) << told.first().toStdString();
    EXPECT_TRUE(QFileInfo::exists(setAside + QStringLiteral("/held.txt")));
    for (const auto &[file, bytes] : pageFiles)
        EXPECT_EQ(ReadFileBytes(setAside + QLatin1Char('/') + file), bytes) << file.toStdString();
    EXPECT_TRUE(QDir(storeFolder).entryList({QStringLiteral("page-*.bmp")}, QDir::Files).isEmpty());
}

} // namespace
