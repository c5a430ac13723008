#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>

// The sample tickets that the build makes so that the station can run its whole job without a
// scanner: cards as the feeder would deliver them at 200 dpi, each with a DataMatrix symbol made
// by libdmtx's own encoder. Some come upright (narrower than 500 pixels), so the reading pass
// turns them.
//
// The print stays away from the symbol and from the first rows of libdmtx's search: the
// library follows every edge it meets, so print in its way delays the finding. On these cards
// the symbol is found within a few milliseconds of the search.
class SampleTicket
{
public:
    struct Design
    {
        QByteArray code;     // the ticket code: printable ASCII, valid as a file name
        QSize size;          // the card at 200 dpi, pixels
        QPoint centre;       // of the symbol, on the card
        int moduleSize = 6;  // pixels per module
        QString event;       // the printed title
        QString detail;      // the printed line under it
    };

    // The set the build writes, in file-name order.
    static QList<Design> Set();

    // The card, RGB888. The printed text needs a QGuiApplication (fonts).
    static QImage draw(const Design &design);

    // "<code>.png"
    static QString fileName(const Design &design);
};
