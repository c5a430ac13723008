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
#include <vector>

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

TicketReadResult ReadResultOf(const DecodeAnswer &answer)
{
    TicketReadResult result;
    // The lines found before a failure stay, as the results memo keeps them.
    result.lines = answer.lines;
    result.cutAtZeroByte = answer.cutAtZeroByte;
    if (answer.failed) {
        result.outcome = TicketReadResult::Outcome::Error;
        result.error = answer.failure;
        return result;
    }
    result.code = TicketCodeFromLines(result.lines);
    return result;
}

TicketReadResult DecodeTicket(const QImage &image, const TDecodeOptions &options, DecodeRunner &runner)
{
    return ReadResultOf(runner.answer(image, options));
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

namespace {

// The looks of options that apply to the page, in order; the image of each is made when it is
// decoded (sharpening costs a pass over the page as scanned).
QList<PageLook> LooksFor(const QImage &scanned, const PageReadOptions &options)
{
    QList<PageLook> looks;
    for (const PageLook look : options.looks) {
        if (look == PageLook::AsScanned && !NeedsSecondLook(scanned))
            continue;
        if (look == PageLook::Sharpened && scanned.isNull())
            continue;
        looks.append(look);
    }
    return looks;
}

QImage LookImage(PageLook look, const QImage &pageImage, const QImage &scanned)
{
    switch (look) {
    case PageLook::Normalised:
        return pageImage;
    case PageLook::AsScanned:
        return scanned;
    case PageLook::Sharpened:
        return SharpenedPage(scanned);
    }
    return pageImage;
}

TicketReadResult LookResult(const DecodeAnswer &answer, PageLook look)
{
    TicketReadResult result = ReadResultOf(answer);
    result.look = look;
    result.fromScannedPage = look == PageLook::AsScanned;
    return result;
}

bool GaveLines(const TicketReadResult &result)
{
    return result.outcome == TicketReadResult::Outcome::NoCode && !result.lines.isEmpty();
}

// The first look speaks for the page when it gave lines or failed.
bool SpeaksForThePage(const TicketReadResult &first)
{
    return first.outcome != TicketReadResult::Outcome::NoCode || !first.lines.isEmpty();
}

// The looks one after the other on one decoder.
TicketReadResult DecodeLooksInTurn(const QList<PageLook> &looks, const QImage &pageImage,
                                   const QImage &scanned, const TDecodeOptions &options,
                                   DecodeRunner &runner)
{
    std::optional<TicketReadResult> first;
    for (const PageLook look : looks) {
        TicketReadResult result = LookResult(runner.answer(LookImage(look, pageImage, scanned), options), look);
        if (!first) {
            if (SpeaksForThePage(result))
                return result;
            first = result;
            continue;
        }
        // A later look that fails is not the operator's concern: the next one is taken.
        if (GaveLines(result))
            return result;
    }
    return first.value_or(TicketReadResult());
}

} // namespace

TicketReadResult DecodePage(const QImage &pageImage, const QImage &scanned,
                            const PageReadOptions &options, DecodeRunner &runner,
                            std::optional<DecodeRunner::Job> firstLook)
{
    const QList<PageLook> looks = LooksFor(scanned, options);
    if (looks.isEmpty()) {
        if (firstLook)
            runner.dropJob(*firstLook);
        return TicketReadResult();
    }
    if (!firstLook && runner.decoders() < 2)
        return DecodeLooksInTurn(looks, pageImage, scanned, options.decode, runner);

    // The first look, decoded already (on the page's arrival) or now.
    std::vector<QImage> images(size_t(looks.size()));
    std::vector<DecodeAnswer> answers(size_t(looks.size()));
    const auto image = [&](qsizetype i) -> const QImage & {
        if (images[size_t(i)].isNull())
            images[size_t(i)] = LookImage(looks[i], pageImage, scanned);
        return images[size_t(i)];
    };
    answers[0] = runner.takeAnswer(firstLook ? *firstLook : runner.startDecode(image(0), options.decode));
    const TicketReadResult first = LookResult(answers[0], looks[0]);
    if (SpeaksForThePage(first))
        return first;

    // The later looks side by side; the first in order with a line is the page's.
    std::vector<DecodeRunner::Job> later;
    for (qsizetype i = 1; i < looks.size(); ++i)
        later.push_back(runner.startDecode(image(i), options.decode));
    std::optional<TicketReadResult> found;
    for (qsizetype i = 1; i < looks.size(); ++i) {
        if (found) {
            runner.dropJob(later[size_t(i - 1)]);
            continue;
        }
        answers[size_t(i)] = runner.takeAnswer(later[size_t(i - 1)]);
        TicketReadResult result = LookResult(answers[size_t(i)], looks[i]);
        // A later look that fails is not the operator's concern.
        if (GaveLines(result))
            found = result;
    }
    if (found)
        return *found;

    // No look gave a line. A look that ran beside another decode to the time limit, and could
    // not make up for a shared processor by twice the limit (SearchMoreMs), may have searched
    // less than one alone: each such look is decoded again alone, in order, before the page
    // counts as unread, so two decoders never read fewer pages than one.
    for (qsizetype i = 0; i < looks.size(); ++i) {
        const DecodeAnswer &answer = answers[size_t(i)];
        if (answer.failed || !answer.mayHaveSearchedLess(options.decode.timeLimitMs))
            continue;
        TicketReadResult result = LookResult(runner.decodeAlone(image(i), options.decode), looks[i]);
        if (GaveLines(result))
            return result;
        if (i == 0 && result.outcome == TicketReadResult::Outcome::Error)
            return result; // the first look speaks for the page
    }
    return first;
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
