// Makes three pages that the station can't file, for a look at the review panel beside the
// sample tickets (scripts/screenshot.sh):
//
//     quorvel-review-pages FOLDER
//
//   zz-1-covered.png  a ticket (TK-2026-000199, printed) whose symbol was covered by a sticker:
//                     no code
//   zz-2-refused.png  a ticket whose code ("A|B") can't be a file name: refused
//   zz-3-small.png    a large sheet with a symbol of one-pixel modules near its corner, which
//                     the pass's looks miss and a longer search of the dragged area reads
#include "base/QuorvelError.h"
#include "dmtx/DataMatrixEncoder.h"
#include "dmtx/DmtxLibrary.h"
#include "reading/SampleTicket.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>

#include <cstdio>

namespace {

constexpr char kCoveredCode[] = "TK-2026-000199";

void Save(const QImage &page, const QDir &folder, const char *name)
{
    if (!page.save(folder.filePath(QString::fromLatin1(name)), "PNG"))
        throw QuorvelError(QStringLiteral("Cannot write \"%1\".").arg(folder.filePath(QString::fromLatin1(name))));
}

} // namespace

int main(int argc, char *argv[])
{
    // The printed text needs a GUI application, and a build may have no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvel-review-pages FOLDER\n");
        return 2;
    }
    try {
        const QDir folder(QString::fromLocal8Bit(argv[1]));
        if (!folder.mkpath(QStringLiteral(".")))
            throw QuorvelError(QStringLiteral("Cannot create folder \"%1\".").arg(folder.path()));
        LoadDmtxLibrary();
        if (!DmtxLoaded())
            throw QuorvelError(QStringLiteral("libdmtx did not load: %1").arg(DmtxLoadFailure()));

        SampleTicket::Design design = SampleTicket::Set().first();
        design.code = kCoveredCode;
        QImage covered = SampleTicket::draw(design);
        {
            QPainter painter(&covered);
            const int side = 30 * design.moduleSize;
            painter.fillRect(QRect(design.centre - QPoint(side / 2, side / 2), QSize(side, side)), QColor(250, 236, 120));
        }
        Save(covered, folder, "zz-1-covered.png");

        design.code = "A|B";
        design.detail = QStringLiteral("Printed with a code no file can be named by");
        Save(SampleTicket::draw(design), folder, "zz-2-refused.png");

        QImage sheet(3200, 2100, QImage::Format_RGB888);
        sheet.fill(Qt::white);
        DataMatrixEncoder::Options small;
        small.moduleSize = 1;
        small.margin = 2;
        {
            QPainter painter(&sheet);
            painter.drawImage(QPoint(2700, 1800), DataMatrixEncoder::encode("SMALL-0042", small));
        }
        Save(sheet, folder, "zz-3-small.png");
    } catch (const std::exception &error) {
        std::fprintf(stderr, "quorvel-review-pages: %s\n", error.what());
        return 1;
    }
    return 0;
}
