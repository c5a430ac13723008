/*
 * Decodes a whole BMP file held in memory into a QImage that keeps the file's pixel depth. The
 * header fields are read at fixed little-endian offsets and checked against the data's size before
 * any field beyond them is read. The pixel image is allocated only after those checks. Rows are
 * then copied or converted one at a time. Forms the code does not handle come back as a null image
 * rather than an error.
 */
#include "imaging/BmpReader.h"

#include "base/QuorvelError.h"
#include "imaging/ImageSizeCap.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Compression codes of the information header; only these three reach the pixel loop.
constexpr quint32 kBiRgb = 0;
constexpr quint32 kBiBitfields = 3;
constexpr quint32 kBiAlphaBitfields = 6;
constexpr qsizetype kFileHeaderSize = 14;
constexpr quint32 kInfoHeaderSize = 40;

[[noreturn]] void Fail(const QString &path, const QString &reason)
{
    throw QuorvelError(QStringLiteral("Cannot read image file \"%1\". %2").arg(path, reason));
}

// One channel of a BI_BITFIELDS pixel, scaled to 0..255.
struct Channel
{
    quint32 mask = 0;
    int shift = 0;
    quint32 maximum = 0;

    // Derives the shift and the channel's largest value from the mask; a zero mask leaves both
    // zero, so the channel always reads 0.
    explicit Channel(quint32 m) : mask(m)
    {
        if (mask) {
            shift = std::countr_zero(mask);
            maximum = mask >> shift;
        }
    }
    // Scales the masked bits to 0..255, widening to 64 bits so the product cannot overflow; mask
    // 0x00000f00 gives shift 8 and maximum 15, so a value of 8 becomes 8 * 255 / 15 = 136.
    int of(quint32 pixel) const
    {
        return maximum ? int(quint64((pixel & mask) >> shift) * 255 / maximum) : 0;
    }
};

} // namespace

