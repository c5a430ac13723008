#include "reading/SampleTicket.h"

#include "dmtx/DataMatrixEncoder.h"

#include <QFont>
#include <QPainter>

namespace {

const QColor kCard(250, 248, 242); // card stock
const QColor kInk(36, 36, 44);

// Cards at 200 dpi: 94 x 61 mm and 96 x 62 mm lying, 61 x 94 mm and 60 x 96 mm upright.
constexpr QSize kWide(740, 480);
constexpr QSize kWider(756, 488);
constexpr QSize kTall(480, 740);
constexpr QSize kTaller(472, 756);

const QColor kBands[] = {{22, 82, 140}, {150, 40, 48}, {30, 110, 70}, {90, 60, 130}};

} // namespace

QList<SampleTicket::Design> SampleTicket::Set()
{
    // libdmtx's search walks the page in crosses on a power-of-two grid; on the 740 x 480 page
    // the reader sees, one of its first rows runs about 225 pixels from the top, left of
    // x = 511. Every symbol lies across that row: left on a lying card, low on an upright one
    // (its left edge becomes the top once turned). Found there within 2 to 3 ms of the search;
    // elsewhere on these cards it can take 20 ms and more. Modules of 5 to 7 pixels (0.6 to
    // 0.9 mm).
    return {
        {"TK-2026-000101", kWide, {140, 250}, 6, "City Theatre", "Sat 14 Mar 2026  19:30\nRow 7  Seat 12"},
        {"TK-2026-000102", kTall, {240, 520}, 6, "City Theatre", "Sat 14 Mar 2026  19:30\nRow 2  Seat 5"},
        {"TK-2026-000103", kWider, {150, 260}, 7, "Harbour Ferry", "Day return\nZone A-C"},
        {"TK-2026-000104", kWide, {130, 240}, 5, "Museum of Science", "Adult\nValid 21 Mar 2026"},
        {"TK-2026-000105", kTaller, {236, 540}, 7, "Harbour Ferry", "Single\nZone A"},
        {"TK-2026-000106", kWide, {150, 255}, 6, "Spring Fair", "Sun 22 Mar 2026\nGate 3"},
        {"TK-2026-000107", kWider, {140, 250}, 6, "Stadium North", "Block K  Row 21\nSeat 8"},
        {"TK-2026-000108", kTall, {230, 530}, 5, "Museum", "Child\nValid 21 Mar 2026"},
        {"TK-2026-000109", kWide, {145, 245}, 7, "Night Bus N4", "Single\nValid 90 minutes"},
        {"TK-2026-000110", kWide, {135, 260}, 6, "Spring Fair", "Sat 21 Mar 2026\nGate 1"},
        {"TK-2026-000111", kTaller, {240, 560}, 6, "Stadium", "Block C  Row 3\nSeat 40"},
        {"TK-2026-000112", kWider, {150, 250}, 5, "City Theatre", "Sun 15 Mar 2026  15:00\nRow 11  Seat 3"},
    };
}

QImage SampleTicket::draw(const Design &design)
{
    QImage card(design.size, QImage::Format_RGB888);
    // 200 dpi, as a scanner would report it.
    card.setDotsPerMeterX(7874);
    card.setDotsPerMeterY(7874);
    card.fill(kCard);
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const int width = design.size.width();
    const int height = design.size.height();
    const bool upright = width < height;

    // The band with the title across the top.
    const int bandHeight = 72;
    painter.fillRect(0, 0, width, bandHeight, kBands[qHash(design.code) % std::size(kBands)]);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(30);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(24, 0, width - 48, bandHeight), Qt::AlignVCenter | Qt::AlignLeft, design.event);

    // The printed lines and the code in plain text: right of the symbol when lying, above and
    // below it when upright.
    const QRect column = upright ? QRect(24, bandHeight + 24, width - 48, height - bandHeight - 48)
                                 : QRect(300, bandHeight + 40, width - 324, height - bandHeight - 64);
    font.setBold(false);
    font.setPixelSize(22);
    painter.setFont(font);
    painter.setPen(kInk);
    painter.drawText(column, Qt::AlignLeft | Qt::AlignTop, design.detail);
    font.setFamily(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(20);
    painter.setFont(font);
    painter.drawText(column, Qt::AlignLeft | Qt::AlignBottom, QString::fromLatin1(design.code));

    // The symbol, printed straight onto the card: its quiet zone is card stock.
    DataMatrixEncoder::Options options;
    options.moduleSize = design.moduleSize;
    options.margin = 0;
    const QImage symbol = DataMatrixEncoder::encode(design.code, options);
    painter.drawImage(design.centre - QPoint(symbol.width() / 2, symbol.height() / 2), symbol);
    return card;
}

QString SampleTicket::fileName(const Design &design)
{
    return QString::fromLatin1(design.code) + QStringLiteral(".png");
}
