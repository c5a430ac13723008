#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Writes a QImage as a Windows BMP: a 14-byte file header, a 40-byte information header,
// uncompressed (BI_RGB) rows padded to 4 bytes and stored bottom-up, 300 dpi. The pixel depth
// follows the image, so an image loaded by LoadImageFile is written back with the depth it had:
//   1 bit per pixel (Mono)                    1-bit, two-entry colour table
//   Indexed8, Grayscale8                      8-bit, colour table (256 greys for Grayscale8)
//   32 bits per pixel (RGB32, ARGB32, ...)    32-bit, no colour table, alpha in the fourth byte
//   anything else (RGB888 above all)          24-bit, no colour table
// A 740 x 480 RGB888 page thus gives rows of 2220 bytes and a file of 1,065,654 bytes.
class BmpWriter
{
public:
    // 300 dots per inch, in the pixels per metre that the header holds.
    static constexpr int kPixelsPerMetre = 11811;
    static constexpr int kFileHeaderSize = 14;
    static constexpr int kInfoHeaderSize = 40;

    // The whole file in memory. Throws QuorvelError for a null image.
    static QByteArray Encode(const QImage &image);

    // Writes the file, replacing an existing one. Throws QuorvelError
    // "Cannot create file \"<path>\". <system reason>" when the file can't be created, and
    // "Cannot write file \"<path>\". <system reason>" when writing it fails.
    static void Write(const QImage &image, const QString &path);
};
