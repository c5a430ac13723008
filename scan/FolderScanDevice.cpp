/*
 * Serves the image files of one folder as if they were sheets from a feeder. Each start takes the
 * next settled image file in byte order of its name, or the next page of a multi-page file, and
 * turns it into a frame that read hands out in chunks. Files already delivered are remembered
 * until close, and a file that fails at its first page is skipped until its size or time changes.
 * Failures never stop a scan: each becomes a notice that takeNotices hands over, and start moves
 * on to the next file.
 */
#include "scan/FolderScanDevice.h"

#include "base/FileDescriptor.h"
#include "base/FileWrite.h"
#include "base/FolderEntries.h"
#include "base/QuorvelError.h"
#include "imaging/ImageFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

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

} // namespace

FolderScanDevice::FolderScanDevice(QString folder) : m_folder(std::move(folder)) {}

// Valid UTF-8 is shown as it is. Any other name keeps its ASCII bytes and writes each other byte
// as \x and two upper-case hex digits, e.g. the bytes 41 E9 show as "A\xE9".
QString FolderScanDevice::DisplayName(const QByteArray &name)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(name);
    if (!utf8.hasError())
        return text;
    QString shown;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            shown += QLatin1Char(c);
        else
            shown += QStringLiteral("\\x") + QString::number(byte, 16).toUpper();
    }
    return shown;
}

