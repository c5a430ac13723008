// quorvel-read, run as operators run it: a child process over real files.
#include "base/Clock.h"
#include "imaging/BmpWriter.h"
#include "imaging/TiffWriter.h"
#include "reading/HeadlessReader.h"
#include "support/CleanCard.h"
#include "support/ReaderRun.h"
#include "support/DmtxStandIn.h"
#include "support/FileBytes.h"
#include "support/ProgramRun.h"
#include "support/ScopedEnv.h"
#include "support/SymbolFactory.h"
#include "support/TicketFactory.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The reader with the system's libdmtx, or with the library file libdmtx when given.
ReaderRun runReader(const QStringList &arguments, const QString &tmpDir, const QString &libdmtx = QString(),
                    int waitMs = 600000)
{
    // The default wait of 600000 ms lets a run over many pages finish. The bad-files test passes
    // 60000 so that a reader stuck on a FIFO fails within a minute.
    return ReaderRun::Of(arguments, tmpDir, libdmtx, waitMs);
}

// Each output line has four columns: the file, the page index or "-", the code, and the status.
// Fields are escaped, so a tab in a name or code is written as "\t" and cannot add a column.
QStringList fields(const QString &line)
{
    return line.split(QLatin1Char('\t'));
}

// Each test gets its own QTemporaryDir. tmp() is its "tmp" subfolder, which is handed to every
// reader run and created in SetUp before the run. SetUpTestSuite runs once, before any test draws
// symbols.
struct HeadlessFixture : ::testing::Test
{
    QTemporaryDir dir;
    static void SetUpTestSuite() { SymbolFactory::UseSystemLibdmtx(); }
    QString tmp() const { return dir.filePath(QStringLiteral("tmp")); }
    void SetUp() override { QDir().mkpath(tmp()); }
};

