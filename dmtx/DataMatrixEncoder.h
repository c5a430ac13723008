#pragma once

#include <QByteArray>
#include <QImage>

#include <dmtx.h>

// Makes DataMatrix symbols with libdmtx's own encoder, reached through the station's binding
// (dmtxEncodeCreate / dmtxEncodeSetProp / dmtxEncodeDataMatrix), so that what the station reads
// back is what the real library wrote. The sample tickets and the tests draw their symbols
// with it.
class DataMatrixEncoder
{
public:
    struct Options
    {
        int moduleSize = 5;                      // pixels per module
        int margin = 10;                         // white quiet zone around the symbol, pixels
        int sizeRequest = DmtxSymbolSquareAuto;  // DmtxPropSizeRequest (a size index or shape)
        bool mosaic = false;                     // a DataMatrix mosaic (three colour layers)
    };

    // The symbol for `bytes` (any bytes, a zero byte included), black on white (colour for a
    // mosaic), as an RGB888 image. Throws QuorvelError when the binding is not loaded or the
    // encoder refuses the data.
    static QImage encode(const QByteArray &bytes, const Options &options);
    static QImage encode(const QByteArray &bytes) { return encode(bytes, Options{}); }
};
