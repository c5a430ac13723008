#include "reading/DecodeRunner.h"

#include "dmtx/DataMatrixBarcode.h"

#include <QImage>

DecodeRunner::~DecodeRunner() = default;

void DecodeRunner::run(const std::function<void()> &job)
{
    job();
}

void DecodeRunner::decode(const QImage &image, const TDecodeOptions &options, QStringList &lines,
                          bool &cutAtZeroByte)
{
    run([&image, &lines, &options, &cutAtZeroByte] { DecodeDataMatrix(image, lines, options, cutAtZeroByte); });
}
