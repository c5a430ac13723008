/*
 * Decodes the pages of a TIFF file into QImages, one directory at a time. readPage selects the
 * page's directory and rejects sizes that are zero, exceed int, fail the image size cap or claim
 * more bytes than the file could hold. It then tries readNatural and, when that declines with a
 * null image, readThroughRgba, and copies the resolution tags last. Both readers work on the
 * directory readPage has just selected. Failures go through fail, which throws with the page index
 * and libtiff's first recorded error where there is one.
 */
#include "imaging/TiffReader.h"

#include "base/QuorvelError.h"
#include "imaging/ImageSizeCap.h"

#include <QFileInfo>

#include <tiffio.h>

#include <cstring>
#include <limits>
#include <vector>

namespace {

// Deflate and LZW shrink a page at most about a thousandfold; a compressed page that claims to
// unpack to more than this times its file is not believed.
constexpr qint64 kLargestCompressionRatio = 1100;

template <typename T>
T FieldOr(TIFF *tif, ttag_t tag, T fallback)
{
    // TIFFGetFieldDefaulted supplies libtiff's default for tags that have one; fallback is used
    // only when even that fails.
    T value{};
    return TIFFGetFieldDefaulted(tif, tag, &value) == 1 ? value : fallback;
}

} // namespace

TiffReader::TiffReader(const QString &path) : tiff_(path, "r")
{
    fileSize_ = QFileInfo(path).size();
    // The directory count is clamped to int max so that an int page index can cover it.
    pageCount_ = int(std::min<tdir_t>(TIFFNumberOfDirectories(tiff_.get()),
                                      tdir_t(std::numeric_limits<int>::max())));
}

void TiffReader::fail(int index, const QString &reason)
{
    throw QuorvelError(
        QStringLiteral("Cannot read page %1 of \"%2\". %3").arg(index).arg(tiff_.path(), reason));
}

QImage TiffReader::readPage(int index)
{
    if (index < 0 || index >= pageCount_)
        fail(index, QStringLiteral("The file holds %1 page(s)").arg(pageCount_));
    TIFF *tif = tiff_.get();
    if (TIFFSetDirectory(tif, tdir_t(index)) != 1)
        fail(index, tiff_.takeError(QStringLiteral("The page directory is damaged")));

    quint32 width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    if (width == 0 || height == 0 || width > quint32(std::numeric_limits<int>::max()) ||
        height > quint32(std::numeric_limits<int>::max()))
        fail(index, QStringLiteral("The page has no valid size"));
    if (!WithinImageSizeCap(width, height))
        fail(index, OverImageSizeCapReason(width, height));
    const auto compression = FieldOr<quint16>(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // Example: a Deflate page of a 1,000,000-byte file may unpack to at most 1,100,000,000 bytes,
    // so a header claiming 3,000-byte rows over 500,000 rows (1.5e9 bytes) fails before any memory
    // is reserved; an uncompressed page must fit within the file size itself.
    const qint64 packedBytes = TIFFScanlineSize64(tif) * qint64(height);
    const qint64 believable =
        compression == COMPRESSION_NONE ? fileSize_ : fileSize_ * kLargestCompressionRatio;
    if (packedBytes > believable)
        fail(index, QStringLiteral("The page claims %1 x %2 pixels, more than the file can hold")
                        .arg(width)
                        .arg(height));

    QImage page = readNatural(int(width), int(height));
    if (page.isNull())
        page = readThroughRgba(int(width), int(height));
    if (page.isNull())
        fail(index, tiff_.takeError(QStringLiteral("libtiff could not decode the page")));

    const auto unit = FieldOr<quint16>(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    float xResolution = 0, yResolution = 0;
    if (unit != RESUNIT_NONE && TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xResolution) == 1 &&
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yResolution) == 1 && xResolution > 0 &&
        yResolution > 0 && xResolution < 1e6f && yResolution < 1e6f) {
        // Dividing by 0.0254 turns per inch into per metre: 300 per inch gives qRound(11811.02) =
        // 11811 dots per metre, and 118 per centimetre gives 11800. Missing or out-of-range values
        // leave the image's resolution untouched.
        const double perMetre = unit == RESUNIT_CENTIMETER ? 100.0 : 1 / 0.0254;
        page.setDotsPerMeterX(qRound(xResolution * perMetre));
        page.setDotsPerMeterY(qRound(yResolution * perMetre));
    }
    return page;
}

