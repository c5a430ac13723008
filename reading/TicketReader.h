#pragma once

#include "base/Task.h"
#include "dmtx/DataMatrixBarcode.h"
#include "reading/DecodeRunner.h"
#include "reading/PageOutcome.h"
#include "reading/PageReadOptions.h"

#include <QDate>
#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>


// Reading one ticket image: decode its symbols, take the ticket code, file the image under
// that code in the day folder. The window shows each step; the headless reader prints them.
// The loaded image and the decoded lines are the source of truth for what is filed.

// The options of a ticket read: the defaults, a 500 ms bound on the symbol search and a scan
// gap of 2.
TDecodeOptions TicketDecodeOptions();

// Loads a ticket image with the depth it has on disk. Throws QuorvelError when the file is
// missing or not a readable image.
QImage LoadTicketImage(const QString &path);

// Files image as <export folder>/<ddmmyyyy>/<code>.bmp for the given date and returns the path.
// The day folder is not created here. Throws QuorvelError "Cannot create file "<path>". <reason>"
// when no export folder is set, the code can't be a file name, or the file can't be written.
QString FileTicketImage(const QImage &image, const QString &exportFolder, const QString &ticketCode,
                        const QDate &date);

// Decodes image here, filing nothing: the answer of one look (PageLook::Normalised).
DecodeAnswer DecodeTicket(const QImage &image, const TDecodeOptions &options);

// Whether the page as scanned is worth a second look: there is one, and it is not already the
// page image's own pixels (a 740 x 480 page is neither turned nor stretched).
bool NeedsSecondLook(const QImage &scanned);

// The page as scanned as the sharpened look takes it: 8-bit grey, through an unsharp mask of
// radius kSharpenRadius px and amount kSharpenAmount. Soft print, a worn symbol and a faded one
// come back with edges steep enough for libdmtx's search.
QImage SharpenedPage(const QImage &scanned);
constexpr double kSharpenRadius = 2.0;
constexpr double kSharpenAmount = 1.5;

// DecodeTicket over the looks of options, in their order, each taken only when those before
// gave no line at all: the 740 x 480 page image; a second look at the page as scanned (scanned;
// null when there is none) at its own size and orientation, since stretching can shrink a
// symbol's modules below what libdmtx finds and blowing a small page up can make its search
// outlast the time limit; and the page as scanned sharpened, for soft or worn print. A page
// that is already 740 x 480 gets no second look (the same pixels), and without the page as
// scanned there is neither a second nor a sharpened look. The answer is the decode that gave the
// code, with the look it came from; the first look's answer stands when no look gave a line. A
// later look that fails counts as nothing read: its failure is not the page's.
// A readable page costs one decode, an unreadable one a decode per look.
//
// With two decoders the first look may have been started already (firstLook, on the page's
// arrival), and the later looks run side by side; the look taken is still the first in order
// with a line. A look that gave nothing while another decode ran is decoded again alone before
// the page counts as unread.
//
// Each decode's answer is awaited: the task goes on as the runner answers, from the main loop
// where the decode runs elsewhere (BlockingDecode has a blocking form for the command-line tools).
Task<DecodeAnswer> DecodePageLooks(QImage pageImage, QImage scanned, PageReadOptions options,
                                   DecodeRunner &runner, std::optional<DecodeRunner::Job> firstLook = std::nullopt);

// The ticket code a decode gives: its lines' code (TicketCodeFromLines), none when it failed.
QString TicketCodeOf(const DecodeAnswer &answer);

// The filing step of a decoded read: a decode that failed is Kind::Error with its failure, one
// without a code Kind::NoCode; a code is filed with image in the day folder of this moment
// (Kind::Filed and the path), and a failure, or a code cut at a zero byte (RequireWholeTicketCode),
// is Kind::Error with its message. The export folder is taken here, at the filing, so the window
// can hand over the folder as it stands after its queue has run.
PageOutcome FileDecodedTicket(const DecodeAnswer &decoded, const QImage &image, const QString &exportFolder);

// DecodeTicket, then FileDecodedTicket: the read of one image without a window in between.
PageOutcome ReadTicket(const QImage &image, const QString &exportFolder, const TDecodeOptions &options);
