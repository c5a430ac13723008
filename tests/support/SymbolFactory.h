#pragma once

#include <QByteArray>
#include <QImage>

#include <dmtx.h>

// Makes DataMatrix symbols with libdmtx's own encoder, reached through the station's binding
// (dmtxEncodeCreate / dmtxEncodeSetProp / dmtxEncodeDataMatrix), so that the decoding tests
// read what the real library wrote. The real library must be loaded: see UseSystemLibdmtx.
class SymbolFactory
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
    // mosaic), as an RGB888 image. Throws std::runtime_error when the binding is not loaded or
    // the encoder refuses the data.
    static QImage encode(const QByteArray &bytes, const Options &options);
    static QImage encode(const QByteArray &bytes) { return encode(bytes, Options{}); }

    // Points the binding at the system's libdmtx.so.0 and loads it (unloading any stand-in);
    // throws std::runtime_error when it can't be loaded.
    static void UseSystemLibdmtx();
};
