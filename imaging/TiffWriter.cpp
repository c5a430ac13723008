/*
 * Writes each QImage as one uncompressed page of a TIFF file. FormOf picks how a page is stored:
 * one-bit and eight-bit images keep their depth as bilevel, grey or palette, and everything else
 * becomes 8-bit RGB or RGBA. writePage then sets the directory tags, copies the rows through a
 * buffer and finishes the directory, so each call appends one page. close() ends the file through
 * TiffHandle, after which writePage throws.
 */
#include "imaging/TiffWriter.h"

#include "base/QuorvelError.h"

#include <tiffio.h>

#include <cstring>
#include <vector>

namespace {

bool IsGreyRamp(const QList<QRgb> &table)
{
    // Only a full 256-entry table where entry i is grey level i counts, so that index and grey
    // value coincide and the pixels can be written unchanged as MinIsBlack.
    if (table.size() != 256)
        return false;
    for (int i = 0; i < 256; ++i)
        if (table[i] != qRgb(i, i, i))
            return false;
    return true;
}

// How one page is stored.
struct PageForm
{
    QImage pixels;
    quint16 bitsPerSample = 8;
    quint16 samplesPerPixel = 1;
    quint16 photometric = PHOTOMETRIC_MINISBLACK;
    QList<QRgb> palette; // for PHOTOMETRIC_PALETTE
};

PageForm FormOf(const QImage &page)
{
    if (page.depth() == 1) {
        QImage mono = page.convertToFormat(QImage::Format_Mono);
        QList<QRgb> table = mono.colorTable();
        if (table.size() < 2)
            table = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
        // The bilevel table is cut or padded to two entries: black-then-white is MinIsBlack,
        // white-then-black is MinIsWhite, and any other pair is kept as a two-entry palette.
        table.resize(2);
        if (table[0] == qRgb(0, 0, 0) && table[1] == qRgb(255, 255, 255))
            return {mono, 1, 1, PHOTOMETRIC_MINISBLACK, {}};
        if (table[0] == qRgb(255, 255, 255) && table[1] == qRgb(0, 0, 0))
            return {mono, 1, 1, PHOTOMETRIC_MINISWHITE, {}};
        return {mono, 1, 1, PHOTOMETRIC_PALETTE, table};
    }
    if (page.format() == QImage::Format_Grayscale8)
        return {page, 8, 1, PHOTOMETRIC_MINISBLACK, {}};
    if (page.format() == QImage::Format_Indexed8) {
        if (IsGreyRamp(page.colorTable()))
            return {page, 8, 1, PHOTOMETRIC_MINISBLACK, {}};
        return {page, 8, 1, PHOTOMETRIC_PALETTE, page.colorTable()};
    }
    // Alpha is written as unassociated, so the straight RGBA8888 form is used.
    if (page.hasAlphaChannel())
        return {page.convertToFormat(QImage::Format_RGBA8888), 8, 4, PHOTOMETRIC_RGB, {}};
    return {page.convertToFormat(QImage::Format_RGB888), 8, 3, PHOTOMETRIC_RGB, {}};
}

} // namespace

TiffWriter::TiffWriter(const QString &path) : tiff_(path, "w") {}

void TiffWriter::writePage(const QImage &page)
{
    auto fail = [this](const QString &reason) {
        // pages_ counts the pages already written, so it is also the 0-based index of this one.
        throw QuorvelError(QStringLiteral("Cannot write page %1 of \"%2\". %3")
                               .arg(pages_)
                               .arg(tiff_.path(), reason));
    };
    if (!tiff_.get())
        fail(QStringLiteral("The file is closed already"));
    if (page.isNull())
        fail(QStringLiteral("The page is empty"));

    const PageForm form = FormOf(page);
    TIFF *tif = tiff_.get();
    const auto width = quint32(page.width());
    const auto height = quint32(page.height());
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, form.bitsPerSample);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, form.samplesPerPixel);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, form.photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    if (form.samplesPerPixel == 4) {
        const quint16 extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (form.photometric == PHOTOMETRIC_PALETTE) {
        // The colour map always has 2^bits entries, and entries the image's table lacks stay
        // black. Multiplying by 257 takes Qt's 8-bit channels to libtiff's 16-bit range: 255 gives
        // 65535 and 128 gives 32896.
        const int entries = 1 << form.bitsPerSample;
        std::vector<quint16> red(entries, 0), green(entries, 0), blue(entries, 0);
        for (int i = 0; i < entries && i < form.palette.size(); ++i) {
            red[i] = quint16(qRed(form.palette[i]) * 257);
            green[i] = quint16(qGreen(form.palette[i]) * 257);
            blue[i] = quint16(qBlue(form.palette[i]) * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    if (page.dotsPerMeterX() > 0 && page.dotsPerMeterY() > 0) {
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        // Dots per metre times 0.0254 gives dots per inch: 11811 gives 299.9994.
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(page.dotsPerMeterX() * 0.0254));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(page.dotsPerMeterY() * 0.0254));
    }

    // libtiff may work on the row it is given, so each row goes through a buffer of our own;
    // the bits past the last pixel of a bilevel row are cleared to keep the file stable.
    const size_t rowBytes = (size_t(width) * form.bitsPerSample * form.samplesPerPixel + 7) / 8;
    std::vector<uchar> row(rowBytes);
    for (quint32 y = 0; y < height; ++y) {
        std::memcpy(row.data(), form.pixels.constScanLine(int(y)), rowBytes);
        if (form.bitsPerSample == 1 && width % 8)
            row.back() &= uchar(0xff00u >> (width % 8));
        if (TIFFWriteScanline(tif, row.data(), y, 0) != 1)
            fail(tiff_.takeError(QStringLiteral("libtiff could not write row %1").arg(y)));
    }
    // The directory is written only after every row, and pages_ grows only once that succeeds, so
    // a failed page is not counted.
    if (TIFFWriteDirectory(tif) != 1)
        fail(tiff_.takeError(QStringLiteral("libtiff could not write the page directory")));
    ++pages_;
}

void TiffWriter::close()
{
    tiff_.close();
}
