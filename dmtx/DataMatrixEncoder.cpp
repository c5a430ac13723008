/*
 * Draws a DataMatrix symbol for a byte string through the loaded libdmtx binding: it checks the
 * binding, makes an encoder, sets module size, margin, size request and 24-bit packing, encodes,
 * and copies the encoder's image into a QImage before the encoder is released.
 */
#include "dmtx/DataMatrixEncoder.h"

#include "base/QuorvelError.h"
#include "dmtx/DmtxLibrary.h"
#include "dmtx/DmtxOwner.h"

#include <algorithm>

QImage DataMatrixEncoder::encode(const QByteArray &bytes, const Options &options)
{
    if (!DmtxLoaded())
        throw QuorvelError(QStringLiteral("DataMatrix encoder: libdmtx is not loaded"));
    const DmtxEntryPoints &api = DmtxApi();
    const DmtxEncodePtr encoder(api.dmtxEncodeCreate());
    if (!encoder)
        throw QuorvelError(QStringLiteral("DataMatrix encoder: dmtxEncodeCreate made no encoder"));
    // The results of these property calls are not looked at; the 24-bit packing set last is what
    // makes three bytes per pixel match Format_RGB888 below.
    api.dmtxEncodeSetProp(encoder.get(), DmtxPropModuleSize, options.moduleSize);
    api.dmtxEncodeSetProp(encoder.get(), DmtxPropMarginSize, options.margin);
    api.dmtxEncodeSetProp(encoder.get(), DmtxPropSizeRequest, options.sizeRequest);
    api.dmtxEncodeSetProp(encoder.get(), DmtxPropPixelPacking, DmtxPack24bppRGB);
    QByteArray data = bytes; // the encoder takes a non-const buffer
    auto *input = reinterpret_cast<unsigned char *>(data.data());
    const DmtxPassFail encoded = options.mosaic ? api.dmtxEncodeDataMosaic(encoder.get(), int(data.size()), input)
                                                : api.dmtxEncodeDataMatrix(encoder.get(), int(data.size()), input);
    const DmtxImage *image = encoder->image;
    if (encoded == DmtxFail || !image)
        throw QuorvelError(QStringLiteral("DataMatrix encoder: libdmtx could not encode %1 bytes").arg(bytes.size()));
    // Copied out row by row: the encoder's buffer goes with the encoder.
    QImage symbol(image->width, image->height, QImage::Format_RGB888);
    // Source rows start rowSizeBytes apart, but only width * 3 bytes of each are copied, so any
    // row padding is left out.
    for (int row = 0; row < image->height; ++row)
        std::copy_n(image->pxl + qsizetype{row} * image->rowSizeBytes, qsizetype{image->width} * 3, symbol.scanLine(row));
    return symbol;
}
