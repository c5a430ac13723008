#pragma once

#include "dmtx/DecodeAnswer.h"
#include "dmtx/DmtxOwner.h"

#include <QImage>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

// The settings of one decode request. A new one holds the defaults; change what the request
// needs (the ticket reader sets a time limit of 500 ms and a scan gap of 2).
struct TDecodeOptions
{
    std::int32_t edgeMin = -1;         // DmtxPropEdgeMin; -1 keeps the library's own setting
    std::int32_t edgeMax = -1;         // DmtxPropEdgeMax; -1 keeps the library's own setting
    std::int32_t scanGap = 2;          // DmtxPropScanGap; always handed over
    std::int32_t timeLimitMs = -1;     // bound of the whole symbol search; only > 0 sets one
    std::int32_t squareDevn = -1;      // DmtxPropSquareDevn; -1 keeps the library's own setting
    std::int32_t sizeIdxExpected = -1; // DmtxPropSymbolSize; always handed over (-1, DmtxSymbolShapeAuto: any size)
    std::int32_t edgeThresh = 5;       // DmtxPropEdgeThresh; always handed over
    std::int32_t xMin = -1;            // search area bounds (DmtxPropXmin .. DmtxPropYmax);
    std::int32_t xMax = -1;            // -1 sets no bound
    std::int32_t yMin = -1;
    std::int32_t yMax = -1;
    bool rangeInPercent = false;       // the bounds are percentages of the width or height
    std::int32_t maxCorrections = -1;  // handed to the region decode; -1 is DmtxUndefined
    std::int32_t useMosaic = 0;        // exactly 1 takes the mosaic decode, anything else the matrix
};

// Sets every field to its default, as a new TDecodeOptions has it: -1, except scanGap 2,
// edgeThresh 5, rangeInPercent false and useMosaic 0.
void InitDecodeOptions(TDecodeOptions &options);

// Hands the options to the decoder made over `image`, through dmtxDecodeSetProp in this order:
// scan gap, edge min, edge max, square deviation, symbol size, edge threshold, x min, x max,
// y min, y max (the optional ones only when not -1; the bounds through ScaleRangeValue against
// the image's width or height). Stops at the first value the library rejects. True when every
// value handed over was accepted; false on a rejection or on any error raised while handing
// over, and no error leaves it. Values handed over before a rejection stay set.
bool ApplyDecodeOptions(DmtxDecode *decoder, DmtxImage *image, TDecodeOptions options);

// Turns a search-area bound into a pixel position. Without `inPercent` the bound is returned
// as it is; with it, (extent - 1) * value / 100 truncated toward zero and clamped to
// 0 .. extent - 1, so that 100 % is the last pixel. Computed in 64 bits: no input overflows.
std::int32_t ScaleRangeValue(std::int32_t value, std::int32_t extent, bool inPercent);

// A library image over a pixel buffer of its own: blue, green, red bytes per pixel, rows top
// first without padding. `image` is null when the library made none. The image reads the
// buffer in place, so it is released first.
struct DmtxPixelImage
{
    std::unique_ptr<unsigned char[]> pixels;
    DmtxImagePtr image;
};

// Copies a bitmap of any format into a new packed buffer of blue, green, red bytes and makes a
// library image over it with packing DmtxPack24bppRGB (500), as the station has always done:
// the bytes are handed over in that order, not reordered.
DmtxPixelImage BitmapToDmtxImage(const QImage &bitmap);

// Finds every DataMatrix symbol in `bitmap` and puts one line per decoded symbol into `lines`,
// in the order the library finds them. The list is cleared first. Raises QuorvelError when the
// library is not loaded or makes no image (a bitmap without pixels); the list is then empty.
// Rejected options, no decoder and no symbol end quietly with an empty list. An error raised
// in mid-search leaves the lines added before it. Decoded bytes become text as UTF-8 when they
// are valid UTF-8 and as ISO-8859-1 (DataMatrix's default character set) otherwise.
void DecodeDataMatrix(const QImage &bitmap, QStringList &lines, TDecodeOptions options);

// Asked each time the time limit has passed: how many milliseconds more the search may go on
// from there (0 or less ends it). The search goes on from where it stopped, as one search:
// libdmtx keeps its place in the image between calls.
using TSearchMore = std::function<int()>;

// The search itself, as one value: the symbols in the order found, each with its message's
// bytes (as many as libdmtx wrote: a line ends at the first zero byte, but the bytes tell whether
// the symbol carried more) and its corners, and the failure that ended the search, with the
// symbols found before it. A search that reaches its time limit goes on for as long as `more`
// allows, again and again; a search with no time limit, or one that has scanned the whole image,
// ends there. DecodeDataMatrix above is written over it.
DecodeAnswer FindDataMatrix(const QImage &bitmap, const TDecodeOptions &options, const TSearchMore &more = {});
