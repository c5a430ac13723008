/*
 * Encodes a QImage as an uncompressed BMP in memory, or writes that encoding to a file. LayoutFor
 * first picks the bit depth, the image to copy rows from and the colour table. Encode then sizes
 * the whole file from them, fills the two headers and the table, and copies the rows bottom-up.
 * Write wraps Encode and turns file-system failures into QuorvelError messages.
 */
#include "imaging/BmpWriter.h"

#include "base/FileWrite.h"
#include "base/QuorvelError.h"

#include <QFile>
#include <QtEndian>

#include <cstring>

namespace {

void PutU16(uchar *at, quint16 value)
{
    qToLittleEndian(value, at);
}

void PutU32(uchar *at, quint32 value)
{
    qToLittleEndian(value, at);
}

// The form a QImage is written in.
struct Layout
{
    QImage pixels;            // the image in the format whose rows are copied
    // The BMP bit count written to the header.
    int bitsPerPixel;         // 1, 8, 24 or 32
    QList<QRgb> colourTable;  // empty for 24 and 32 bits
};

// Chooses a depth from the image's format: palette and grey formats keep a table, other 32-bit
// images go out as ARGB32, and everything else as RGB888.
Layout LayoutFor(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: {
        QImage mono = image.convertToFormat(QImage::Format_Mono);
        QList<QRgb> table = mono.colorTable();
        // A Mono image without a table paints 0 black and 1 white.
        if (table.size() < 2)
            table = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
        // At most two entries are written, whatever the table holds.
        return {mono, 1, table.mid(0, 2)};
    }
    case QImage::Format_Indexed8: {
        QList<QRgb> table = image.colorTable();
        // An Indexed8 image without a table is written with grey levels, and a longer table is cut
        // to 256.
        if (table.isEmpty())
            for (int i = 0; i < 256; ++i)
                table.append(qRgb(i, i, i));
        return {image, 8, table.mid(0, 256)};
    }
    case QImage::Format_Grayscale8: {
        QList<QRgb> table;
        for (int i = 0; i < 256; ++i)
            table.append(qRgb(i, i, i));
        return {image, 8, table};
    }
    default:
        break;
    }
    if (image.depth() == 32) {
        // ARGB32 holds 0xAARRGGBB, which is B, G, R, A in memory on a little-endian machine:
        // the byte order of a 32-bit BMP. RGB32 carries 0xff in the fourth byte, which the
        // header's BI_RGB tells readers to ignore.
        return {image.convertToFormat(QImage::Format_ARGB32), 32, {}};
    }
    return {image.convertToFormat(QImage::Format_RGB888), 24, {}};
}

} // namespace

QByteArray BmpWriter::Encode(const QImage &image)
{
    if (image.isNull())
        throw QuorvelError(QStringLiteral("Cannot write an empty image as a bitmap"));
    const Layout layout = LayoutFor(image);
    const qsizetype width = image.width();
    const qsizetype height = image.height();
    // For example, a width of 10 at 8 bits gives (80 + 31) / 32 * 4 = 12 bytes per row.
    const qsizetype rowBytes = ((width * layout.bitsPerPixel + 31) / 32) * 4;
    const qsizetype dataBytes = rowBytes * height;
    const qsizetype tableBytes = qsizetype(layout.colourTable.size()) * 4;
    const qsizetype headerBytes = kFileHeaderSize + kInfoHeaderSize + tableBytes;
    const qsizetype fileBytes = headerBytes + dataBytes;
    // The file size field is 32 bits wide.
    if (fileBytes > qsizetype(0xffffffffu))
        throw QuorvelError(QStringLiteral("Cannot write an image of %1 x %2 pixels as a bitmap: "
                                          "too large")
                               .arg(width)
                               .arg(height));

    // The buffer is zero-filled, so row padding and the unset header fields are 0.
    QByteArray file(fileBytes, '\0');
    uchar *out = reinterpret_cast<uchar *>(file.data());
    out[0] = 'B';
    out[1] = 'M';
    PutU32(out + 2, quint32(fileBytes));
    PutU32(out + 10, quint32(headerBytes));
    uchar *info = out + kFileHeaderSize;
    PutU32(info + 0, kInfoHeaderSize);
    PutU32(info + 4, quint32(width));
    PutU32(info + 8, quint32(height)); // positive: rows stored bottom-up
    PutU16(info + 12, 1);
    PutU16(info + 14, quint16(layout.bitsPerPixel));
    PutU32(info + 16, 0); // BI_RGB
    PutU32(info + 20, quint32(dataBytes));
    PutU32(info + 24, kPixelsPerMetre);
    PutU32(info + 28, kPixelsPerMetre);
    // The number of colour table entries; 0 for 24 and 32 bits.
    PutU32(info + 32, quint32(layout.colourTable.size()));
    PutU32(info + 36, 0);

    uchar *table = info + kInfoHeaderSize;
    for (QRgb colour : layout.colourTable) {
        table[0] = uchar(qBlue(colour));
        table[1] = uchar(qGreen(colour));
        table[2] = uchar(qRed(colour));
        table += 4;
    }

    uchar *rows = out + headerBytes;
    const QImage &pixels = layout.pixels;
    for (qsizetype y = 0; y < height; ++y) {
        // Row 0 of the file is the image's last row.
        const uchar *from = pixels.constScanLine(int(height - 1 - y));
        uchar *to = rows + y * rowBytes;
        if (layout.bitsPerPixel == 24) {
            // RGB888 holds red first; BMP wants blue first.
            for (qsizetype x = 0; x < width; ++x, from += 3, to += 3) {
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
            }
        } else if (layout.bitsPerPixel == 32) {
            // Reads the native 32-bit QRgb and stores it little-endian, so the bytes come out as
            // B, G, R, A on any host.
            for (qsizetype x = 0; x < width; ++x, from += 4, to += 4)
                PutU32(to, qFromUnaligned<quint32>(from));
        } else {
            // Mono and 8-bit rows already have the BMP's bit order and are copied up to their last
            // used byte.
            std::memcpy(to, from, size_t((width * layout.bitsPerPixel + 7) / 8));
        }
    }
    if (layout.bitsPerPixel == 1 && width % 8) {
        // Qt leaves the bits past the last pixel of a Mono row undefined; keep the file stable.
        const uchar keep = uchar(0xff00u >> (width % 8));
        for (qsizetype y = 0; y < height; ++y)
            rows[y * rowBytes + (width - 1) / 8] &= keep;
    }
    return file;
}

void BmpWriter::Write(const QImage &image, const QString &path)
{
    // Encode runs outside the try, so its own QuorvelError passes through unchanged.
    const QByteArray bytes = Encode(image);
    try {
        FileWrite::Replace(path, bytes);
    } catch (const FileWrite::Failure &failure) {
        // A failure at any step other than writing is reported as being unable to create the file.
        const QString text = failure.step == FileWrite::Failure::Step::Write
                                 ? QStringLiteral("Cannot write file \"%1\". %2")
                                 : QStringLiteral("Cannot create file \"%1\". %2");
        throw QuorvelError(text.arg(path, failure.reason));
    }
}