// Gathers the image files not yet delivered and not skipped unchanged, sorted by name bytes. With
// settledOnly, files modified within kSettleMs of now are left out too.
std::vector<FolderScanDevice::Candidate> FolderScanDevice::candidates(bool settledOnly) const
{
    // The cutoff is in nanoseconds to match the stamps: at now = 5,000 ms it is 4,000,000,000 ns,
    // so a file modified at 4,500,000,000 ns is still too fresh.
    const qint64 settledNs = (QDateTime::currentMSecsSinceEpoch() - kSettleMs) * 1000000;
    std::vector<Candidate> found;
    FolderEntries entries(QFile::encodeName(m_folder));
    while (const std::optional<QByteArray> name = entries.next()) {
        if (m_delivered.contains(*name))
            continue;
        // Only image files are sheets: a scanner's software may leave lists and logs beside them.
        if (!IsImageFileName(QString::fromLatin1(*name)))
            continue;
        // Only regular files (a link to one included): a FIFO would block the scan thread.
        struct stat status {};
        if (::fstatat(entries.fd(), name->constData(), &status, 0) != 0 || !S_ISREG(status.st_mode))
            continue;
        const Stamp stamp{qint64(status.st_size),
                          qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
        const auto skipped = m_skipped.constFind(*name);
        // A skipped file returns only once its size or modification time differs from the stamp it
        // failed with.
        if (skipped != m_skipped.cend() && *skipped == stamp)
            continue;
        if (settledOnly && stamp.modifiedNs > settledNs)
            continue;
        found.push_back({*name, stamp});
    }
    // Byte order of the names, as the file system stores them.
    std::sort(found.begin(), found.end(), [](const Candidate &a, const Candidate &b) { return a.name < b.name; });
    return found;
}

// Unsettled files count here as well, so the list also shows files still being written.
QStringList FolderScanDevice::waitingFiles() const
{
    QStringList waiting;
    for (const Candidate &candidate : candidates(false))
        waiting.append(DisplayName(candidate.name));
    // The rest of the file now being delivered goes first. With m_nextPage 2 of m_pageCount 5 it
    // shows "pages 3 to 5".
    if (!m_current.isEmpty() && m_nextPage < m_pageCount)
        waiting.prepend(QStringLiteral("%1 (pages %2 to %3)")
                            .arg(DisplayName(m_current))
                            .arg(m_nextPage + 1)
                            .arg(m_pageCount));
    return waiting;
}

// The page count is written only when pageCount is given. Errors from the image loaders pass
// through as QuorvelError.
QImage FolderScanDevice::loadPage(const QByteArray &name, int page, int *pageCount) const
{
    const QString shown = m_folder + QLatin1Char('/') + DisplayName(name);
    const QByteArray native = QFile::encodeName(m_folder) + '/' + name;
    // A name that Qt's text can carry is loaded by its path; any other through the descriptor
    // of the file opened by its bytes, which the loaders reach as /proc/self/fd/<n>.
    if (QFile::encodeName(QFile::decodeName(native)) == native) {
        if (pageCount)
            *pageCount = ImageFilePageCount(shown);
        return LoadImageFile(shown, page);
    }
    // O_NONBLOCK keeps the open from hanging on a FIFO put there since the listing, and fstat then
    // refuses anything that is not a regular file.
    const FileDescriptor file(::open(native.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!file.isOpen())
        throw QuorvelError(QStringLiteral("Cannot open file \"%1\". %2").arg(shown, FileWrite::SystemReason(errno)));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        throw QuorvelError(QStringLiteral("Cannot open file \"%1\". It is not a regular file").arg(shown));
    const QString through = QStringLiteral("/proc/self/fd/%1").arg(file.get());
    try {
        if (pageCount)
            *pageCount = ImageFilePageCount(through);
        return LoadImageFile(through, page);
    } catch (const QuorvelError &error) {
        // The loaders' messages name the /proc path; the folder path is put back so the notice
        // names the file the operator knows.
        throw QuorvelError(error.message().replace(through, shown));
    }
}

// Only checks that the folder exists; files are looked at on each start.
ScanStatus FolderScanDevice::open()
{
    if (!QFileInfo(m_folder).isDir())
        return ScanStatus::NoDevice;
    m_open = true;
    return ScanStatus::Good;
}

// Forgets delivered and skipped files, so the next open offers every image still in the folder
// again.
void FolderScanDevice::close()
{
    m_open = false;
    m_delivered.clear();
    m_skipped.clear();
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
    // The resolution is only known once a page has been loaded, and only when the file recorded
    // one.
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

// Loops until a page loads (Good) or nothing settled is waiting (FeederEmpty). A failed file is
// marked skipped or dropped as the current one, so the next pass takes another file.
ScanStatus FolderScanDevice::start()
{
    m_cancelled = false;
    m_started = false;
    if (!m_open)
        return ScanStatus::NoDevice;
    for (;;) {
        QByteArray name;
        int page = 0;
        Stamp stamp;
        if (!m_current.isEmpty() && m_nextPage < m_pageCount) {
            name = m_current;
            page = m_nextPage;
        } else {
            m_current.clear();
            const std::vector<Candidate> waiting = candidates(true);
            if (waiting.empty())
                return ScanStatus::FeederEmpty;
            name = waiting.front().name;
            stamp = waiting.front().stamp;
            // The candidate differs from any stamp it was skipped with, so the stale entry goes; a
            // fresh one is made if it fails again.
            m_skipped.remove(name);
        }
        try {
            // The page count is read with the first page only; later pages of the same file reuse
            // it.
            const QImage image = loadPage(name, page, page == 0 ? &m_pageCount : nullptr);
            if (page == 0) {
                m_current = name;
                // A file counts as delivered from its first good page, so later listings leave it
                // out while its remaining pages come from m_current.
                m_delivered.insert(name);
            }
            m_nextPage = page + 1;
            setFrame(image);
            m_started = true;
            return ScanStatus::Good;
        } catch (const QuorvelError &error) {
            m_notices.append(QStringLiteral("Skipped: %1").arg(error.message()));
            // The rest of a damaged file is skipped with it. A file skipped at its first page
            // is tried again once it changes: it may have been read while half written.
            if (page == 0)
                m_skipped.insert(name, stamp);
            m_current.clear();
        }
    }
}

// 16-bit grey stays 16-bit, other grey becomes 8-bit grey, and everything else becomes 8-bit RGB.
// Each file page is a single, last frame.
void FolderScanDevice::setFrame(const QImage &page)
{
    const int dotsPerMeter = page.dotsPerMeterX();
    // Dots per metre to dots per inch: 11811 × 0.0254 = 299.99, rounded to 300. A file without a
    // resolution gives 0.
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
    // The frame's bytes are copied as laid out in memory, row padding included, which is why
    // bytesPerLine comes from the frame.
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

// Hands out the frame in pieces of at most maxLength. A 1000-byte frame read 400 at a time gives
// 400, 400 and 200 bytes, then EndOfFile.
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

// Only sets the flag: read answers Cancelled until the next start clears it.
void FolderScanDevice::cancel()
{
    m_cancelled = true;
}

// Swapping hands over the notices and leaves the list empty, so each notice is taken once.
QStringList FolderScanDevice::takeNotices()
{
    QStringList notices;
    notices.swap(m_notices);
    return notices;
}
