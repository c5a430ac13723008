#pragma once

#include <QString>

#include <memory>

struct tiff;

// The one owner of a libtiff handle. libtiff reports problems through callbacks; this handle
// keeps the first error of its own file (instead of letting libtiff print it on stderr) so that
// the caller can name it in its message, and drops warnings, which scanned files are full of
// (unknown private tags, for one).
class TiffHandle
{
public:
    // mode as TIFFOpen takes it ("r", "w"). Throws QuorvelError "<failure> \"<path>\". <reason>"
    // with failure "Cannot open file" for reading and "Cannot create file" for writing.
    TiffHandle(const QString &path, const char *mode);
    ~TiffHandle();
    TiffHandle(const TiffHandle &) = delete;
    TiffHandle &operator=(const TiffHandle &) = delete;

    tiff *get() const { return handle_.get(); }
    const QString &path() const { return path_; }

    // The first error libtiff reported since the last call, or fallback when there was none.
    QString takeError(const QString &fallback);

    // Closes the file now, writing what libtiff still holds; throws QuorvelError when that fails.
    void close();

private:
    struct Closer
    {
        void operator()(tiff *handle) const;
    };
    struct Errors;

    QString path_;
    std::unique_ptr<Errors> errors_; // before handle_: the handle reports into it until closed
    std::unique_ptr<tiff, Closer> handle_;
};
