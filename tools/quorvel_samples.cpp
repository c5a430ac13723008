// Makes the sample tickets into a folder at build time and reads each one back as the reading
// pass would: turned when narrow, 740 x 480, decoded with the ticket options. Fails when the
// symbol of a ticket is not found with its code within 50 ms.
//
//     quorvel-samples FOLDER
//
// What is bounded is the finding, not the whole search: after the symbol libdmtx goes on over
// the rest of the page (about 89,000 places at scan gap 2), which takes it some 200 ms even on
// a blank card. So the ticket options with the search cut off at 50 ms must still bring the
// code.

#include "base/QuorvelError.h"
#include "dmtx/DmtxLibrary.h"
#include "imaging/PageNormalizer.h"
#include "reading/SampleTicket.h"
#include "reading/TicketReader.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

namespace {

// Search bounds tried in turn; the first that finds the code is reported.
constexpr int kBoundsMs[] = {10, 20, 50};
// A build on a loaded machine may stall a search: the last bound gets a few tries.
constexpr int kTriesAtLimit = 3;

// The smallest bound within which the page's search found `code`, 0 when none did.
int FoundWithinMs(const QImage &page, const QString &code)
{
    for (const int bound : kBoundsMs) {
        const int tries = bound == kBoundsMs[std::size(kBoundsMs) - 1] ? kTriesAtLimit : 1;
        for (int attempt = 0; attempt < tries; ++attempt) {
            TDecodeOptions options = TicketDecodeOptions();
            options.timeLimitMs = bound;
            const DecodeAnswer result = DecodeTicket(page, options);
            if (result.failed)
                throw QuorvelError(result.failure);
            if (TicketCodeOf(result) == code)
                return bound;
        }
    }
    return 0;
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw QuorvelError(QStringLiteral("Cannot write \"%1\". %2").arg(path, file.errorString()));
}

} // namespace

int main(int argc, char *argv[])
{
    // The printed text needs a GUI application, and a build may have no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvel-samples FOLDER\n");
        return 2;
    }
    try {
        const QDir folder(QString::fromLocal8Bit(argv[1]));
        if (!folder.mkpath(QStringLiteral(".")))
            throw QuorvelError(QStringLiteral("Cannot create folder \"%1\".").arg(folder.path()));
        // codes.txt is the build's mark of a finished set: gone until the whole set is good,
        // so that a failed set is made again by the next build.
        const QString codes = folder.filePath(QStringLiteral("codes.txt"));
        QFile::remove(codes);
        LoadDmtxLibrary();
        if (!DmtxLoaded())
            throw QuorvelError(QStringLiteral("libdmtx did not load: %1").arg(DmtxLoadFailure()));
        QByteArray listing;
        bool allFound = true;
        for (const SampleTicket::Design &design : SampleTicket::Set()) {
            const QImage card = SampleTicket::draw(design);
            const int within = FoundWithinMs(NormalizePage(card), QString::fromLatin1(design.code));
            allFound = allFound && within > 0;
            const QString name = SampleTicket::fileName(design);
            std::printf("%s  %dx%d  %s\n", qPrintable(name), card.width(), card.height(),
                        within > 0 ? qPrintable(QStringLiteral("found within %1 ms").arg(within))
                                   : "NOT FOUND within 50 ms");
            if (!card.save(folder.filePath(name), "PNG"))
                throw QuorvelError(QStringLiteral("Cannot write \"%1\".").arg(folder.filePath(name)));
            listing += name.toUtf8() + '\t' + design.code + '\n';
        }
        UnloadDmtxLibrary();
        if (!allFound)
            return 1;
        WriteFile(codes, listing);
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "quorvel-samples: %s\n", qPrintable(ErrorMessage(error)));
        return 1;
    }
}