// The forms a scanner writes, read row by row straight into their own QImage format. Returns a
// null image for every other form.
QImage TiffReader::readNatural(int width, int height)
{
    TIFF *tif = tiff_.get();
    const auto bits = FieldOr<quint16>(tif, TIFFTAG_BITSPERSAMPLE, 1);
    const auto samples = FieldOr<quint16>(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    const auto planar = FieldOr<quint16>(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    quint16 photometric = 0;
    // Tiled pages, pages without a photometric tag, and samples stored in separate planes are left
    // to the RGBA reader.
    if (TIFFIsTiled(tif) || TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 1 ||
        (samples > 1 && planar != PLANARCONFIG_CONTIG))
        return {};
    const bool singleSample = samples == 1 && (bits == 1 || bits == 8) &&
                              (photometric == PHOTOMETRIC_MINISBLACK ||
                               photometric == PHOTOMETRIC_MINISWHITE ||
                               photometric == PHOTOMETRIC_PALETTE);
    const bool colour = bits == 8 && photometric == PHOTOMETRIC_RGB && (samples == 3 || samples == 4);
    // The scanline size must equal the tightly packed row; for example, 1001 one-bit pixels give
    // (1001 + 7) / 8 = 126 bytes. Any other size means a layout this reader doesn't copy.
    const qint64 rowBytes = (qint64(width) * bits * samples + 7) / 8;
    if (!(singleSample || colour) || qint64(TIFFScanlineSize64(tif)) != rowBytes)
        return {};

    bool alpha = false;
    // A fourth sample counts as alpha only when it is the single extra sample and is marked
    // unassociated or associated; otherwise it is dropped when the row is copied.
    if (samples == 4) {
        quint16 extraCount = 0;
        const quint16 *extra = nullptr;
        alpha = TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) == 1 &&
                extraCount == 1 &&
                (extra[0] == EXTRASAMPLE_UNASSALPHA || extra[0] == EXTRASAMPLE_ASSOCALPHA);
        if (alpha && extra[0] == EXTRASAMPLE_ASSOCALPHA)
            return {}; // premultiplied: libtiff's RGBA reader knows how to take it apart
    }

    QList<QRgb> table;
    if (photometric == PHOTOMETRIC_PALETTE) {
        quint16 *red = nullptr, *green = nullptr, *blue = nullptr;
        if (TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) != 1)
            return {};
        const int entries = 1 << bits;
        // Some writers store 8-bit colour map values; real 16-bit maps have values above 255.
        bool eightBit = true;
        for (int i = 0; i < entries; ++i)
            eightBit = eightBit && red[i] < 256 && green[i] < 256 && blue[i] < 256;
        // Example: the 16-bit entry 65535 >> 8 gives 255; when every entry is below 256, the
        // values are taken as they stand.
        const int shift = eightBit ? 0 : 8;
        for (int i = 0; i < entries; ++i)
            table.append(qRgb(red[i] >> shift, green[i] >> shift, blue[i] >> shift));
    } else if (bits == 1) {
        // Bilevel grey gets a two-entry table, and MinIsWhite swaps it so that bit 0 shows white.
        table = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
        if (photometric == PHOTOMETRIC_MINISWHITE)
            std::swap(table[0], table[1]);
    }

    QImage::Format format = QImage::Format_RGB888;
    if (bits == 1)
        format = QImage::Format_Mono;
    else if (photometric == PHOTOMETRIC_PALETTE)
        format = QImage::Format_Indexed8;
    else if (samples == 1)
        format = QImage::Format_Grayscale8;
    else if (alpha)
        format = QImage::Format_ARGB32;
    QImage page(width, height, format);
    if (page.isNull())
        return {};
    if (!table.isEmpty())
        page.setColorTable(table);

    // One buffer of the packed row size is reused for every row.
    std::vector<uchar> row(static_cast<size_t>(rowBytes));
    for (int y = 0; y < height; ++y) {
        if (TIFFReadScanline(tif, row.data(), quint32(y), 0) != 1)
            fail(int(TIFFCurrentDirectory(tif)),
                 tiff_.takeError(QStringLiteral("Row %1 can't be read").arg(y)));
        uchar *to = page.scanLine(y);
        if (format == QImage::Format_ARGB32) {
            auto *line = reinterpret_cast<QRgb *>(to);
            for (int x = 0; x < width; ++x) {
                const uchar *p = row.data() + 4 * x;
                line[x] = qRgba(p[0], p[1], p[2], p[3]);
            }
        } else if (samples == 4) {
            for (int x = 0; x < width; ++x)
                std::memcpy(to + 3 * x, row.data() + 4 * x, 3);
        } else if (bits == 8 && photometric == PHOTOMETRIC_MINISWHITE) {
            // MinIsWhite grey is inverted into Grayscale8, where 0 is black: 0 becomes 255.
            for (int x = 0; x < width; ++x)
                to[x] = uchar(255 - row[size_t(x)]);
        } else {
            // Mono, Indexed8, Grayscale8 and three-sample RGB888 rows share the packed layout
            // checked above, so they are copied whole.
            std::memcpy(to, row.data(), size_t(rowBytes));
        }
    }
    return page;
}

