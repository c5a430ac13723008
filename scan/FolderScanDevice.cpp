#include "scan/FolderScanDevice.h"

#include "base/QuorvelError.h"
#include "imaging/ImageFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

namespace
{
// A file changed this recently may still be being written by a scanner's own software.
constexpr qint64 kSettleMs = 1000;

// A line of text that the options dialog shows but the operator can't change.
ScanOption ReadOnlyText(const QString &name, const QString &title, const QString &value)
{
    ScanOption option;
    option.name = name;
    option.title = title;
    option.type = ScanOption::Type::String;
    option.value = value;
    option.settable = false;
    return option;
}

// The image files that the loader reads, by their endings (any case).
bool IsSheetFileName(const QString &name)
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
} // namespace

FolderScanDevice::FolderScanDevice(QString folder) : m_folder(std::move(folder)) {}

QStringList FolderScanDevice::candidates(bool settledOnly) const
{
    const QDateTime settled = QDateTime::currentDateTime().addMSecs(-kSettleMs);
    QStringList names;
    const QFileInfoList entries =
        QDir(m_folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        if (m_done.contains(entry.fileName()))
            continue;
        if (settledOnly && entry.lastModified() > settled)
            continue;
        // Only image files are sheets: a scanner's software may leave lists and logs beside them.
        if (!IsSheetFileName(entry.fileName()))
            continue;
        names.append(entry.fileName());
    }
    // Byte order of the names, as the file system stores them.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return QFile::encodeName(a) < QFile::encodeName(b);
    });
    return names;
}

QStringList FolderScanDevice::waitingFiles() const
{
    QStringList waiting = candidates(false);
    if (!m_current.isEmpty() && m_nextPage < m_pageCount)
        waiting.prepend(QStringLiteral("%1 (pages %2 to %3)")
                            .arg(m_current)
                            .arg(m_nextPage + 1)
                            .arg(m_pageCount));
    return waiting;
}

ScanStatus FolderScanDevice::open()
{
    if (!QFileInfo(m_folder).isDir())
        return ScanStatus::NoDevice;
    m_open = true;
    return ScanStatus::Good;
}

void FolderScanDevice::close()
{
    m_open = false;
    m_done.clear();
    m_current.clear();
    m_nextPage = m_pageCount = 0;
    m_frame.clear();
    m_started = false;
}

ScanOptionSnapshot FolderScanDevice::options()
{
    ScanOptionSnapshot snapshot;
    ScanOption source;
    source.name = QStringLiteral("source");
    source.title = QStringLiteral("Source");
    source.type = ScanOption::Type::String;
    source.constraint = ScanOption::Constraint::StringList;
    source.strings = {QString::fromLatin1(kFeederSource)};
    source.value = source.strings.front();
    source.settable = false;
    snapshot.options.append(source);

    snapshot.options.append(ReadOnlyText(QStringLiteral("folder"), QStringLiteral("Folder"), m_folder));
    snapshot.options.append(ReadOnlyText(QStringLiteral("waiting"), QStringLiteral("Files waiting"),
                                         waitingFiles().join(QLatin1Char('\n'))));

    ScanOption resolution;
    resolution.name = QStringLiteral("resolution");
    resolution.title = QStringLiteral("Resolution");
    resolution.unit = QStringLiteral("dpi");
    resolution.type = ScanOption::Type::Fixed;
    resolution.settable = false;
    if (m_started && m_dpi > 0)
        resolution.value = m_dpi;
    resolution.active = m_started;
    snapshot.options.append(resolution);
    return snapshot;
}

ScanStatus FolderScanDevice::setOption(const QString &, const QVariant &)
{
    return ScanStatus::Unsupported; // the files are as they are
}

ScanStatus FolderScanDevice::start()
{
    m_cancelled = false;
    m_started = false;
    if (!m_open)
        return ScanStatus::NoDevice;
    for (;;) {
        QString path;
        int page = 0;
        if (!m_current.isEmpty() && m_nextPage < m_pageCount) {
            path = QDir(m_folder).filePath(m_current);
            page = m_nextPage;
        } else {
            m_current.clear();
            const QStringList waiting = candidates(true);
            if (waiting.isEmpty())
                return ScanStatus::FeederEmpty;
            m_current = waiting.front();
            m_done.insert(m_current);
            path = QDir(m_folder).filePath(m_current);
            try {
                m_pageCount = ImageFilePageCount(path);
            } catch (const QuorvelError &error) {
                m_notices.append(QStringLiteral("Skipped: %1").arg(error.message()));
                m_current.clear();
                continue;
            }
        }
        try {
            const QImage image = LoadImageFile(path, page);
            m_nextPage = page + 1;
            setFrame(image);
            m_started = true;
            return ScanStatus::Good;
        } catch (const QuorvelError &error) {
            m_notices.append(QStringLiteral("Skipped: %1").arg(error.message()));
            m_current.clear(); // the rest of a damaged file is skipped with it
        }
    }
}

void FolderScanDevice::setFrame(const QImage &page)
{
    const int dotsPerMeter = page.dotsPerMeterX();
    m_dpi = dotsPerMeter > 0 ? qRound(dotsPerMeter * 0.0254) : 0;
    QImage frame;
    if (page.format() == QImage::Format_Grayscale16) {
        frame = page;
        m_parameters.format = ScanFrameParameters::Format::Gray;
        m_parameters.depth = 16;
    } else if (page.isGrayscale()) {
        frame = page.convertToFormat(QImage::Format_Grayscale8);
        m_parameters.format = ScanFrameParameters::Format::Gray;
        m_parameters.depth = 8;
    } else {
        frame = page.convertToFormat(QImage::Format_RGB888);
        m_parameters.format = ScanFrameParameters::Format::Rgb;
        m_parameters.depth = 8;
    }
    m_parameters.lastFrame = true;
    m_parameters.pixelsPerLine = frame.width();
    m_parameters.lines = frame.height();
    m_parameters.bytesPerLine = int(frame.bytesPerLine());
    m_frame =
        QByteArray(reinterpret_cast<const char *>(frame.constBits()), int(frame.sizeInBytes()));
    m_readPosition = 0;
}

ScanStatus FolderScanDevice::parameters(ScanFrameParameters &parameters)
{
    if (!m_started)
        return ScanStatus::Invalid;
    parameters = m_parameters;
    return ScanStatus::Good;
}

ScanStatus FolderScanDevice::read(unsigned char *buffer, int maxLength, int &length)
{
    length = 0;
    if (m_cancelled)
        return ScanStatus::Cancelled;
    if (!m_started)
        return ScanStatus::Invalid;
    if (m_readPosition >= m_frame.size())
        return ScanStatus::EndOfFile;
    length = int(std::min<qint64>(maxLength, m_frame.size() - m_readPosition));
    std::memcpy(buffer, m_frame.constData() + m_readPosition, size_t(length));
    m_readPosition += length;
    return ScanStatus::Good;
}

void FolderScanDevice::cancel()
{
    m_cancelled = true;
}

QStringList FolderScanDevice::takeNotices()
{
    QStringList notices;
    notices.swap(m_notices);
    return notices;
}
