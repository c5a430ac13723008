/*
 * Builds the paths of filed tickets, <export folder>/<day stamp>/<code>.bmp, checks the export
 * folder and the ticket code, writes a ticket under a temporary name before renaming it, and
 * sweeps temporary files an interrupted write left. Each Require function throws QuorvelError with
 * a message naming the path and otherwise returns. MakeDayFolder does not throw: it returns an
 * empty string when the day folder exists and a reason otherwise. SweepFilingLeftovers looks only
 * inside eight-digit day folders and only at names made of kFilingTemporaryPrefix and six letters
 * or digits.
 */
#include "reading/TicketFiling.h"

#include "base/Clock.h"
#include "base/FileWrite.h"
#include "base/QuorvelError.h"
#include "base/WriteProtection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <sys/stat.h>

namespace {
QString cannotCreate(const QString &path, const QString &reason)
{
    return QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason);
}

QString cannotWrite(const QString &path, const QString &reason)
{
    return QStringLiteral("Cannot write file \"%1\". %2").arg(path, reason);
}


// Compared in upper case: CON, PRN, AUX, NUL, and COM or LPT followed by one digit 1 to 9, so
// "com1" matches while "COM0" and "COM10" do not.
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

QString MakeDayFolder(const QString &exportFolder, const QDate &date)
{
    QString reason;
    for (const QString &folder : {exportFolder, DayFolderPath(exportFolder, date)}) {
        // Both the export folder and the day folder are made with 0777 (the umask applies); EEXIST
        // is no failure, and only the first failure's reason is kept.
        if (::mkdir(QFile::encodeName(folder).constData(), 0777) != 0 && errno != EEXIST && reason.isEmpty())
            reason = QStringLiteral("Cannot make the folder \"%1\": %2").arg(folder, FileWrite::SystemReason(errno));
    }
    // Success is judged by the day folder being a directory, not by the mkdir results, so an
    // existing day folder is success.
    if (QFileInfo(DayFolderPath(exportFolder, date)).isDir())
        return {};
    // When no mkdir failed yet the day path is no directory, for instance a file of that name,
    // this message is given.
    return reason.isEmpty() ? QStringLiteral("The folder \"%1\" is not a folder").arg(DayFolderPath(exportFolder, date))
                            : reason;
}

QString DayFolderPath(const QString &exportFolder, const QDate &date)
{
    return exportFolder + QDir::separator() + DayStamp(date);
}

QString FiledTicketPath(const QString &exportFolder, const QDate &date, const QString &ticketCode)
{
    // The code becomes the file name as it stands; IsValidTicketFileName judges it separately.
    return DayFolderPath(exportFolder, date) + QDir::separator() + ticketCode + QStringLiteral(".bmp");
}

void RequireExportFolder(const QString &exportFolder, const QString &pathToWrite)
{
    if (exportFolder.isEmpty())
        throw QuorvelError(cannotCreate(pathToWrite, QStringLiteral("No export folder is set")));
}

void RequireExportFolderForFolder(const QString &exportFolder, const QString &folderToMake)
{
    if (exportFolder.isEmpty())
        throw QuorvelError(QCoreApplication::translate("TicketFiling", "Cannot create folder \"%1\". No export folder is set")
                               .arg(folderToMake));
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
    // Only the part before the first dot is judged: "CON.txt" is refused, "A.CON" is not.
    const qsizetype dot = ticketCode.indexOf(QLatin1Char('.'));
    return !isReservedDeviceName(dot < 0 ? ticketCode : ticketCode.left(dot));
}

void RequireValidTicketFileName(const QString &ticketCode, const QString &path)
{
    if (!IsValidTicketFileName(ticketCode))
        throw QuorvelError(cannotCreate(path, QStringLiteral("The ticket code is not a valid file name")));
}

void RequireWholeTicketCode(bool cutAtZeroByte, const QString &path)
{
    if (cutAtZeroByte)
        throw QuorvelError(cannotCreate(path, QStringLiteral("The ticket code holds a zero byte")));
}

void WriteFiledTicket(const QByteArray &bytes, const QString &path)
{
    if (IsWriteProtected(path))
        throw QuorvelError(cannotCreate(path, QStringLiteral("The file is read-only")));
    // Written under a hidden temporary name in the day folder, flushed to the disk and renamed:
    // a full disk, a power cut or a crash never leaves half a ticket under any name.
    try {
        FileWrite::Replace(path, bytes, QLatin1String(kFilingTemporaryPrefix));
    } catch (const FileWrite::Failure &failure) {
        // A failed write step gives "Cannot write"; any other failed step gives "Cannot create".
        throw QuorvelError(failure.step == FileWrite::Failure::Step::Write ? cannotWrite(path, failure.reason)
                                                                          : cannotCreate(path, failure.reason));
    }
}

int SweepFilingLeftovers(const QString &exportFolder, const QDateTime &now)
{
    if (exportFolder.isEmpty())
        return 0;
    // Only folders named with exactly eight digits are searched.
    static const QRegularExpression dayFolder(QStringLiteral("^[0-9]{8}$"));
    // FileWrite::Replace ends the prefix with six letters or digits, and nothing after them.
    static const QRegularExpression temporaryName(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(QLatin1String(kFilingTemporaryPrefix)) + QStringLiteral("[A-Za-z0-9]{6}")));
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
            // Only the temporary name itself: a filed ticket is "<code>.bmp", and a code may
            // start with the prefix too.
            if (!temporaryName.match(leftover.fileName()).hasMatch())
                continue;
            // A file changed less than 60 seconds ago, or with a time ahead of now, is left, as a
            // write under way may still hold it.
            if (leftover.lastModified().secsTo(now) < 60)
                continue;
            // Only removals that succeed are counted; a file that can't be removed is passed over.
            if (QFile::remove(leftover.filePath()))
                ++removed;
        }
    }
    return removed;
}
