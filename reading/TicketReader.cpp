#include "reading/TicketReader.h"

#include "base/Clock.h"
#include "base/QuorvelError.h"
#include "imaging/BmpWriter.h"
#include "imaging/ImageFile.h"
#include "imaging/PageNormalizer.h"
#include "imaging/UnsharpMask.h"
#include "reading/DecodeRunner.h"
#include "reading/TicketCode.h"
#include "reading/TicketFiling.h"

#include <optional>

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
    WriteFiledTicket(BmpWriter::Encode(image), path);
    return path;
}

TicketReadResult DecodeTicket(const QImage &image, const TDecodeOptions &options)
{
    DecodeRunner here;
    return DecodeTicket(image, options, here);
}

TicketReadResult DecodeTicket(const QImage &image, const TDecodeOptions &options, DecodeRunner &runner)
{
    TicketReadResult result;
    try {
        // The worker fills a list of its own; the lines reach the result after it is done.
        QStringList lines;
        try {
            runner.decode(image, options, lines, result.cutAtZeroByte);
        } catch (...) {
            // The lines found before the failure stay, as the results memo keeps them.
            result.lines = lines;
            throw;
        }
        result.lines = lines;
    } catch (const std::exception &error) {
        result.outcome = TicketReadResult::Outcome::Error;
        result.error = ErrorMessage(error);
        return result;
    }
    result.code = TicketCodeFromLines(result.lines);
    return result;
}

bool NeedsSecondLook(const QImage &scanned)
{
    return !scanned.isNull() &&
           scanned.size() != QSize(PageNormalizer::kPageWidth, PageNormalizer::kPageHeight);
}

QImage SharpenedPage(const QImage &scanned)
{
    static const UnsharpMask mask(kSharpenRadius, kSharpenAmount);
    return mask.apply(scanned);
}

TicketReadResult DecodePage(const QImage &pageImage, const QImage &scanned,
                            const PageReadOptions &options, DecodeRunner &runner)
{
    std::optional<TicketReadResult> first;
    for (const PageLook look : options.looks) {
        QImage image;
        switch (look) {
        case PageLook::Normalised:
            image = pageImage;
            break;
        case PageLook::AsScanned:
            if (!NeedsSecondLook(scanned))
                continue;
            image = scanned;
            break;
        case PageLook::Sharpened:
            if (scanned.isNull())
                continue;
            image = SharpenedPage(scanned);
            break;
        }
        TicketReadResult result = DecodeTicket(image, options.decode, runner);
        result.look = look;
        result.fromScannedPage = look == PageLook::AsScanned;
        if (!first) {
            // The first look speaks for the page: its lines, or its failure.
            if (result.outcome != TicketReadResult::Outcome::NoCode || !result.lines.isEmpty())
                return result;
            first = result;
            continue;
        }
        // A later look that fails is not the operator's concern: the next one is taken.
        if (result.outcome == TicketReadResult::Outcome::NoCode && !result.lines.isEmpty())
            return result;
    }
    return first.value_or(TicketReadResult());
}

void FileDecodedTicket(TicketReadResult &result, const QImage &image, const QString &exportFolder)
{
    if (result.outcome == TicketReadResult::Outcome::Error || result.code.isEmpty())
        return;
    try {
        const QDate date = CurrentLocalDateTime().date();
        RequireWholeTicketCode(result.cutAtZeroByte, FiledTicketPath(exportFolder, date, result.code));
        result.filedPath = FileTicketImage(image, exportFolder, result.code, date);
        result.outcome = TicketReadResult::Outcome::Filed;
    } catch (const std::exception &error) {
        result.outcome = TicketReadResult::Outcome::Error;
        result.error = ErrorMessage(error);
    }
}

TicketReadResult ReadTicket(const QImage &image, const QString &exportFolder,
                            const TDecodeOptions &options)
{
    TicketReadResult result = DecodeTicket(image, options);
    FileDecodedTicket(result, image, exportFolder);
    return result;
}
