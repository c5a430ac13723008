// Decodes one image file as the ticket reader does (time limit 500 ms, scan gap 2) and prints
// one line per decoded symbol. The expected-abort test runs it on the kept fuzz findings, so
// that a page which makes libdmtx abort takes only this child process down.
//   dmtx_decode_file <image file>

#include "dmtx/DataMatrixBarcode.h"
#include "dmtx/DmtxLibrary.h"

#include <QImage>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <image file>\n", argv[0]);
        return 2;
    }
    const QImage page(QString::fromLocal8Bit(argv[1]));
    if (page.isNull()) {
        std::fprintf(stderr, "%s: can't read the image\n", argv[1]);
        return 2;
    }
    LoadDmtxLibrary();
    TDecodeOptions options;
    InitDecodeOptions(options);
    options.timeLimitMs = 500;
    options.scanGap = 2;
    QStringList lines;
    DecodeDataMatrix(page, lines, options);
    for (const QString &line : lines)
        std::printf("%s\n", line.toUtf8().constData());
    UnloadDmtxLibrary();
    return 0;
}
