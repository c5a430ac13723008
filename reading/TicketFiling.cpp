#include "reading/TicketFiling.h"

#include "app/Clock.h"
#include "app/QuorvelError.h"
#include "app/WriteProtection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {
QString cannotCreate(const QString &path, const QString &reason)
{
    return QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason);
}

QString cannotWrite(const QString &path, const QString &reason)
{
    return QStringLiteral("Cannot write file \"%1\". %2").arg(path, reason);
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The temporary file of one filing, removed when it goes out of scope unless it was renamed.
class FilingTemporary
{
  public:
    explicit FilingTemporary(const QString &folder) : m_file()
    {
        static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        for (int attempt = 0; attempt < 100; ++attempt) {
            QString name = QLatin1String(kFilingTemporaryPrefix);
            for (int i = 0; i < 6; ++i)
                name += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
            m_file.setFileName(folder + QDir::separator() + name);
            // NewOnly: never a file that is already there, and the umask's usual mode.
            if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
                m_created = true;
                return;
            }
            if (m_file.error() != QFileDevice::OpenError || !QFileInfo::exists(m_file.fileName()))
                return;
        }
    }
    ~FilingTemporary()
    {
        if (m_created && !m_renamed) {
            m_file.close();
            QFile::remove(m_file.fileName());
        }
    }
    FilingTemporary(const FilingTemporary &) = delete;
    FilingTemporary &operator=(const FilingTemporary &) = delete;

    bool created() const { return m_created; }
    QFile &file() { return m_file; }
    void renamed() { m_renamed = true; }

  private:
    QFile m_file;
    bool m_created = false;
    bool m_renamed = false;
};

bool isReservedDeviceName(const QString &stem)
{
    static const QStringList plain = {QStringLiteral("CON"), QStringLiteral("PRN"),
                                      QStringLiteral("AUX"), QStringLiteral("NUL")};
    const QString upper = stem.toUpper();
    if (plain.contains(upper))
        return true;
    if (upper.size() == 4 && (upper.startsWith(QLatin1String("COM")) || upper.startsWith(QLatin1String("LPT"))))
        return upper.at(3) >= QLatin1Char('1') && upper.at(3) <= QLatin1Char('9');
    return false;
}
} // namespace

QString DayFolderPath(const QString &exportFolder, const QDate &date)
{
    return exportFolder + QDir::separator() + DayStamp(date);
}

QString FiledTicketPath(const QString &exportFolder, const QDate &date, const QString &ticketCode)
{
    return DayFolderPath(exportFolder, date) + QDir::separator() + ticketCode + QStringLiteral(".bmp");
}

void RequireExportFolder(const QString &exportFolder, const QString &pathToWrite)
{
    if (exportFolder.isEmpty())
        throw QuorvelError(cannotCreate(pathToWrite, QStringLiteral("No export folder is set")));
}

bool IsValidTicketFileName(const QString &ticketCode)
{
    if (ticketCode.isEmpty())
        return false;
    static const QString forbidden = QStringLiteral("/\\<>:\"|?*");
    for (const QChar c : ticketCode) {
        if (c.unicode() < 32 || c.unicode() == 127 || forbidden.contains(c))
            return false;
    }
    const qsizetype dot = ticketCode.indexOf(QLatin1Char('.'));
    return !isReservedDeviceName(dot < 0 ? ticketCode : ticketCode.left(dot));
}

void RequireValidTicketFileName(const QString &ticketCode, const QString &path)
{
    if (!IsValidTicketFileName(ticketCode))
        throw QuorvelError(cannotCreate(path, QStringLiteral("The ticket code is not a valid file name")));
}

void WriteFiledTicket(const QByteArray &bytes, const QString &path)
{
    if (IsWriteProtected(path))
        throw QuorvelError(cannotCreate(path, QStringLiteral("The file is read-only")));
    FilingTemporary temporary(QFileInfo(path).path());
    if (!temporary.created())
        throw QuorvelError(cannotCreate(path, temporary.file().errorString()));
    QFile &file = temporary.file();
    // Written here rather than through QFile, which reports a short write without its reason.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::write(file.handle(), bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw QuorvelError(cannotWrite(path, systemReason(written < 0 ? errno : ENOSPC)));
        done += written;
    }
    // On the disk before the rename, so a power cut leaves the old file or the whole new one.
    if (::fdatasync(file.handle()) != 0)
        throw QuorvelError(cannotWrite(path, systemReason(errno)));
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw QuorvelError(cannotWrite(path, file.errorString()));
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        throw QuorvelError(cannotCreate(path, systemReason(errno)));
    temporary.renamed();
}

int SweepFilingLeftovers(const QString &exportFolder, const QDateTime &now)
{
    if (exportFolder.isEmpty())
        return 0;
    static const QRegularExpression dayFolder(QStringLiteral("^[0-9]{8}$"));
    int removed = 0;
    const QDir exportDir(exportFolder);
    const QStringList days = exportDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString &day : days) {
        if (!dayFolder.match(day).hasMatch())
            continue;
        const QDir dir(exportDir.filePath(day));
        const QFileInfoList leftovers =
            dir.entryInfoList({QLatin1String(kFilingTemporaryPrefix) + QLatin1Char('*')},
                              QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
        for (const QFileInfo &leftover : leftovers) {
            if (leftover.lastModified().secsTo(now) < 60)
                continue;
            if (QFile::remove(leftover.filePath()))
                ++removed;
        }
    }
    return removed;
}
