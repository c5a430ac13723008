/*
 * Opens a TIFF file through libtiff with options that send errors into a per-handle Errors record
 * and drop warnings, and closes it either through the handle's deleter or through close().
 * KeepFirstError keeps only the first message until takeError reads and clears it, so that later
 * messages from the same failure don't replace its cause. close() flushes a file being written
 * before closing it, so that a failed write is thrown rather than left only in the handler.
 */
#include "imaging/TiffHandle.h"

#include "base/QuorvelError.h"

#include <QFile>

#include <tiffio.h>

#include <cerrno>
#include <fcntl.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>

struct TiffHandle::Errors
{
    // Empty means no error since the last takeError; KeepFirstError writes here only while it is
    // empty.
    QString first;
};

namespace {

int KeepFirstError(TIFF *, void *userData, const char *module, const char *format, va_list args)
{
    auto *first = static_cast<QString *>(userData);
    if (first->isEmpty()) {
        // A longer message is cut to 511 characters by vsnprintf.
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        *first = module && *module ? QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(module),
                                                                  QString::fromLocal8Bit(text))
                                   : QString::fromLocal8Bit(text);
    }
    return 1; // handled: libtiff prints nothing
}

int DropWarning(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

// libtiff's own allocations for one strip or table stay below this: a lying header can't make
// it reserve gigabytes.
constexpr tmsize_t kLargestTiffAllocation = 512 * 1024 * 1024;

} // namespace

void TiffHandle::Closer::operator()(tiff *handle) const
{
    TIFFClose(handle);
}

TiffHandle::TiffHandle(const QString &path, const char *mode)
    : path_(path), errors_(std::make_unique<Errors>())
{
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions *)> options(TIFFOpenOptionsAlloc(),
                                                                          TIFFOpenOptionsFree);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), KeepFirstError, &errors_->first);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), DropWarning, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kLargestTiffAllocation);
    // Cleared first so that a value left by earlier code is not taken for this open's failure.
    errno = 0;
    handle_.reset(TIFFOpenExt(QFile::encodeName(path).constData(), mode, options.get()));
    if (!handle_) {
        // The mode's first letter decides both the wording of the message and whether the system's
        // reason is preferred.
        const bool writing = mode[0] == 'w';
        // The system's reason when the file itself failed, libtiff's when the content did.
        const QString reason = errno != 0 && (writing || !QFile::exists(path) || errno == EACCES)
                                   ? QString::fromLocal8Bit(std::strerror(errno))
                                   : takeError(QStringLiteral("Not a TIFF file"));
        throw QuorvelError(QStringLiteral("%1 \"%2\". %3")
                               .arg(writing ? QStringLiteral("Cannot create file")
                                            : QStringLiteral("Cannot open file"),
                                    path, reason));
    }
}

TiffHandle::~TiffHandle() = default;

QString TiffHandle::takeError(const QString &fallback)
{
    QString error = errors_->first.isEmpty() ? fallback : errors_->first;
    errors_->first.clear();
    return error;
}

void TiffHandle::close()
{
    if (!handle_)
        return;
    // Released before closing so that the Closer can't close the handle a second time, even when
    // this method throws.
    TIFF *handle = handle_.release();
    // TIFFClose flushes a file being written but reports a failure only through the handler.
    const bool flushed = TIFFGetMode(handle) == O_RDONLY || TIFFFlush(handle) == 1;
    TIFFClose(handle);
    if (!flushed)
        throw QuorvelError(QStringLiteral("Cannot write file \"%1\". %2")
                               .arg(path_, takeError(QStringLiteral("libtiff could not flush it"))));
}
