// The strip's TIFF round trip: pages of any size, depth and pixels written by TiffWriter come
// back from TiffReader with the same pixels.
#include "base/QuorvelError.h"
#include "imaging/TiffReader.h"
#include "imaging/TiffWriter.h"

#include <QImage>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The third header byte picks the format modulo five, e.g. byte 7 gives 7 % 5 = 2,
    // Format_Mono.
    static const QImage::Format formats[] = {QImage::Format_RGB888, QImage::Format_Grayscale8,
                                             QImage::Format_Mono, QImage::Format_Indexed8,
                                             QImage::Format_RGB32};
    // Static, so the whole process shares one folder and each input overwrites the same
    // zel_tmp.tif.
    static QTemporaryDir dir;
    std::vector<QImage> pages;
    size_t at = 0;
    // Each page takes a three-byte header (width, height, format), so at most three pages are
    // made; fewer than three bytes left ends the list. Width and height are 1 + byte % 64, 1 to
    // 64; e.g. byte 200 gives 1 + 8 = 9.
    while (at + 3 <= size && pages.size() < 3) {
        const int width = 1 + data[at] % 64;
        const int height = 1 + data[at + 1] % 64;
        QImage page(width, height, formats[data[at + 2] % std::size(formats)]);
        at += 3;
        // Mono and Indexed8 pixels are indices, so each needs a table; the Indexed8 one has 256
        // entries, so any byte is a valid index.
        if (page.format() == QImage::Format_Mono)
            page.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        if (page.format() == QImage::Format_Indexed8) {
            QList<QRgb> table;
            for (int i = 0; i < 256; ++i)
                table.append(qRgb(i, 255 - i, (i * 7) & 255));
            page.setColorTable(table);
        }
        // Fills every byte of each line, padding included; once the input runs out the pattern x *
        // 31 + y, cut to a byte, fills the rest.
        for (int y = 0; y < height; ++y) {
            uchar *row = page.scanLine(y);
            const qsizetype rowBytes = page.bytesPerLine();
            for (qsizetype x = 0; x < rowBytes; ++x)
                row[x] = at < size ? data[at++] : uchar(x * 31 + y);
        }
        if (page.format() == QImage::Format_RGB32)
            page = page.convertToFormat(QImage::Format_RGB32); // alpha bytes as Qt keeps them
        pages.push_back(page);
    }
    // Input too short for one header: nothing to write.
    if (pages.empty())
        return 0;
    const QString path = dir.filePath(QStringLiteral("zel_tmp.tif"));
    {
        // The writer lives in its own block, so it is gone before TiffReader opens the file.
        TiffWriter writer(path);
        for (const QImage &page : pages)
            writer.writePage(page);
        writer.close();
    }
    TiffReader reader(path);
    // Pages must match in count, size and pixels. Comparing through RGB32 lets the reader return
    // another format. Any mismatch aborts, which the fuzzer reports as a crash.
    if (reader.pageCount() != int(pages.size()))
        std::abort();
    for (size_t i = 0; i < pages.size(); ++i) {
        const QImage back = reader.readPage(int(i));
        if (back.size() != pages[i].size() ||
            back.convertToFormat(QImage::Format_RGB32) != pages[i].convertToFormat(QImage::Format_RGB32))
            std::abort();
    }
    return 0;
}