QImage BmpReader::Read(QByteArrayView data, const QString &path)
{
    const auto *bytes = reinterpret_cast<const uchar *>(data.data());
    const qsizetype size = data.size();
    auto u16 = [bytes](qsizetype at) { return qFromLittleEndian<quint16>(bytes + at); };
    auto u32 = [bytes](qsizetype at) { return qFromLittleEndian<quint32>(bytes + at); };

    // Eighteen bytes are needed to reach the header size at offset 14.
    if (size < kFileHeaderSize + 4 || bytes[0] != 'B' || bytes[1] != 'M')
        Fail(path, QStringLiteral("The bitmap header is truncated"));
    const quint32 dataOffset = u32(10);
    const quint32 headerSize = u32(14);
    // An OS/2 1.x header is left to Qt's reader.
    if (headerSize == 12)
        return {}; // OS/2 1.x header
    // A header that fits in the file makes every fixed field read below, up to offset 50, lie
    // inside the data.
    if (headerSize < kInfoHeaderSize || kFileHeaderSize + qsizetype(headerSize) > size)
        Fail(path, QStringLiteral("The bitmap header is damaged"));

    const qint32 width = qint32(u32(18));
    const qint32 signedHeight = qint32(u32(22));
    const quint16 bitCount = u16(28);
    const quint32 compression = u32(30);
    const qint32 pixelsPerMetreX = qint32(u32(38));
    const qint32 pixelsPerMetreY = qint32(u32(42));
    const quint32 coloursUsed = u32(46);
    // The most negative height is refused because negating it would overflow.
    if (width <= 0 || signedHeight == 0 || signedHeight == std::numeric_limits<qint32>::min())
        Fail(path, QStringLiteral("The bitmap header gives an invalid size"));
    const bool topDown = signedHeight < 0;
    const qint32 height = topDown ? -signedHeight : signedHeight;
    if (!WithinImageSizeCap(width, height))
        Fail(path, OverImageSizeCapReason(width, height));

    const bool bitfields = compression == kBiBitfields || compression == kBiAlphaBitfields;
    const bool known = bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 24 ||
                       bitCount == 32;
    // Any other depth or compression, such as run-length or 16 bits, is left to Qt's reader.
    if (!known || !(compression == kBiRgb || (bitfields && bitCount == 32)))
        return {};

    // Masks live in the longer headers, or right after a 40-byte one.
    quint32 red = 0x00ff0000, green = 0x0000ff00, blue = 0x000000ff, alpha = 0;
    qsizetype tableOffset = kFileHeaderSize + headerSize;
    if (bitfields) {
        // Headers of 56 bytes or more carry an alpha mask. The masks sit at offset 54 both for a
        // 40-byte header followed by masks and for the longer headers.
        const bool withAlpha = compression == kBiAlphaBitfields || headerSize >= 56;
        const qsizetype masksAt = kFileHeaderSize + kInfoHeaderSize;
        const qsizetype masksEnd = masksAt + (withAlpha ? 16 : 12);
        if (masksEnd > size)
            Fail(path, QStringLiteral("The bitmap header is damaged"));
        red = u32(masksAt);
        green = u32(masksAt + 4);
        blue = u32(masksAt + 8);
        alpha = withAlpha ? u32(masksAt + 12) : 0;
        // After a 40-byte header, the colour table starts past the masks.
        tableOffset = std::max(tableOffset, masksEnd);
    }

    QList<QRgb> table;
    if (bitCount <= 8) {
        const quint32 full = 1u << bitCount;
        // A count of zero means the full table; a larger count is cut to it, so 8 bits with 300
        // colours gives 256 entries.
        const quint32 entries = coloursUsed == 0 ? full : std::min(coloursUsed, full);
        if (tableOffset + qsizetype(entries) * 4 > size)
            Fail(path, QStringLiteral("The bitmap colour table is truncated"));
        for (quint32 i = 0; i < entries; ++i) {
            const uchar *entry = bytes + tableOffset + 4 * i;
            table.append(qRgb(entry[2], entry[1], entry[0]));
        }
    }

    // Rows are padded to 4 bytes. For example, 10 pixels at 1 bit take (10 + 31) / 32 * 4 = 4
    // bytes.
    const qsizetype rowBytes = ((qsizetype(width) * bitCount + 31) / 32) * 4;
    // Dividing rather than multiplying keeps the check free of overflow.
    if (qsizetype(dataOffset) > size || (size - dataOffset) / rowBytes < height)
        Fail(path, QStringLiteral("The bitmap data is truncated"));

    QImage::Format format = QImage::Format_RGB888;
    if (bitCount == 1)
        format = QImage::Format_Mono;
    else if (bitCount <= 8)
        format = QImage::Format_Indexed8;
    else if (bitCount == 32)
        format = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    QImage image(width, height, format);
    // A null QImage means the allocation failed.
    if (image.isNull())
        Fail(path, QStringLiteral("The bitmap of %1 x %2 pixels is too large").arg(width).arg(height));

    const Channel r(red), g(green), b(blue), a(alpha);
    // With the standard masks, a 32-bit pixel already has QRgb's layout and is copied without
    // scaling.
    const bool plainMasks = red == 0x00ff0000 && green == 0x0000ff00 && blue == 0x000000ff &&
                            (alpha == 0 || alpha == 0xff000000);
    int highestIndex = 0;
    for (qint32 y = 0; y < height; ++y) {
        // Bottom-up files store the last image row first.
        const uchar *from = bytes + dataOffset + rowBytes * (topDown ? y : height - 1 - y);
        uchar *to = image.scanLine(y);
        switch (bitCount) {
        case 1:
            // BMP and Format_Mono both put the leftmost pixel in the high bit, so the row is
            // copied as is. The scan stops at the first set bit, since only index 1 matters.
            std::memcpy(to, from, size_t((width + 7) / 8));
            for (qint32 x = 0; x < width && highestIndex == 0; ++x)
                highestIndex = (from[x >> 3] >> (7 - (x & 7))) & 1;
            break;
        case 4:
            for (qint32 x = 0; x < width; ++x) {
                // The high nibble holds the left pixel.
                to[x] = (x & 1) ? from[x >> 1] & 0x0f : from[x >> 1] >> 4;
                highestIndex = std::max<int>(highestIndex, to[x]);
            }
            break;
        case 8:
            std::memcpy(to, from, size_t(width));
            highestIndex = std::max<int>(highestIndex, *std::max_element(to, to + width));
            break;
        case 24:
            for (qint32 x = 0; x < width; ++x, from += 3, to += 3) {
                // BMP stores blue, green, red; RGB888 wants red first.
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
            }
            break;
        default: {
            auto *line = reinterpret_cast<QRgb *>(to);
            for (qint32 x = 0; x < width; ++x, from += 4) {
                const quint32 pixel = qFromLittleEndian<quint32>(from);
                if (plainMasks)
                    line[x] = (alpha ? pixel : (pixel | 0xff000000u));
                else
                    line[x] = qRgba(r.of(pixel), g.of(pixel), b.of(pixel), alpha ? a.of(pixel) : 255);
            }
            break;
        }
        }
    }

    if (bitCount <= 8) {
        // A damaged table may be shorter than the indices that the rows use; Qt needs an entry
        // for every index, so the missing ones are black.
        while (table.size() <= highestIndex || (bitCount == 1 && table.size() < 2))
            table.append(qRgb(0, 0, 0));
        image.setColorTable(table);
    }
    // A zero or negative resolution in the file leaves Qt's default.
    if (pixelsPerMetreX > 0)
        image.setDotsPerMeterX(pixelsPerMetreX);
    if (pixelsPerMetreY > 0)
        image.setDotsPerMeterY(pixelsPerMetreY);
    return image;
}