// Tab, CR and LF become backslash escapes and a backslash is doubled. The other control
// characters, 0x7f included, become \xNN with two lowercase hex digits. Non-ASCII text passes
// unchanged.
TEST(HeadlessReaderEscape, ControlCharactersAreWrittenVisibly)
{
    struct Case
    {
        QString code;
        QString printed;
    } cases[] = {
        {QStringLiteral("PLAIN-1"), QStringLiteral("PLAIN-1")},
        {QStringLiteral("A\tB"), QStringLiteral("A\\tB")},
        {QStringLiteral("ONE\r\nTWO"), QStringLiteral("ONE\\r\\nTWO")},
        {QStringLiteral("back\\slash"), QStringLiteral("back\\\\slash")},
        {QStringLiteral("\x01x\x1f\x7f"), QStringLiteral("\\x01x\\x1f\\x7f")},
        {QStringLiteral("ตั๋ว"), QStringLiteral("ตั๋ว")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EscapeReaderField(c.code), c.printed);
}

// A generated set at real scan geometry: portrait and landscape cards at 200 dpi, turned by
// up to 6 degrees, some noisy or blurred, in the file kinds a network scanner leaves.
TEST_F(HeadlessFixture, GeneratedSetIsReadAndFiled)
{
    // kMustDecode leaves room for up to three "no code" pages out of the 30.
    constexpr int kTickets = 30;
    // The read keeps its 500 ms bound on the search, as in the window; a page whose symbol is
    // found late on a busy machine may come back without a code, never with a wrong one.
    constexpr int kMustDecode = 27;
    // The kinds cycle with i % 4: ticket_0.png, ticket_1.bmp, ticket_2.tif, ticket_3.jpg, then
    // ticket_4.png, and so on.
    const QStringList kinds = {QStringLiteral("png"), QStringLiteral("bmp"), QStringLiteral("tif"),
                               QStringLiteral("jpg")};
    QStringList files;
    QMap<QString, QString> expected;
    for (int i = 0; i < kTickets; ++i) {
        // Seeding with 1000 + i gives the same 30 designs on every run.
        const TicketFactory::Design design = TicketFactory::randomDesign(1000 + i);
        const QImage page = TicketFactory::draw(design);
        const QString kind = kinds[i % kinds.size()];
        const QString file = dir.filePath(QStringLiteral("ticket_%1.%2").arg(i).arg(kind));
        // TIFF and BMP go through the program's own writers as 24-bit RGB. PNG and JPEG are saved
        // by Qt with quality 95.
        if (kind == QLatin1String("tif")) {
            TiffWriter writer(file);
            writer.writePage(page.convertToFormat(QImage::Format_RGB888));
            writer.close();
        } else if (kind == QLatin1String("bmp")) {
            BmpWriter::Write(page.convertToFormat(QImage::Format_RGB888), file);
        } else {
            ASSERT_TRUE(page.save(file, nullptr, 95)) << file.toStdString();
        }
        files.append(file);
        // The map is keyed by the path as passed, and each output line is looked up by column 0.
        // This only works because these names hold no characters that would be escaped.
        expected.insert(file, QString::fromLatin1(design.symbols[0].text));
    }
    const QString exportDir = dir.filePath(QStringLiteral("export"));
    // All 30 single-page files go to one child run with --export, so exactly one line per file is
    // expected.
    const ReaderRun run = runReader(QStringList{QStringLiteral("--export"), exportDir} + files, tmp());
    ASSERT_EQ(run.lines.size(), kTickets) << run.standardError.constData();

    // Filed pages land in a folder named by DayStamp of today, under the export folder.
    const QString day = exportDir + QLatin1Char('/') + DayStamp(QDate::currentDate());
    int decoded = 0;
    for (const QString &line : run.lines) {
        const QStringList f = fields(line);
        ASSERT_EQ(f.size(), 4) << line.toStdString();
        // Every file here has one page, so every page column is "0".
        EXPECT_EQ(f[1], "0");
        const QString want = expected.value(f[0]);
        // A "no code" line must carry an empty code column. It counts neither as decoded nor as a
        // failure, only against kMustDecode.
        if (f[3] == QLatin1String("no code")) {
            EXPECT_TRUE(f[2].isEmpty());
            continue;
        }
        EXPECT_EQ(f[2], want) << "a wrong code is never acceptable: " << line.toStdString();
        // A decoded page must be reported filed as <day>/<code>.bmp. Any other status, an error
        // for example, is a failure.
        if (f[3] == QStringLiteral("filed %1/%2.bmp").arg(day, want)) {
            ++decoded;
            // The same byte count is required for the filed BMP whatever kind of file the page
            // came from.
            EXPECT_EQ(ReadFileBytes(day + QLatin1Char('/') + want + QStringLiteral(".bmp")).size(), 1065654);
        } else {
            ADD_FAILURE() << line.toStdString();
        }
    }
    RecordProperty("decoded", decoded);
    EXPECT_GE(decoded, kMustDecode) << "of " << kTickets;
    // The exit status is 0 only when all 30 pages were filed. For example, 28 filed passes the
    // check of at least 27 but must exit 1.
    EXPECT_EQ(run.exitCode, decoded == kTickets ? 0 : 1);
    // Nothing went to the work folder of a running window.
    EXPECT_FALSE(QFileInfo::exists(tmp() + QStringLiteral("/quorvel-%1").arg(::geteuid())));
}

// A three-page TIFF gives one line per page in page order, and the blank middle page gives an
// empty code and "no code". Without --export, a page with a code has the status "read".
TEST_F(HeadlessFixture, EveryPageOfAMultiPageTiffIsOneLine)
{
    const QString file = dir.filePath(QStringLiteral("strip.tif"));
    {
        TiffWriter writer(file);
        TicketFactory::Design first;
        first.symbols.append({"PAGE-ZERO", QPointF(370, 240), 7, 0});
        TicketFactory::Design blank;
        TicketFactory::Design third;
        third.portrait = true;
        // This page is portrait, so the symbol's centre coordinates are swapped against the first
        // page's.
        third.symbols.append({"PAGE-TWO", QPointF(240, 370), 7, 0});
        for (const auto &design : {first, blank, third})
            writer.writePage(TicketFactory::draw(design).convertToFormat(QImage::Format_RGB888));
        writer.close();
    }
    const ReaderRun run = runReader({file}, tmp());
    ASSERT_EQ(run.lines, (QStringList{file + "\t0\tPAGE-ZERO\tread", file + "\t1\t\tno code",
                                      file + "\t2\tPAGE-TWO\tread"}))
        << run.standardError.constData();
    EXPECT_EQ(run.exitCode, 1) << "a page without a code";
}

// There are five unreadable inputs: a BMP cut to 200 bytes, a zero-byte PNG, an empty folder named
// like a TIFF, a path that does not exist, and a FIFO. Each must give exactly one line, with "-"
// for the page and an error status that names the path.
TEST_F(HeadlessFixture, BadFilesGiveOneErrorLineEach)
{
    const QString corrupt = dir.filePath(QStringLiteral("corrupt.bmp"));
    QByteArray bytes = BmpWriter::Encode(QImage(64, 64, QImage::Format_RGB888));
    bytes.truncate(200);
    WriteFileBytes(corrupt, bytes);
    const QString empty = dir.filePath(QStringLiteral("empty.png"));
    WriteFileBytes(empty, QByteArray());
    const QString folder = dir.filePath(QStringLiteral("folder.tif"));
    QDir().mkpath(folder);
    const QString missing = dir.filePath(QStringLiteral("missing.jpg"));
    // Nobody writes into it: a reader that opened it would wait for ever.
    const QString fifo = dir.filePath(QStringLiteral("fifo.bmp"));
    // Without the FIFO there is nothing to show that the reader avoids blocking on it, so failing
    // to make it stops the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    const QStringList files = {corrupt, empty, folder, missing, fifo};
    const ReaderRun run = runReader(files, tmp(), QString(), 60000);
    ASSERT_EQ(run.lines.size(), files.size()) << "the reader hung or failed: " << run.standardError.constData();
    for (int i = 0; i < files.size(); ++i) {
        const QStringList f = fields(run.lines[i]);
        ASSERT_EQ(f.size(), 4) << run.lines[i].toStdString();
        EXPECT_EQ(f[0], files[i]);
        EXPECT_TRUE(f[3].startsWith(QStringLiteral("error : "))) << run.lines[i].toStdString();
        EXPECT_EQ(f[1], "-") << "a file that can't be read is one line for the file";
        EXPECT_TRUE(f[3].contains(files[i])) << "the message names the file: " << run.lines[i].toStdString();
    }
    EXPECT_EQ(run.exitCode, 1);
}

// "../ESCAPE" decodes but cannot be a file name. The line still shows the code in column 2, the
// status ends in the refusal, and the exit is 1.
TEST_F(HeadlessFixture, CodesThatCannotBeFiledAreErrors)
{
    const QString file = dir.filePath(QStringLiteral("two.png"));
    TicketFactory::Design design;
    design.symbols.append({"../ESCAPE", QPointF(370, 240), 7, 0});
    ASSERT_TRUE(TicketFactory::draw(design).save(file));
    const QString exportDir = dir.filePath(QStringLiteral("export"));
    const ReaderRun run = runReader({QStringLiteral("--export"), exportDir, file}, tmp());
    ASSERT_EQ(run.lines.size(), 1);
    const QStringList f = fields(run.lines[0]);
    EXPECT_EQ(f[2], "../ESCAPE");
    EXPECT_TRUE(f[3].endsWith(QStringLiteral("The ticket code is not a valid file name"))) << f[3].toStdString();
    EXPECT_EQ(run.exitCode, 1);
    // Walks every file under the whole temporary folder, so a file written above the day folder
    // through "../" would be found as well.
    QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        EXPECT_FALSE(it.next().endsWith(QLatin1String("ESCAPE.bmp")));
}

TEST_F(HeadlessFixture, ControlCharactersInAFileNameKeepTheColumns)
{
    // The name holds a real tab and a real line feed. Column 0 must be escaped with
    // EscapeReaderField, so the output stays one line of four fields.
    const QString file = dir.filePath(QStringLiteral("odd\tname\n.png"));
    ASSERT_TRUE(CleanCard({"TAB-NAME"}).save(file));
    const ReaderRun run = runReader({file}, tmp());
    EXPECT_EQ(run.lines, QStringList{EscapeReaderField(file) + "\t0\tTAB-NAME\tread"})
        << run.standardError.constData();
    EXPECT_EQ(run.exitCode, 0) << "the one page gave a code";
}

TEST_F(HeadlessFixture, ExitsZeroWhenEveryPageIsFiled)
{
    // A card and a two-page TIFF give three lines, in argument order and then page order. Exit 0
    // needs every page filed.
    const QString card = dir.filePath(QStringLiteral("card.png"));
    ASSERT_TRUE(CleanCard({"CARD-1"}).save(card));
    const QString strip = dir.filePath(QStringLiteral("strip.tif"));
    {
        TiffWriter writer(strip);
        writer.writePage(CleanCard({"STRIP-0"}).convertToFormat(QImage::Format_RGB888));
        writer.writePage(CleanCard({"STRIP-1"}).convertToFormat(QImage::Format_RGB888));
        writer.close();
    }
    const QString exportDir = dir.filePath(QStringLiteral("export"));
    const ReaderRun run = runReader({QStringLiteral("--export"), exportDir, card, strip}, tmp());
    const QString day = exportDir + QLatin1Char('/') + DayStamp(QDate::currentDate()) + QLatin1Char('/');
    EXPECT_EQ(run.lines, (QStringList{card + "\t0\tCARD-1\tfiled " + day + "CARD-1.bmp",
                                      strip + "\t0\tSTRIP-0\tfiled " + day + "STRIP-0.bmp",
                                      strip + "\t1\tSTRIP-1\tfiled " + day + "STRIP-1.bmp"}))
        << run.standardError.constData();
    EXPECT_EQ(run.exitCode, 0);
}

// The arguments are read before the library is loaded: a libdmtx that lacks entry points stops
// the reading of pages only.
TEST_F(HeadlessFixture, StatusesWithALibdmtxLackingEntryPoints)
{
    const QString card = dir.filePath(QStringLiteral("card.png"));
    ASSERT_TRUE(CleanCard({"NEVER-READ"}).save(card));
    // This library variant lacks entry points. Options and usage are still checked before loading:
    // --help exits 0, and bad usage exits 2 with the text on stderr, even when a card is given.
    // Only the plain card run reaches loading and exits 1, naming dmtxEncodeCreate.
    const QString library = DmtxStandIn::libraryPath(DmtxStandIn::Variant::WithoutSeveral);
    struct Case
    {
        QStringList arguments;
        int status;
        QString output;      // the first line of the standard output
        QByteArray errorHas; // a part of the standard error
    } cases[] = {
        {{QStringLiteral("--help")}, 0, QStringLiteral("usage: quorvel-read [--export DIR] FILE..."), QByteArray()},
        {{QStringLiteral("--frobnicate"), card}, 2, QString(), "usage: quorvel-read"},
        {{}, 2, QString(), "no image file given"},
        {{card}, 1, QString(), "missing entry point dmtxEncodeCreate"},
    };
    for (const auto &c : cases) {
        const ReaderRun run = runReader(c.arguments, tmp(), library);
        EXPECT_EQ(run.exitCode, c.status) << c.arguments.join(' ').toStdString();
        // lines.value(0) returns an empty string when stdout had no lines, so an empty expected
        // output means nothing was printed.
        EXPECT_EQ(run.lines.value(0), c.output) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.standardError.contains(c.errorHas)) << run.standardError.constData();
    }
}

