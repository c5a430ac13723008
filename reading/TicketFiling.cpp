#include "reading/TicketFiling.h"

#include "app/Clock.h"
#include "app/QuorvelError.h"

#include <QDir>

namespace {
QString cannotCreate(const QString &path, const QString &reason)
{
    return QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason);
}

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
