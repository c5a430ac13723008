#include "reading/TicketReader.h"

#include "app/Clock.h"
#include "app/QuorvelError.h"
#include "imaging/BmpWriter.h"
#include "imaging/ImageFile.h"
#include "reading/TicketCode.h"
#include "reading/TicketFiling.h"

TDecodeOptions TicketDecodeOptions()
{
    TDecodeOptions options;
    InitDecodeOptions(options);
    options.timeLimitMs = 500;
    options.scanGap = 2;
    return options;
}

QImage LoadTicketImage(const QString &path)
{
    return LoadImageFile(path);
}

QString FileTicketImage(const QImage &image, const QString &exportFolder, const QString &ticketCode,
                        const QDate &date)
{
    const QString path = FiledTicketPath(exportFolder, date, ticketCode);
    RequireExportFolder(exportFolder, path);
    RequireValidTicketFileName(ticketCode, path);
    BmpWriter::Write(image, path);
    return path;
}

TicketReadResult DecodeTicket(const QImage &image, const TDecodeOptions &options)
{
    TicketReadResult result;
    try {
        DecodeDataMatrix(image, result.lines, options);
    } catch (const std::exception &error) {
        // The lines found before the failure stay, as the results memo keeps them.
        result.outcome = TicketReadResult::Outcome::Error;
        result.error = ErrorMessage(error);
        return result;
    }
    result.code = TicketCodeFromLines(result.lines);
    return result;
}

TicketReadResult ReadTicket(const QImage &image, const QString &exportFolder,
                            const TDecodeOptions &options,
                            const std::function<void(const QStringList &)> &afterDecode)
{
    TicketReadResult result = DecodeTicket(image, options);
    if (result.outcome == TicketReadResult::Outcome::Error)
        return result;
    try {
        if (afterDecode)
            afterDecode(result.lines);
        if (result.code.isEmpty())
            return result;
        result.filedPath =
            FileTicketImage(image, exportFolder, result.code, CurrentLocalDateTime().date());
        result.outcome = TicketReadResult::Outcome::Filed;
    } catch (const std::exception &error) {
        result.outcome = TicketReadResult::Outcome::Error;
        result.error = ErrorMessage(error);
    }
    return result;
}