// The help goes to stdout with exit 0 and an empty stderr. Each usage error exits 2 with nothing
// on stdout and the usage text on stderr. The errors are: no arguments, --export with no folder,
// --export= with an empty folder, and an unknown option.
TEST_F(HeadlessFixture, HelpAndBadUsage)
{
    const ReaderRun help = runReader({QStringLiteral("--help")}, tmp());
    EXPECT_EQ(help.exitCode, 0);
    ASSERT_FALSE(help.lines.isEmpty());
    EXPECT_EQ(help.lines.first(), "usage: quorvel-read [--export DIR] FILE...");
    // The help explains the columns, the escapes and the exit statuses.
    for (const char *part : {"four fields separated by tabs", "\"-\" when the file can't be read",
                             "\"error : <message>\"", "a line feed \\n", "\\xNN", "Exit status:",
                             "  2  bad usage"})
        EXPECT_TRUE(help.lines.join('\n').contains(QLatin1String(part))) << part;
    EXPECT_TRUE(help.standardError.isEmpty());

    const QStringList usages[] = {{},
                                  {QStringLiteral("--export")},
                                  {QStringLiteral("--export="), QStringLiteral("x.png")},
                                  {QStringLiteral("--frobnicate"), QStringLiteral("x.png")}};
    for (const QStringList &arguments : usages) {
        const ReaderRun run = runReader(arguments, tmp());
        EXPECT_EQ(run.exitCode, 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.lines.isEmpty());
        EXPECT_TRUE(run.standardError.contains("usage: quorvel-read"));
    }
}

