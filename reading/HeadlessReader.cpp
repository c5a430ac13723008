/*
 * Reads ticket image files from the command line with no window. ParseReaderArguments turns the
 * arguments into a ReaderRequest or stops with status 0 or 2. ReadTicketFiles expands each folder
 * into its image files and counts the pages of each file. It then loads each page, normalises it
 * and decodes it on a DecodeRunner on the calling thread, and either files it or runs the filing's
 * name checks. Each page's outcome becomes a PageLine, printed as one escaped, tab-separated line,
 * and any line that is not ok makes the exit status 1.
 */
#include "reading/HeadlessReader.h"

#include "base/Clock.h"
#include "base/FolderEntries.h"
#include "base/QuorvelError.h"
#include "imaging/ImageFile.h"
#include "imaging/PageNormalizer.h"
#include "reading/DecodeRunner.h"
#include "reading/TicketFiling.h"
#include "reading/TicketReader.h"
#include "reading/BlockingDecode.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace {

// QT_TRANSLATE_NOOP only marks the text for translation; the --help branch translates it with
// QCoreApplication::translate when it prints it.
constexpr char kUsage[] = QT_TRANSLATE_NOOP("HeadlessReader", "usage: quorvel-read [--export DIR] FILE...");

// The rest of --help; the manual page quorvel-read(1) says the same.
constexpr char kFolders[] = QT_TRANSLATE_NOOP("HeadlessReader",
    "\n"
    "A FILE that is a folder stands for every image file in it (by its ending: .bmp .png\n"
    ".jpg .jpeg .tif .tiff .pbm .pgm .ppm .pnm, any case), regular files only, in byte order\n"
    "of their names, as a folder scan source delivers them; each is read as if named alone.\n");

constexpr char kHelp[] = QT_TRANSLATE_NOOP("HeadlessReader",
    "\n"
    "Reads ticket images (BMP, PNG, JPEG, PPM/PGM, every page of a TIFF) as the Quorvel window\n"
    "reads a scanned page: a page narrower than 500 pixels is turned a quarter turn clockwise,\n"
    "every page is scaled to 740 x 480 and its DataMatrix symbols are decoded with libdmtx.\n"
    "A page that gives nothing so is decoded once more as loaded, at its own size and\n"
    "orientation, unless it is 740 x 480 already.\n"
    "A page that still gives nothing is decoded once more as loaded, in 8-bit grey through\n"
    "an unsharp mask (radius 2, amount 1.5).\n"
    "\n"
    "Options:\n"
    "  --export DIR, --export=DIR\n"
    "              file every page that gave a code as DIR/<ddmmyyyy>/<code>.bmp, as the\n"
    "              window files it; the day folder is made\n"
    "  -h, --help  show this help and end\n"
    "  --          every later argument is a file\n"
    "\n"
    "Output: one line per page, four fields separated by tabs:\n"
    "  1. the file, as given\n"
    "  2. the page, counted from 0; \"-\" when the file can't be read at all\n"
    "  3. the ticket code: the decoded text without spaces and control characters at its\n"
    "     ends (empty when no code was read)\n"
    "  4. what happened: \"filed <path>\", \"read\" (a code, nothing filed without --export),\n"
    "     \"no code\", or \"error : <message>\"\n"
    "\n"
    "Escapes: in every field a tab is written \\t, a carriage return \\r, a line feed \\n,\n"
    "a backslash \\\\ and any other control character \\xNN (two hexadecimal digits).\n"
    "\n"
    "Exit status:\n"
    "  0  every page gave a code (and was filed, with --export)\n"
    "  1  a page gave no code, a file or page could not be read, a code could not be\n"
    "     filed, or libdmtx lacks an entry point\n"
    "  2  bad usage\n"
    "\n"
    "Environment: QUORVEL_LIBDMTX names the libdmtx file to load (default libdmtx.so.0).\n");

// One output line's code and status; ok says whether the page counts toward exit status 0.
struct PageLine
{
    QString code;
    QString status;
    bool ok = false;
};

// Declared ahead because readPage() uses it before its definition below.
PageLine LineOf(const PageOutcome &result);

