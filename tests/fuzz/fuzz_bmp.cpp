// The BMP reader on any bytes: an image, a null image (a form left to Qt) or the program's error.
#include "base/QuorvelError.h"
#include "imaging/BmpReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        (void)BmpReader::Read(QByteArrayView(data, qsizetype(size)), QStringLiteral("fuzz.bmp"));
    } catch (const QuorvelError &) {
    }
    return 0;
}