// The help names every look a page gets, in the operator's language: English, or Thai under a
// Thai locale.
TEST_F(HeadlessFixture, TheHelpNamesTheLooksInTheOperatorsLanguage)
{
    // Both variables are set empty for this test so that only the LC_ALL set in each case picks
    // the language of the help.
    const ScopedEnv noLanguageList("LANGUAGE", QByteArray());
    const ScopedEnv noMessagesLocale("LC_MESSAGES", QByteArray());
    struct Case
    {
        QByteArray locale;
        QString usage;     // the first line
        QStringList looks; // the second and the sharpened look, as the help words them
    } cases[] = {
        {"C.UTF-8",
         QStringLiteral("usage: quorvel-read [--export DIR] FILE..."),
         {QStringLiteral("A page that gives nothing so is decoded once more as loaded, at its own "
                         "size and\norientation, unless it is 740 x 480 already.\n"),
          QStringLiteral("A page that still gives nothing is decoded once more as loaded, in 8-bit "
                         "grey through\nan unsharp mask (radius 2, amount 1.5).\n")}},
        {"th_TH.UTF-8",
         QStringLiteral("วิธีใช้: quorvel-read [--export DIR] FILE..."),
         {QStringLiteral("หน้าที่ไม่ได้อะไรจะถอดรหัสอีกครั้งตามขนาดและ\n"
                         "ทิศทางเดิม เว้นแต่เป็น 740 x 480 อยู่แล้ว\n"),
          QStringLiteral("หน้าที่ยังไม่ได้อะไรอีกจะถอดรหัสอีกครั้งตามที่โหลดมา เป็นภาพระดับสีเทา 8 บิต\n"
                         "ที่ผ่าน unsharp mask ให้คมชัด (รัศมี 2, ปริมาณ 1.5)\n")}},
    };
    for (const Case &c : cases) {
        // The ScopedEnv lives inside the loop body, so each case runs the reader under its own
        // LC_ALL.
        const ScopedEnv locale("LC_ALL", c.locale);
        const ReaderRun help = runReader({QStringLiteral("--help")}, tmp());
        EXPECT_EQ(help.exitCode, 0) << c.locale.constData();
        EXPECT_EQ(help.lines.value(0), c.usage) << c.locale.constData();
        // The looks are worded across the help's own line breaks and end in a line feed. The lines
        // are rejoined with "\n" and given a final "\n" so the looks can match.
        const QString text = help.lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
        for (const QString &look : c.looks)
            EXPECT_TRUE(text.contains(look)) << c.locale.constData() << ": " << look.toStdString();
    }
}

