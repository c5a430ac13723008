#include "reading/ArrivalPage.h"

#include "imaging/PageNormalizer.h"

#include <QCryptographicHash>

QByteArray ArrivalPage::PixelsHash(const QImage &image)
{
    if (image.isNull())
        return {};
    // The decoder is sent 24-bit colour (reading/DecodeProtocol.h): pages that convert to the
    // same such pixels decode the same, whatever their format.
    const QImage pixels = image.format() == QImage::Format_RGB888
                              ? image
                              : image.convertToFormat(QImage::Format_RGB888);
    // BLAKE2b-256: as strong as SHA-256 and, in Qt's own code, four to five times as fast (3 ms
    // against 12 for a 1000 x 650 sheet); the pass and the scan thread each hash every page.
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    const qint32 size[2] = {pixels.width(), pixels.height()};
    hash.addData(QByteArrayView(reinterpret_cast<const char *>(size), sizeof size));
    const qsizetype rowBytes = qsizetype(pixels.width()) * 3;
    for (int y = 0; y < pixels.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(pixels.constScanLine(y)), rowBytes));
    return hash.result();
}

ArrivalPage ArrivalPage::Prepare(const QImage &scanned)
{
    ArrivalPage page;
    try {
        page.pageImage = NormalizePage(scanned);
    } catch (const std::exception &) {
        // The pass meets the same fault at this page and says so there.
        return {};
    }
    page.pageImageHash = PixelsHash(page.pageImage);
    page.scannedHash = PixelsHash(scanned);
    return page;
}
