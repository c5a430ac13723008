// Reading one ticket image: the ticket code, the name check, the filing into the day folder,
// with real symbols from libdmtx's encoder and real files.
#include "base/Clock.h"
#include "base/QuorvelError.h"
#include "imaging/BmpWriter.h"
#include "reading/TicketCode.h"
#include "reading/TicketFiling.h"
#include "reading/TicketReader.h"
#include "support/CleanCard.h"
#include "support/FileBytes.h"
#include "support/ScopedDmtxLibraryFile.h"
#include "support/SymbolFactory.h"
#include "support/TicketFactory.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Every decode here runs without a time limit, so the result doesn't depend on the load.
TDecodeOptions unlimited()
{
    // Starts from the options real tickets are read with and changes only the time limit; 0 is
    // taken as no limit.
    TDecodeOptions options = TicketDecodeOptions();
    options.timeLimitMs = 0;
    return options;
}

// Clean cards, so the search without a time limit ends quickly (printed text around a symbol
// makes libdmtx's full scan take many seconds).
QImage ticketWith(const QList<QByteArray> &texts)
{
    return CleanCard(texts);
}

// Lists every file, hidden ones included, at any depth below the root, as sorted paths relative to
// it; folders themselves are not listed.
QStringList filesUnder(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    files.sort();
    return files;
}

const QDate kDay(2026, 3, 5);

struct ReaderFixture : ::testing::Test
{
    QTemporaryDir dir;
    QString exportFolder;
    QString dayFolder;

    // Selects the system libdmtx once for the whole suite; the missing-library test selects it
    // again when it is done.
    static void SetUpTestSuite() { SymbolFactory::UseSystemLibdmtx(); }
    void SetUp() override
    {
        exportFolder = dir.filePath(QStringLiteral("export"));
        dayFolder = exportFolder + QStringLiteral("/05032026");
        // Unlike the filing-write fixture, the day folder is made for every test here; the tests
        // that need it missing remove it or move the clock.
        ASSERT_TRUE(QDir().mkpath(dayFolder));
        // Fixed at 10:00 on kDay, so every filing looks for 05032026.
        SetClockForTesting([] { return QDateTime(kDay, QTime(10, 0)); });
    }
    // Clears the fixed clock so later tests read the real time.
    void TearDown() override { SetClockForTesting({}); }
};

