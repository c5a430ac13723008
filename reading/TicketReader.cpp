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
    return ReadResultOf(here.takeAnswer(here.startDecode(image, options)));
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
Task<TicketReadResult> DecodeLooksInTurn(QList<PageLook> looks, QImage pageImage, QImage scanned,
                                         TDecodeOptions options, DecodeRunner &runner)
{
    std::optional<TicketReadResult> first;
    for (const PageLook look : looks) {
        const DecodeRunner::Job job = runner.startDecode(LookImage(look, pageImage, scanned), options);
        // Each wait is a named awaiter: GCC 12 mishandles temporaries that live across a co_await.
        auto answering = runner.answerOf(job);
        const DecodeAnswer answer = co_await answering;
        TicketReadResult result = LookResult(answer, look);
        if (!first) {
            if (SpeaksForThePage(result))
                co_return result;
            first = result;
            continue;
        }
        // A later look that fails is not the operator's concern: the next one is taken.
        if (GaveLines(result))
            co_return result;
    }
    co_return first.value_or(TicketReadResult());
}

} // namespace

Task<TicketReadResult> DecodePageLooks(QImage pageImage, QImage scanned, PageReadOptions options,
                                       DecodeRunner &runner, std::optional<DecodeRunner::Job> firstLook)
{
    const QList<PageLook> looks = LooksFor(scanned, options);
    if (looks.isEmpty()) {
        if (firstLook)
            runner.dropJob(*firstLook);
        co_return TicketReadResult();
    }
    if (!firstLook && runner.decoders() < 2) {
        Task<TicketReadResult> inTurn = DecodeLooksInTurn(looks, pageImage, scanned, options.decode, runner);
        co_return co_await inTurn;
    }

    // The first look, decoded already (on the page's arrival) or now.
    std::vector<QImage> images(size_t(looks.size()));
    std::vector<DecodeAnswer> answers(size_t(looks.size()));
    const auto image = [&](qsizetype i) -> const QImage & {
        if (images[size_t(i)].isNull())
            images[size_t(i)] = LookImage(looks[i], pageImage, scanned);
        return images[size_t(i)];
    };
    const DecodeRunner::Job firstJob = firstLook ? *firstLook : runner.startDecode(image(0), options.decode);
    auto firstAnswer = runner.answerOf(firstJob);
    answers[0] = co_await firstAnswer;
    const TicketReadResult first = LookResult(answers[0], looks[0]);
    if (SpeaksForThePage(first))
        co_return first;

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
        auto laterAnswer = runner.answerOf(later[size_t(i - 1)]);
        answers[size_t(i)] = co_await laterAnswer;
        TicketReadResult result = LookResult(answers[size_t(i)], looks[i]);
        // A later look that fails is not the operator's concern.
        if (GaveLines(result))
            found = result;
    }
    if (found)
        co_return *found;

    // No look gave a line. A look that ran beside another decode to the time limit, and could
    // not make up for a shared processor by twice the limit (SearchMoreMs), may have searched
    // less than one alone: each such look is decoded again alone, in order, before the page
    // counts as unread, so two decoders never read fewer pages than one.
    for (qsizetype i = 0; i < looks.size(); ++i) {
        const DecodeAnswer &answer = answers[size_t(i)];
        if (answer.failed || !answer.mayHaveSearchedLess(options.decode.timeLimitMs))
            continue;
        const DecodeRunner::Job alone = runner.startAlone(image(i), options.decode);
        auto aloneAnswer = runner.answerOf(alone);
        const DecodeAnswer again = co_await aloneAnswer;
        TicketReadResult result = LookResult(again, looks[i]);
        if (GaveLines(result))
            co_return result;
        if (i == 0 && result.outcome == TicketReadResult::Outcome::Error)
            co_return result; // the first look speaks for the page
    }
    co_return first;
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