// A folder stands for its image files, as a folder scan source takes them: regular files with an
// image ending, in byte order of their names; what else it holds is passed over. A PNG cut short
// is one error line for the file, with nothing of libpng's on stderr.
TEST_F(HeadlessFixture, AFolderIsReadAsItsImageFilesInByteOrder)
{
    // The folder holds several entries that must be skipped: "inner.png" is a folder and
    // "codes.txt" has no image ending. "b.PNG" must still be read, so the ending is matched
    // without regard to case.
    const QString folder = dir.filePath(QStringLiteral("sheets"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inner.png")));
    ASSERT_TRUE(CleanCard({"F-2"}).save(folder + QStringLiteral("/b.PNG")));
    // In byte order "B" (0x42) sorts before "b" (0x62), so B.png (F-1) must be listed before b.PNG
    // (F-2).
    ASSERT_TRUE(CleanCard({"F-1"}).save(folder + QStringLiteral("/B.png")));
    ASSERT_TRUE(CleanCard({"F-3"}).save(folder + QStringLiteral("/c.bmp")));
    WriteFileBytes(folder + QStringLiteral("/codes.txt"), "F-1\nF-2\n");
    QImage cutSource = CleanCard({"F-4"});
    QByteArray whole;
    {
        QBuffer buffer(&whole);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(cutSource.save(&buffer, "PNG"));
    }
    // Keeping the first half of the encoded PNG cuts the image data short while leaving its header
    // whole.
    WriteFileBytes(folder + QStringLiteral("/d.png"), whole.left(whole.size() / 2));

    const ReaderRun run = runReader({folder}, tmp());
    ASSERT_EQ(run.lines.size(), 4) << run.lines.join('\n').toStdString();
    const QStringList expected = {"B.png\t0\tF-1\tread", "b.PNG\t0\tF-2\tread", "c.bmp\t0\tF-3\tread"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(run.lines[i], folder + QLatin1Char('/') + expected[i]);
    // The cut PNG sorts last, and its line has "-" for the page and an empty code column.
    EXPECT_TRUE(run.lines[3].startsWith(folder + QStringLiteral("/d.png\t-\t\terror : ")))
        << run.lines[3].toStdString();
    // An empty stderr shows that the PNG decoder's own messages are kept out of the output.
    EXPECT_TRUE(run.standardError.isEmpty()) << run.standardError.constData();
    EXPECT_EQ(run.exitCode, 1);
}

} // namespace