// Only characters with codes up to 32 are trimmed, from both ends only: " !\x1f" keeps just "!", a
// no-break space (0xA0) stays, several lines are joined with CRLF, and blanks alone or no lines
// give an empty code.
TEST(TicketCode, TrimsOnlyCodesUpTo32AtBothEnds)
{
    struct Case
    {
        QStringList lines;
        QString code;
    } cases[] = {
        {{QStringLiteral("\x01" "CODE\t")}, QStringLiteral("CODE")},
        {{QStringLiteral("  AB 12  ")}, QStringLiteral("AB 12")},
        // "!" (33) is the first character kept
        {{QStringLiteral("!CODE!")}, QStringLiteral("!CODE!")},
        {{QStringLiteral(" !\x1f")}, QStringLiteral("!")},
        {{QString(QChar(0xA0)) + QStringLiteral("CODE") + QChar(0xA0)},
         QString(QChar(0xA0)) + QStringLiteral("CODE") + QChar(0xA0)},
        {{QStringLiteral("ONE"), QStringLiteral("TWO")}, QStringLiteral("ONE\r\nTWO")},
        {{QStringLiteral(" \r\n ")}, QString()},
        {{}, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TicketCodeFromLines(c.lines), c.code) << c.lines.join(QLatin1Char('|')).toStdString();
}

// Path separators, control characters including tab, CR, LF and DEL, and the characters < > : " |
// ? * are refused, and so are the device names CON, PRN, AUX, NUL and COM1 to LPT9 in any case,
// before a first dot or alone; COM0, COM10, LPT1X and names that merely start like a device are
// ordinary names.
TEST(TicketFiling, NameCheckRefusesWhatCouldLeaveTheDayFolderOrNameADevice)
{
    struct Case
    {
        QString code;
        bool valid;
    } cases[] = {
        {QStringLiteral("TCK-2026-000123"), true},
        {QStringLiteral("with inner spaces"), true},
        {QStringLiteral("ตั๋ว-001"), true},
        {QStringLiteral("CONSOLE"), true},
        {QStringLiteral("COM0"), true},
        {QStringLiteral("..x"), true},
        // longer near-misses of the device names are ordinary names
        {QStringLiteral("COM10"), true},
        {QStringLiteral("LPT1X"), true},
        {QStringLiteral("CONX.txt"), true},
        {QStringLiteral("AUXILIARY.bmp"), true},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("../x"), false},
        {QStringLiteral("a\\b"), false},
        {QStringLiteral("ONE\r\nTWO"), false},
        {QStringLiteral("tab\there"), false},
        {QStringLiteral("del\x7f"), false},
        {QStringLiteral("a<b"), false},
        {QStringLiteral("a>b"), false},
        {QStringLiteral("a:b"), false},
        {QStringLiteral("a\"b"), false},
        {QStringLiteral("a|b"), false},
        {QStringLiteral("a?b"), false},
        {QStringLiteral("a*b"), false},
        {QStringLiteral("CON"), false},
        {QStringLiteral("con.txt"), false},
        {QStringLiteral("Prn"), false},
        {QStringLiteral("aux.tar.gz"), false},
        {QStringLiteral("NUL"), false},
        {QStringLiteral("COM1"), false},
        {QStringLiteral("lpt9.x"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsValidTicketFileName(c.code), c.valid) << c.code.toStdString();
}

// The day folder is named day, month, four-digit year: 5 March 2024 gives 05032024, and the ticket
// is the code with ".bmp" after it.
TEST(TicketFiling, PathIsExportFolderDayAndCode)
{
    EXPECT_EQ(FiledTicketPath(QStringLiteral("/srv/q"), QDate(2024, 3, 5), QStringLiteral("A1")),
              QStringLiteral("/srv/q/05032024/A1.bmp"));
    EXPECT_EQ(DayFolderPath(QStringLiteral("/srv/q"), QDate(2025, 12, 10)), QStringLiteral("/srv/q/10122025"));
}

TEST_F(ReaderFixture, OneSymbolIsFiledUnderItsCodeExactlyAsLoaded)
{
    const QImage page = ticketWith({"TCK-000123"});
    const PageOutcome result = ReadTicket(page, exportFolder, unlimited());
    ASSERT_EQ(result.kind, PageOutcome::Kind::Filed) << result.error.toStdString();
    EXPECT_EQ(result.decoded.lines(), QStringList{"TCK-000123"});
    EXPECT_EQ(result.code, "TCK-000123");
    EXPECT_EQ(result.filedPath, dayFolder + "/TCK-000123.bmp");
    // The file is byte for byte the BMP encoding of the page as it was loaded, so filing writes
    // the image without changing it.
    const QByteArray filed = ReadFileBytes(result.filedPath);
    EXPECT_EQ(filed.size(), 1065654);
    EXPECT_EQ(filed, BmpWriter::Encode(page));
}

TEST_F(ReaderFixture, ControlCharactersAndSpacesAroundTheCodeAreDropped)
{
    const PageOutcome result = ReadTicket(ticketWith({"\x01" "CODE\t"}), exportFolder, unlimited());
    ASSERT_EQ(result.kind, PageOutcome::Kind::Filed) << result.error.toStdString();
    // The decoded lines keep the control characters; only the code used for the name is trimmed.
    EXPECT_EQ(result.decoded.lines(), QStringList{QStringLiteral("\x01" "CODE\t")});
    EXPECT_EQ(result.code, "CODE");
    EXPECT_EQ(filesUnder(exportFolder), QStringList{"05032026/CODE.bmp"});

    const PageOutcome spaced = ReadTicket(ticketWith({"  IN NER  "}), exportFolder, unlimited());
    ASSERT_EQ(spaced.kind, PageOutcome::Kind::Filed) << spaced.error.toStdString();
    EXPECT_EQ(spaced.code, "IN NER");

    // A no-break space is no blank of the ticket code's: it stays, in the list and the name.
    const PageOutcome noBreak = ReadTicket(ticketWith({"\xC2\xA0NB\xC2\xA0"}), exportFolder, unlimited());
    ASSERT_EQ(noBreak.kind, PageOutcome::Kind::Filed) << noBreak.error.toStdString();
    const QString nbsp(QChar(0xA0));
    EXPECT_EQ(noBreak.code, nbsp + "NB" + nbsp);
    EXPECT_TRUE(QFile::exists(dayFolder + "/" + nbsp + "NB" + nbsp + ".bmp"));
}

TEST_F(ReaderFixture, NoSymbolFilesNothing)
{
    const PageOutcome result = ReadTicket(ticketWith({}), exportFolder, unlimited());
    EXPECT_EQ(result.kind, PageOutcome::Kind::NoCode);
    EXPECT_TRUE(result.decoded.lines().isEmpty());
    EXPECT_TRUE(filesUnder(exportFolder).isEmpty());
}

TEST_F(ReaderFixture, TwoSymbolsMakeACodeThatCannotBeFiled)
{
    // Two symbols give two lines, joined with CRLF into one code, which the name check refuses, so
    // nothing is written.
    const PageOutcome result = ReadTicket(ticketWith({"LEFT-1", "RIGHT-2"}), exportFolder, unlimited());
    ASSERT_EQ(result.kind, PageOutcome::Kind::Error);
    EXPECT_EQ(result.decoded.lines().size(), 2);
    EXPECT_TRUE(result.code.contains(QStringLiteral("\r\n")));
    EXPECT_TRUE(result.error.startsWith(QStringLiteral("Cannot create file \"") + dayFolder + "/"));
    EXPECT_TRUE(result.error.endsWith(QStringLiteral(". The ticket code is not a valid file name")));
    EXPECT_TRUE(filesUnder(exportFolder).isEmpty());
}

TEST_F(ReaderFixture, CodesThatWouldLeaveTheDayFolderAreRefused)
{
    // A real subfolder "a" exists, so "a/b" would have somewhere to land if the name check let it
    // through.
    QDir().mkpath(dayFolder + "/a");
    for (const QByteArray code : {"a/b", "a\\b", "../x", "CON", "../../etc/passwd"}) {
        const PageOutcome result = ReadTicket(ticketWith({code}), exportFolder, unlimited());
        ASSERT_EQ(result.kind, PageOutcome::Kind::Error) << code.constData();
        EXPECT_EQ(result.error, QStringLiteral("Cannot create file \"%1\". The ticket code is not a valid file name")
                                    .arg(dayFolder + "/" + QString::fromLatin1(code) + ".bmp"));
    }
    // Looks under the whole temporary folder, so a file escaping the export folder through "../"
    // would be found too.
    EXPECT_TRUE(filesUnder(dir.path()).isEmpty()) << filesUnder(dir.path()).join(' ').toStdString();
}

TEST_F(ReaderFixture, MissingDayFolderGivesTheSystemsReason)
{
    // With the day folder gone the filing fails with the system's own reason, since filing does
    // not make the folder.
    QDir(dayFolder).removeRecursively();
    const PageOutcome result = ReadTicket(ticketWith({"T-1"}), exportFolder, unlimited());
    ASSERT_EQ(result.kind, PageOutcome::Kind::Error);
    EXPECT_EQ(result.error, QStringLiteral("Cannot create file \"%1/T-1.bmp\". No such file or directory").arg(dayFolder));
}

TEST_F(ReaderFixture, FilingJustAfterMidnightLooksForTheNewDaysFolder)
{
    // One second after midnight the day is 6 March, so the filing looks for 06032026, which does
    // not exist yet.
    SetClockForTesting([] { return QDateTime(kDay.addDays(1), QTime(0, 0, 1)); });
    const PageOutcome result = ReadTicket(ticketWith({"NIGHT-7"}), exportFolder, unlimited());
    ASSERT_EQ(result.kind, PageOutcome::Kind::Error);
    EXPECT_TRUE(result.error.contains(exportFolder + "/06032026/NIGHT-7.bmp")) << result.error.toStdString();
    EXPECT_TRUE(filesUnder(exportFolder).isEmpty());
    // Once the new day's folder exists (the next scan makes it) the same page is filed there.
    QDir().mkpath(exportFolder + "/06032026");
    EXPECT_EQ(ReadTicket(ticketWith({"NIGHT-7"}), exportFolder, unlimited()).filedPath,
              exportFolder + "/06032026/NIGHT-7.bmp");
}

TEST_F(ReaderFixture, EmptyExportFolderNamesNoFolder)
{
    // With no export folder the path starts at the root, yet the reason given is the missing
    // setting, and nothing is written at the root.
    const PageOutcome result = ReadTicket(ticketWith({"T-2"}), QString(), unlimited());
    ASSERT_EQ(result.kind, PageOutcome::Kind::Error);
    EXPECT_EQ(result.error, QStringLiteral("Cannot create file \"/05032026/T-2.bmp\". No export folder is set"));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/05032026/T-2.bmp")));
}

TEST_F(ReaderFixture, SameCodeTwiceReplacesTheFile)
{
    const QImage first = ticketWith({"TWICE"});
    // The second page differs by one pixel, so the final file shows which of the two filings was
    // last.
    QImage second = first.copy();
    second.setPixelColor(3, 3, Qt::red);
    ASSERT_EQ(ReadTicket(first, exportFolder, unlimited()).kind, PageOutcome::Kind::Filed);
    ASSERT_EQ(ReadTicket(second, exportFolder, unlimited()).kind, PageOutcome::Kind::Filed);
    EXPECT_EQ(ReadFileBytes(dayFolder + "/TWICE.bmp"), BmpWriter::Encode(second));
}

TEST_F(ReaderFixture, CodeTooLongForTheFileSystemFailsWithItsReason)
{
    // 252 letters plus ".bmp" make 256 bytes, one over the usual 255-byte limit on a file name.
    const QString code(252, QLatin1Char('L')); // 256 bytes with ".bmp"
    try {
        // Called directly rather than through ReadTicket, so no symbol has to encode a
        // 252-character code.
        FileTicketImage(ticketWith({}), exportFolder, code, kDay);
        FAIL() << "a name over 255 bytes was filed";
    } catch (const QuorvelError &error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("Cannot create file \"%1/%2.bmp\". File name too long").arg(dayFolder, code));
    }
}

TEST_F(ReaderFixture, MissingLibraryIsReportedAsTheReadsError)
{
    const QImage page = ticketWith({"NEVER-READ"});
    {
        // Points the loader at a library file that does not exist for this block only; the read is
        // then an error with no decoded lines and no file.
        const ScopedDmtxLibraryFile none(dir.filePath(QStringLiteral("no-such-libdmtx.so")));
        const PageOutcome result = ReadTicket(page, exportFolder, unlimited());
        ASSERT_EQ(result.kind, PageOutcome::Kind::Error);
        EXPECT_TRUE(result.error.contains(QStringLiteral("not loaded"))) << result.error.toStdString();
        EXPECT_TRUE(result.decoded.lines().isEmpty());
        EXPECT_TRUE(filesUnder(exportFolder).isEmpty());
    }
    // Puts the system libdmtx back so later tests in the suite can decode.
    SymbolFactory::UseSystemLibdmtx();
}

TEST_F(ReaderFixture, LoadingAMissingOrUnreadableFileThrows)
{
    EXPECT_THROW(LoadTicketImage(dir.filePath(QStringLiteral("missing.bmp"))), QuorvelError);
    const QString junk = dir.filePath(QStringLiteral("junk.bmp"));
    // The file starts with "BM" but is no bitmap, and loading it still throws instead of giving an
    // empty image.
    WriteFileBytes(junk, QByteArray("BM not really a bitmap"));
    EXPECT_THROW(LoadTicketImage(junk), QuorvelError);
}

} // namespace