PageLine readPage(const QImage &scanned, const QString &exportFolder)
{
    // The page as the reading pass hands it over: turned when narrow, 740 x 480, 24-bit; the
    // page as loaded is the second look's.
    const QImage page = NormalizePage(scanned);
    // This base runner decodes on this thread, so the answer is there as soon as DecodePage
    // returns.
    DecodeRunner here;
    const DecodeAnswer decoded = DecodePage(page, scanned, TicketDecodeOptions(), here);
    // With an export folder the filing decides the outcome, as in the window.
    if (!exportFolder.isEmpty())
        return LineOf(FileDecodedTicket(decoded, page, exportFolder));
    PageOutcome result;
    result.decoded = decoded;
    result.code = TicketCodeOf(decoded);
    // A failure outranks a code: even with symbols found before it, the line reports the error.
    if (decoded.failed) {
        result.kind = PageOutcome::Kind::Error;
        result.error = decoded.failure;
    } else if (!result.code.isEmpty()) {
        // Nothing is filed: the filing's own name check, so that the line says what the
        // window would do with this page.
        try {
            // The path the window would file to, with today's day folder, so that the checks'
            // messages name the same path.
            const QString path = DayStamp(CurrentLocalDateTime().date()) + QDir::separator() + result.code +
                                 QStringLiteral(".bmp");
            RequireWholeTicketCode(decoded.cutAtZeroByte(), path);
            RequireValidTicketFileName(result.code, path);
        } catch (const std::exception &error) {
            // The code was set before the checks, so an error line still prints the code that
            // failed them.
            result.kind = PageOutcome::Kind::Error;
            result.error = ErrorMessage(error);
        }
    }
    return LineOf(result);
}

PageLine LineOf(const PageOutcome &result)
{
    PageLine line;
    line.code = result.code;
    switch (result.kind) {
    case PageOutcome::Kind::Filed:
        line.status = QStringLiteral("filed ") + result.filedPath;
        line.ok = true;
        break;
    case PageOutcome::Kind::NoCode:
        // Without an export folder a code is read but not filed.
        line.ok = !result.code.isEmpty();
        // For example, code "ABC" gives "read" with ok true, while an empty code gives "no code"
        // with ok false, which makes the exit status 1.
        line.status = line.ok ? QStringLiteral("read") : QStringLiteral("no code");
        break;
    case PageOutcome::Kind::Error:
        // ok stays false, so any error makes the exit status 1.
        line.status = QStringLiteral("error : ") + result.error;
        break;
    }
    return line;
}

} // namespace

// For example, "a<TAB>b" becomes a\tb, ESC (27) becomes \x1b and DEL \x7f. Characters above 127
// pass unchanged, and because the backslash itself is doubled, every escape reads back to one
// character.
QString EscapeReaderField(const QString &code)
{
    QString escaped;
    // Escapes only lengthen the text, so the input size is the least the result needs.
    escaped.reserve(code.size());
    for (const QChar c : code) {
        switch (c.unicode()) {
        case '\t': escaped += QStringLiteral("\\t"); break;
        case '\r': escaped += QStringLiteral("\\r"); break;
        case '\n': escaped += QStringLiteral("\\n"); break;
        case '\\': escaped += QStringLiteral("\\\\"); break;
        default:
            if (c.unicode() < 32 || c.unicode() == 127)
                escaped += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                escaped += c;
        }
    }
    return escaped;
}

bool ParseReaderArguments(const QStringList &arguments, QTextStream &out, QTextStream &err,
                          ReaderRequest *request, int *status)
{
    QString exportFolder;
    QStringList files;
    // Writes the problem and the usage to err, sets status 2 and returns false, so each check can
    // simply return it.
    const auto badUsage = [&err, status](const QString &problem) {
        err << "quorvel-read: " << problem << Qt::endl << kUsage << Qt::endl;
        *status = 2;
        return false;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        // Arguments are read in order, so "--help -x" prints the help with status 0 while "-x
        // --help" stops at -x with status 2.
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            out << QCoreApplication::translate("HeadlessReader", kUsage) << Qt::endl
                << QCoreApplication::translate("HeadlessReader", kHelp)
                << QCoreApplication::translate("HeadlessReader", kFolders);
            out.flush();
            *status = 0;
            return false;
        }
        // Both spellings set the folder; a later --export replaces an earlier one.
        if (arg == QLatin1String("--export") || arg.startsWith(QLatin1String("--export="))) {
            if (arg == QLatin1String("--export")) {
                if (i + 1 >= arguments.size())
                    return badUsage(QStringLiteral("--export needs a folder"));
                exportFolder = arguments.at(++i);
            } else {
                // Keeps what follows the nine characters of "--export="; "--export=" alone leaves
                // it empty, which is bad usage.
                exportFolder = arg.mid(int(qstrlen("--export=")));
            }
            if (exportFolder.isEmpty())
                return badUsage(QStringLiteral("--export needs a folder"));
        } else if (arg == QLatin1String("--")) {
            // Every argument after "--" is a file, even one such as "-h".
            files += arguments.mid(i + 1);
            break;
        } else if (arg.startsWith(QLatin1String("-")) && arg.size() > 1) {
            return badUsage(QStringLiteral("unknown option ") + arg);
        } else {
            files.append(arg);
        }
    }
    if (files.isEmpty())
        return badUsage(QStringLiteral("no image file given"));
    request->exportFolder = exportFolder;
    request->files = files;
    return true;
}

