/*
 * Encodes each text and paints the symbols left to right on a white card, each centred vertically.
 */
#include "CleanCard.h"

#include "SymbolFactory.h"

#include <QPainter>

QImage CleanCard(const QList<QByteArray> &texts, int moduleSize, QSize size)
{
    QImage card(size, QImage::Format_RGB888);
    card.fill(Qt::white);
    QPainter painter(&card);
    // Starts 60 pixels in, with 80 between symbols; e.g. two 120-wide symbols sit at x 60 and 260.
    // Anything past the right edge is clipped.
    int x = 60;
    for (const QByteArray &text : texts) {
        SymbolFactory::Options options;
        options.moduleSize = moduleSize;
        const QImage symbol = SymbolFactory::encode(text, options);
        painter.drawImage(QPoint(x, (card.height() - symbol.height()) / 2), symbol);
        x += symbol.width() + 80;
    }
    return card;
}
