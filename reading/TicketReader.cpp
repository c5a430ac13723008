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

DecodeAnswer DecodeTicket(const QImage &image, const TDecodeOptions &options)
{
    DecodeRunner here;
    return here.takeAnswer(here.startDecode(image, options));
}

QString TicketCodeOf(const DecodeAnswer &answer)
{
    return answer.failed ? QString() : TicketCodeFromLines(answer.lines());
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

DecodeAnswer OfLook(DecodeAnswer answer, PageLook look)
{
    answer.look = look;
    return answer;
}

bool GaveLines(const DecodeAnswer &answer)
{
    return !answer.failed && !answer.symbols.isEmpty();
}

// The first look speaks for the page when it gave lines or failed.
bool SpeaksForThePage(const DecodeAnswer &first)
{
    return first.failed || !first.symbols.isEmpty();
}

// The looks one after the other on one decoder.
Task<DecodeAnswer> DecodeLooksInTurn(QList<PageLook> looks, QImage pageImage, QImage scanned,
                                     TDecodeOptions options, DecodeRunner &runner)
{
    std::optional<DecodeAnswer> first;
    for (const PageLook look : looks) {
        const DecodeRunner::Job job = runner.startDecode(LookImage(look, pageImage, scanned), options);
        // Each wait is a named awaiter: GCC 12 mishandles temporaries that live across a co_await.
        auto answering = runner.answerOf(job);
        const DecodeAnswer result = OfLook(co_await answering, look);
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
    co_return first.value_or(DecodeAnswer());
}

} // namespace

Task<DecodeAnswer> DecodePageLooks(QImage pageImage, QImage scanned, PageReadOptions options,
                                   DecodeRunner &runner, std::optional<DecodeRunner::Job> firstLook)
{
    const QList<PageLook> looks = LooksFor(scanned, options);
    if (looks.isEmpty()) {
        if (firstLook)
            runner.dropJob(*firstLook);
        co_return DecodeAnswer();
    }
    if (!firstLook && runner.decoders() < 2) {
        Task<DecodeAnswer> inTurn = DecodeLooksInTurn(looks, pageImage, scanned, options.decode, runner);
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
    answers[0] = OfLook(co_await firstAnswer, looks[0]);
    const DecodeAnswer first = answers[0];
    if (SpeaksForThePage(first))
        co_return first;

    // The later looks side by side; the first in order with a line is the page's.
    std::vector<DecodeRunner::Job> later;
    for (qsizetype i = 1; i < looks.size(); ++i)
        later.push_back(runner.startDecode(image(i), options.decode));
    std::optional<DecodeAnswer> found;
    for (qsizetype i = 1; i < looks.size(); ++i) {
        if (found) {
            runner.dropJob(later[size_t(i - 1)]);
            continue;
        }
        auto laterAnswer = runner.answerOf(later[size_t(i - 1)]);
        answers[size_t(i)] = OfLook(co_await laterAnswer, looks[i]);
        // A later look that fails is not the operator's concern.
        if (GaveLines(answers[size_t(i)]))
            found = answers[size_t(i)];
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
        const DecodeAnswer again = OfLook(co_await aloneAnswer, looks[i]);
        if (GaveLines(again))
            co_return again;
        if (i == 0 && again.failed)
            co_return again; // the first look speaks for the page
    }
    co_return first;
}

PageOutcome FileDecodedTicket(const DecodeAnswer &decoded, const QImage &image, const QString &exportFolder)
{
    PageOutcome outcome;
    outcome.decoded = decoded;
    if (decoded.failed) {
        outcome.kind = PageOutcome::Kind::Error;
        outcome.error = decoded.failure;
        return outcome;
    }
    outcome.code = TicketCodeOf(decoded);
    if (outcome.code.isEmpty())
        return outcome;
    try {
        const QDate date = CurrentLocalDateTime().date();
        RequireWholeTicketCode(decoded.cutAtZeroByte(), FiledTicketPath(exportFolder, date, outcome.code));
        outcome.filedPath = FileTicketImage(image, exportFolder, outcome.code, date);
        outcome.kind = PageOutcome::Kind::Filed;
    } catch (const std::exception &error) {
        outcome.kind = PageOutcome::Kind::Error;
        outcome.error = ErrorMessage(error);
    }
    return outcome;
}

PageOutcome ReadTicket(const QImage &image, const QString &exportFolder, const TDecodeOptions &options)
{
    return FileDecodedTicket(DecodeTicket(image, options), image, exportFolder);
}
