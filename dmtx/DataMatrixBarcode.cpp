#include "dmtx/DataMatrixBarcode.h"

#include "base/QuorvelError.h"


#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

// The defaults written in TDecodeOptions are the library's own "any" and "undefined".
static_assert(DmtxSymbolShapeAuto == -1 && DmtxUndefined == -1);

void InitDecodeOptions(TDecodeOptions &options)
{
    options = TDecodeOptions{};
}

std::int32_t ScaleRangeValue(std::int32_t value, std::int32_t extent, bool inPercent)
{
    if (!inPercent)
        return value;
    const std::int64_t last = std::int64_t{extent} - 1;
    std::int64_t position = last * value / 100;
    if (position >= last)
        position = last;
    if (position <= 0)
        position = 0;
    return static_cast<std::int32_t>(position);
}

namespace {

enum class Axis { None, Width, Height };

struct PropertyStep
{
    int property;
    std::int32_t value;
    bool optional; // skipped when the value is -1
    Axis axis;     // the bounds are scaled against this extent
};

} // namespace

bool ApplyDecodeOptions(DmtxDecode *decoder, DmtxImage *image, TDecodeOptions options)
{
    // The decode request treats any failure to configure the decoder as "nothing decoded";
    // whatever goes wrong here must not leave as an error, so everything is caught.
    try {
        if (!DmtxLoaded() || !decoder || !image)
            return false;
        const PropertyStep steps[] = {
            {DmtxPropScanGap, options.scanGap, false, Axis::None},
            {DmtxPropEdgeMin, options.edgeMin, true, Axis::None},
            {DmtxPropEdgeMax, options.edgeMax, true, Axis::None},
            {DmtxPropSquareDevn, options.squareDevn, true, Axis::None},
            {DmtxPropSymbolSize, options.sizeIdxExpected, false, Axis::None},
            {DmtxPropEdgeThresh, options.edgeThresh, false, Axis::None},
            {DmtxPropXmin, options.xMin, true, Axis::Width},
            {DmtxPropXmax, options.xMax, true, Axis::Width},
            {DmtxPropYmin, options.yMin, true, Axis::Height},
            {DmtxPropYmax, options.yMax, true, Axis::Height},
        };
        for (const PropertyStep &step : steps) {
            if (step.optional && step.value == -1)
                continue;
            std::int32_t value = step.value;
            if (step.axis != Axis::None)
                value = ScaleRangeValue(value, step.axis == Axis::Width ? image->width : image->height,
                                        options.rangeInPercent);
            if (DmtxApi().dmtxDecodeSetProp(decoder, step.property, value) == DmtxFail)
                return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

DmtxPixelImage BitmapToDmtxImage(const QImage &bitmap)
{
    // Qt's conversion draws any format (1-bit, palette, grey, 16 or 32 bits) into one byte
    // each of blue, green and red, but pads every row to four bytes; the library wants the
    // rows back to back.
    const QImage bgr = bitmap.convertToFormat(QImage::Format_BGR888);
    const int width = bgr.width();
    const int height = bgr.height();
    const qsizetype rowBytes = qsizetype{width} * 3;

    DmtxPixelImage result;
    result.pixels.reset(new unsigned char[static_cast<std::size_t>(rowBytes * height)]);
    result.image.reset(DmtxApi().dmtxImageCreate(result.pixels.get(), width, height, DmtxPack24bppRGB));
    if (!result.image) {
        result.pixels.reset();
        return result;
    }
    for (int row = 0; row < height; ++row)
        std::memcpy(result.pixels.get() + row * rowBytes, bgr.constScanLine(row), static_cast<std::size_t>(rowBytes));
    return result;
}

namespace {

// The message's bytes, as many as libdmtx wrote (its count, within its buffer); a library that
// does not count them (0) gives them up to the first zero byte.
QByteArray MessageBytes(const DmtxMessage &message)
{
    if (!message.output)
        return {};
    if (message.outputIdx <= 0)
        return QByteArray(reinterpret_cast<const char *>(message.output));
    const size_t length = std::min(size_t(message.outputIdx), message.outputSize);
    return QByteArray(reinterpret_cast<const char *>(message.output), qsizetype(length));
}

// The region's corners in the bitmap: the fitted grid's unit square through fit2raw, a row
// vector times the matrix as libdmtx takes it. An image made without DmtxFlipY counts its rows
// from the bottom: the bitmap's row is height - 1 - y.
QPolygon RegionCorners(const DmtxRegion &region, int height)
{
    QPolygon corners;
    for (const auto &[x, y] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}}) {
        const DmtxMatrix3 &m = region.fit2raw;
        const double w = x * m[0][2] + y * m[1][2] + m[2][2];
        if (w == 0.0)
            return {};
        corners.append(QPoint(qRound((x * m[0][0] + y * m[1][0] + m[2][0]) / w),
                              height - 1 - qRound((x * m[0][1] + y * m[1][1] + m[2][1]) / w)));
    }
    return corners;
}

} // namespace

void DecodeDataMatrix(const QImage &bitmap, QStringList &lines, TDecodeOptions options)
{
    const DecodeAnswer found = FindDataMatrix(bitmap, options);
    lines = found.lines();
    if (found.failed)
        throw QuorvelError(found.failure);
}

namespace {

void Search(const QImage &bitmap, const TDecodeOptions &options, const TSearchMore &more, DecodeAnswer &found)
{
    // The symbols found so far stay in the answer whatever ends the search.
    if (!DmtxLoaded()) {
        const QString reason = DmtxLoadFailure();
        throw QuorvelError(QStringLiteral("DataMatrix decoding: the library %1 is not loaded%2")
                               .arg(DmtxLibraryFile(), reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason)));
    }
    const DmtxEntryPoints &api = DmtxApi();

    DmtxPixelImage image = BitmapToDmtxImage(bitmap);
    if (!image.image)
        throw QuorvelError(QStringLiteral("DataMatrix decoding: %1 made no image of a %2 x %3 bitmap")
                               .arg(DmtxLibraryFile())
                               .arg(bitmap.width())
                               .arg(bitmap.height()));
    api.dmtxImageSetProp(image.image.get(), DmtxPropImageFlip, DmtxFlipNone);

    const DmtxDecodePtr decoder(api.dmtxDecodeCreate(image.image.get(), 1));
    if (!decoder || !ApplyDecodeOptions(decoder.get(), image.image.get(), options))
        return;

    // One deadline for the whole search, all symbols together. libdmtx 0.7 passes time values
    // by value, so the deadline is a plain value here that every search call gets a pointer to.
    std::optional<DmtxTime> deadline;
    if (options.timeLimitMs > 0)
        deadline = api.dmtxTimeAdd(api.dmtxTimeNow(), options.timeLimitMs);
    DmtxTime *const timeout = deadline ? &*deadline : nullptr;

    for (;;) {
        while (const DmtxRegionPtr region{api.dmtxRegionFindNext(decoder.get(), timeout)}) {
            const DmtxMessagePtr message(options.useMosaic == 1
                                             ? api.dmtxDecodeMosaicRegion(decoder.get(), region.get(), options.maxCorrections)
                                             : api.dmtxDecodeMatrixRegion(decoder.get(), region.get(), options.maxCorrections));
            if (message)
                found.symbols.append(DecodedSymbol(MessageBytes(*message), RegionCorners(*region, bitmap.height())));
        }
        // The search ended: the whole image scanned, or no more time.
        if (!more || !deadline || !api.dmtxTimeExceeded(*deadline))
            return;
        const int moreMs = more();
        if (moreMs <= 0)
            return;
        *deadline = api.dmtxTimeAdd(api.dmtxTimeNow(), moreMs);
    }
}

} // namespace

DecodeAnswer FindDataMatrix(const QImage &bitmap, const TDecodeOptions &options, const TSearchMore &more)
{
    DecodeAnswer found;
    try {
        Search(bitmap, options, more, found);
    } catch (const std::exception &error) {
        found.failed = true;
        found.failure = ErrorMessage(error);
    }
    return found;
}