// Every other form, through libtiff's RGBA reader, which gives premultiplied ABGR words.
QImage TiffReader::readThroughRgba(int width, int height)
{
    TIFF *tif = tiff_.get();
    char reason[1024] = {};
    // When the form is unsupported, TIFFRGBAImageOK writes its reason into this 1024-byte buffer,
    // and fail throws with it.
    if (TIFFRGBAImageOK(tif, reason) != 1)
        fail(int(TIFFCurrentDirectory(tif)), QString::fromLocal8Bit(reason));
    // One 32-bit word per pixel; width and height have already passed the size cap in readPage.
    std::vector<quint32> raster(size_t(width) * size_t(height));
    if (TIFFReadRGBAImageOriented(tif, quint32(width), quint32(height), raster.data(),
                                  ORIENTATION_TOPLEFT, 0) != 1)
        return {};
    // A single pixel with alpha below 255 switches the whole page to the alpha format.
    bool opaque = true;
    for (quint32 pixel : raster)
        opaque = opaque && TIFFGetA(pixel) == 255;
    QImage page(width, height,
                opaque ? QImage::Format_RGB888 : QImage::Format_ARGB32_Premultiplied);
    if (page.isNull())
        return {};
    for (int y = 0; y < height; ++y) {
        const quint32 *from = raster.data() + size_t(y) * size_t(width);
        uchar *to = page.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const quint32 p = from[x];
            if (opaque) {
                to[3 * x] = uchar(TIFFGetR(p));
                to[3 * x + 1] = uchar(TIFFGetG(p));
                to[3 * x + 2] = uchar(TIFFGetB(p));
            } else {
                reinterpret_cast<QRgb *>(to)[x] =
                    qRgba(TIFFGetR(p), TIFFGetG(p), TIFFGetB(p), TIFFGetA(p));
            }
        }
    }
    // libtiff's words are premultiplied, so they are stored as ARGB32_Premultiplied and converted
    // here to straight ARGB32, the same alpha format readNatural gives.
    return opaque ? page : page.convertToFormat(QImage::Format_ARGB32);
}