namespace
{
// The image files of a folder, as a folder scan source takes them: regular files with an image
// ending, in byte order of their names, every name seen (a name that is not valid UTF-8 too).
QStringList ImageFilesIn(const QString &folder)
{
    FolderEntries entries(QFile::encodeName(folder));
    std::vector<QByteArray> names;
    while (const std::optional<QByteArray> name = entries.next()) {
        struct stat info {};
        // fstatat with flags 0 follows symbolic links, so a link to a regular image file counts;
        // it is looked up relative to the folder's descriptor, with no path joined.
        if (::fstatat(entries.fd(), name->constData(), &info, 0) == 0 && S_ISREG(info.st_mode) &&
            IsImageFileName(QFile::decodeName(*name)))
            names.push_back(*name);
    }
    std::sort(names.begin(), names.end());
    QStringList files;
    for (const QByteArray &name : names)
        files.append(folder + QLatin1Char('/') + QFile::decodeName(name));
    return files;
}
} // namespace

int ReadTicketFiles(const ReaderRequest &request, QTextStream &out)
{
    const QString &exportFolder = request.exportFolder;
    bool allGood = true;
    QStringList files;
    for (const QString &given : request.files) {
        const QStringList inFolder = QFileInfo(given).isDir() ? ImageFilesIn(given) : QStringList();
        // A folder with no image files stays in the list as itself, and the isDir() check below
        // prints its "holds no image file" line.
        files += inFolder.isEmpty() ? QStringList{given} : inFolder;
    }
    for (const QString &file : std::as_const(files)) {
        // Every field is escaped alike, so a tab or line break in a file name or a message
        // can't break the columns.
        const auto print = [&](const QString &page, const PageLine &line) {
            out << EscapeReaderField(file) << '\t' << page << '\t' << EscapeReaderField(line.code) << '\t'
                << EscapeReaderField(line.status) << Qt::endl;
            allGood = allGood && line.ok;
        };
        const auto failed = [](const std::exception &error) {
            return PageLine{QString(), QStringLiteral("error : ") + ErrorMessage(error), false};
        };
        const QFileInfo info(file);
        if (info.isDir()) {
            print(QStringLiteral("-"),
                  {QString(), QStringLiteral("error : the folder \"%1\" holds no image file").arg(file), false});
            continue;
        }
        // Only regular files, as the window's folder source takes them: opening a FIFO would
        // wait for a writer for ever, and a device or a socket is no image either.
        if (info.exists() && !info.isFile()) {
            print(QStringLiteral("-"),
                  {QString(), QStringLiteral("error : \"%1\" is not a regular file").arg(file), false});
            continue;
        }
        int pages = 0;
        try {
            // Pages are counted before any is loaded, so a file that can't be opened or read gives
            // one "-" line instead of one per page.
            pages = ImageFilePageCount(file);
        } catch (const std::exception &error) {
            print(QStringLiteral("-"), failed(error));
            continue;
        }
        if (!exportFolder.isEmpty()) {
            // The day folder is made here, as a scan makes it in the window.
            QDir().mkpath(DayFolderPath(exportFolder, CurrentLocalDateTime().date()));
        }
        // A file that reports 0 pages prints no line and leaves the status as it is.
        for (int page = 0; page < pages; ++page) {
            try {
                print(QString::number(page), readPage(LoadImageFile(file, page), exportFolder));
            } catch (const std::exception &error) {
                // A file of one image that can't be read is a failure of the file, as above.
                print(pages == 1 ? QStringLiteral("-") : QString::number(page), failed(error));
            }
        }
    }
    // Any printed line whose ok was false makes this 1.
    return allGood ? 0 : 1;
}
