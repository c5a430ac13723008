#include "imaging/ImageFile.h"

#include "base/QuorvelError.h"
#include "imaging/BmpReader.h"
#include "imaging/ImageSizeCap.h"
#include "imaging/TiffReader.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <cerrno>
#include <cstring>

namespace {

[[noreturn]] void CannotOpen(const QString &path, const QString &reason)
{
    throw QuorvelError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason));
}

[[noreturn]] void CannotRead(const QString &path, const QString &reason)
{
    throw QuorvelError(QStringLiteral("Cannot read image file \"%1\". %2").arg(path, reason));
}

// The file opened for reading, its first bytes telling what it holds.
struct OpenedFile
{
    enum class Kind { Bmp, Tiff, Other };
    std::unique_ptr<QFile> file;
    Kind kind = Kind::Other;
};

OpenedFile OpenImageFile(const QString &path)
{
    if (QFileInfo(path).isDir())
        CannotOpen(path, QString::fromLocal8Bit(std::strerror(EISDIR)));
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        CannotOpen(path, file->errorString());
    if (file->size() == 0)
        CannotRead(path, QStringLiteral("The file is empty"));
    const QByteArray magic = file->peek(4);
    OpenedFile opened{std::move(file), OpenedFile::Kind::Other};
    if (magic.startsWith("BM"))
        opened.kind = OpenedFile::Kind::Bmp;
    else if (magic == QByteArray("II*\0", 4) || magic == QByteArray("MM\0*", 4) ||
             magic == QByteArray("II+\0", 4) || magic == QByteArray("MM\0+", 4)) // BigTIFF
        opened.kind = OpenedFile::Kind::Tiff;
    return opened;
}

QImage LoadThroughQt(QIODevice &device, const QString &path)
{
    // Qt refuses images above 128 MB by default; an A4 sheet scanned at 600 dpi in colour is
    // already 139 MB once Qt widens it to 32 bits. Qt's own limit follows the program's cap.
    static const bool limitSet = [] {
        QImageReader::setAllocationLimit(kImageAllocationLimitMB);
        return true;
    }();
    Q_UNUSED(limitSet);
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false); // the page as scanned; the operator turns it in the strip
    // The header's size, read before any pixel: a compressed file may claim any size.
    const QSize claimed = reader.size();
    if (claimed.isValid() && !WithinImageSizeCap(claimed.width(), claimed.height()))
        CannotRead(path, OverImageSizeCapReason(claimed.width(), claimed.height()));
    QImage image = reader.read();
    if (image.isNull())
        CannotRead(path, reader.errorString());
    // Qt widens 24-bit colour (JPEG, PPM, PNG without alpha) to 32 bits; keep the file's 24.
    if (image.format() == QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_RGB888);
    return image;
}

// Whether a PNG file ends where its chunks say: libpng reports a file cut short by printing
// "libpng error: Read Error" on stderr before Qt's reader fails, so a cut file is told here, by
// its chunk lengths, and never reaches it. True for anything that is not a PNG.
bool PngWhole(const QByteArray &bytes)
{
    static const QByteArray kSignature("\x89PNG\r\n\x1a\n", 8);
    if (!bytes.startsWith(kSignature))
        return true;
    qsizetype at = kSignature.size();
    while (at + 8 <= bytes.size()) {
        const auto byte = [&bytes](qsizetype i) { return quint32(quint8(bytes[i])); };
        const quint32 length = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        const QByteArray type = bytes.mid(at + 4, 4);
        at += 8 + qsizetype(length) + 4; // length, type, data, CRC
        if (at > bytes.size())
            return false;
        if (type == "IEND")
            return true;
    }
    return false;
}

} // namespace

QImage LoadImageFile(const QString &path, int pageIndex)
{
    OpenedFile opened = OpenImageFile(path);
    if (opened.kind == OpenedFile::Kind::Tiff) {
        opened.file.reset();
        return TiffReader(path).readPage(pageIndex);
    }
    if (pageIndex != 0)
        throw QuorvelError(QStringLiteral("Cannot read page %1 of \"%2\". The file holds 1 page(s)")
                               .arg(pageIndex)
                               .arg(path));

    QFile &file = *opened.file;
    const qint64 size = file.size();
    // Mapped rather than read: the page's bytes are not held twice while it is decoded.
    const uchar *mapped = file.map(0, size);
    QByteArray bytes = mapped ? QByteArray::fromRawData(reinterpret_cast<const char *>(mapped),
                                                        qsizetype(size))
                              : file.readAll();
    if (bytes.size() != size)
        CannotRead(path, file.errorString());
    if (opened.kind == OpenedFile::Kind::Bmp) {
        QImage image = BmpReader::Read(bytes, path);
        if (!image.isNull())
            return image;
    }
    if (!PngWhole(bytes))
        CannotRead(path, QStringLiteral("The PNG file is cut short"));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return LoadThroughQt(buffer, path);
}

int ImageFilePageCount(const QString &path)
{
    OpenedFile opened = OpenImageFile(path);
    if (opened.kind != OpenedFile::Kind::Tiff)
        return 1;
    opened.file.reset();
    return TiffReader(path).pageCount();
}

bool IsImageFileName(const QString &name)
{
    static const QStringList kEndings = {
        QStringLiteral(".bmp"), QStringLiteral(".png"), QStringLiteral(".jpg"),
        QStringLiteral(".jpeg"), QStringLiteral(".tif"), QStringLiteral(".tiff"),
        QStringLiteral(".pbm"), QStringLiteral(".pgm"), QStringLiteral(".ppm"),
        QStringLiteral(".pnm")};
    for (const QString &ending : kEndings) {
        if (name.endsWith(ending, Qt::CaseInsensitive))
            return true;
    }
    return false;
}
