#include "reading/DecodeRunner.h"

#include "dmtx/DataMatrixBarcode.h"

#include <QImage>

DecodeRunner::~DecodeRunner() = default;

void DecodeRunner::run(const std::function<void()> &job)
{
    job();
}

void DecodeRunner::decode(const QImage &image, const TDecodeOptions &options, QStringList &lines)
{
    run([&image, &lines, &options] { DecodeDataMatrix(image, lines, options); });
}
