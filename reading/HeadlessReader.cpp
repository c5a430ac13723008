#include "reading/HeadlessReader.h"

#include "app/Clock.h"
#include "app/QuorvelError.h"
#include "imaging/ImageFile.h"
#include "imaging/PageNormalizer.h"
#include "reading/TicketFiling.h"
#include "reading/TicketReader.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr char kUsage[] = "usage: quorvel-read [--export DIR] FILE...";

struct PageLine
{
    QString code;
    QString status;
    bool ok = false;
};

PageLine readPage(const QImage &scanned, const QString &exportFolder)
{
    PageLine line;
    // The page as the reading pass hands it over: turned when narrow, 740 x 480, 24-bit.
    const QImage page = NormalizePage(scanned);
    if (exportFolder.isEmpty()) {
        // Nothing is filed: decode only, with the filing's own name check, so that the line
        // says what the window would do with this page.
        const TicketReadResult result = DecodeTicket(page, TicketDecodeOptions());
        line.code = result.code;
        if (result.outcome == TicketReadResult::Outcome::Error) {
            line.status = QStringLiteral("error : ") + result.error;
        } else if (result.code.isEmpty()) {
            line.status = QStringLiteral("no code");
        } else {
            const QString path = DayStamp(CurrentLocalDateTime().date()) + QDir::separator() +
                                 result.code + QStringLiteral(".bmp");
            try {
                RequireValidTicketFileName(result.code, path);
                line.status = QStringLiteral("read");
                line.ok = true;
            } catch (const std::exception &error) {
                line.status = QStringLiteral("error : ") + ErrorMessage(error);
            }
        }
        return line;
    }
    const TicketReadResult result = ReadTicket(page, exportFolder, TicketDecodeOptions());
    line.code = result.code;
    switch (result.outcome) {
    case TicketReadResult::Outcome::Filed:
        line.status = QStringLiteral("filed ") + result.filedPath;
        line.ok = true;
        break;
    case TicketReadResult::Outcome::NoCode:
        line.status = QStringLiteral("no code");
        break;
    case TicketReadResult::Outcome::Error:
        line.status = QStringLiteral("error : ") + result.error;
        break;
    }
    return line;
}

} // namespace

QString EscapeTicketCode(const QString &code)
{
    QString escaped;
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

int RunHeadlessReader(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QString exportFolder;
    QStringList files;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg == QLatin1String("--export")) {
            if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty()) {
                err << kUsage << Qt::endl;
                return 2;
            }
            exportFolder = arguments.at(++i);
        } else if (arg == QLatin1String("--")) {
            files += arguments.mid(i + 1);
            break;
        } else if (arg.startsWith(QLatin1String("--"))) {
            err << "quorvel-read: unknown option " << arg << Qt::endl << kUsage << Qt::endl;
            return 2;
        } else {
            files.append(arg);
        }
    }
    if (files.isEmpty()) {
        err << kUsage << Qt::endl;
        return 2;
    }

    bool allGood = true;
    for (const QString &file : files) {
        const auto print = [&](const QString &page, const PageLine &line) {
            out << file << '\t' << page << '\t' << EscapeTicketCode(line.code) << '\t'
                << line.status << Qt::endl;
            allGood = allGood && line.ok;
        };
        if (QFileInfo(file).isDir()) {
            print(QStringLiteral("-"),
                  {QString(), QStringLiteral("error : \"%1\" is a folder, not an image file").arg(file), false});
            continue;
        }
        int pages = 0;
        try {
            pages = ImageFilePageCount(file);
        } catch (const std::exception &error) {
            print(QStringLiteral("-"), {QString(), QStringLiteral("error : ") + ErrorMessage(error), false});
            continue;
        }
        if (!exportFolder.isEmpty()) {
            // The day folder is made here, as the window's Start Scan makes it.
            QDir().mkpath(DayFolderPath(exportFolder, CurrentLocalDateTime().date()));
        }
        for (int page = 0; page < pages; ++page) {
            try {
                print(QString::number(page), readPage(LoadImageFile(file, page), exportFolder));
            } catch (const std::exception &error) {
                print(QString::number(page), {QString(), QStringLiteral("error : ") + ErrorMessage(error), false});
            }
        }
    }
    return allGood ? 0 : 1;
}
