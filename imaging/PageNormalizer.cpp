#include "imaging/PageNormalizer.h"

#include "base/QuorvelError.h"
#include "imaging/BmpWriter.h"
#include "imaging/Rotation.h"

QImage PageNormalizer::normalize(const QImage &page)
{
    if (page.isNull())
        throw QuorvelError(QStringLiteral("Cannot normalise an empty page"));
    // A half turn followed by a quarter turn counter-clockwise, done as the single quarter turn
    // clockwise that it amounts to: exact turns compose without loss.
    const QImage upright = page.width() < kTurnBelowWidth ? RotateCcw(page, -90) : page;
    const QSize pageSize(kPageWidth, kPageHeight);
    if (!resampler_ || resampler_->sourceSize() != upright.size())
        resampler_.emplace(upright.size(), pageSize);
    return resampler_->resample(upright);
}

void PageNormalizer::writePageImage(const QImage &page, const QString &path)
{
    BmpWriter::Write(normalize(page), path);
}

QImage NormalizePage(const QImage &page)
{
    return PageNormalizer().normalize(page);
}

void WritePageImage(const QImage &page, const QString &path)
{
    PageNormalizer().writePageImage(page, path);
}
