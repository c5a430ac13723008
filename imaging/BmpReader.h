#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QString>

// Reads the common forms of Windows BMP while keeping their pixel depth, which Qt's own reader
// does not (it turns 24-bit files into RGB32): a filed ticket image is written back with the
// depth it was loaded with.
//   1 bit -> Mono, 4 and 8 bits -> Indexed8 (with the file's colour table),
//   24 bits -> RGB888, 32 bits -> RGB32, or ARGB32 when the file has an alpha mask.
// Handles information headers of 40 bytes and the longer V2 to V5 forms, bottom-up and top-down
// rows, BI_RGB, and BI_BITFIELDS for 32 bits.
class BmpReader
{
public:
    // The image in data, a whole BMP file. Returns a null image for the forms it leaves to Qt's
    // reader (OS/2 headers, run-length compression, 16 bits, embedded JPEG or PNG). Throws
    // QuorvelError naming path for a damaged or truncated file; the sizes in the header are
    // checked against the file's size before anything is allocated.
    static QImage Read(QByteArrayView data, const QString &path);
};
