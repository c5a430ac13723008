/*
 * Decides the settings file's path from the program's folder alone. A program whose folder ends in
 * lib and one fixed name uses the user's generic config folder, and any other program uses its own
 * folder. Only the installed case ever gets its folder created.
 */
#include "app/SettingsLocation.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
const QString kFileName = QStringLiteral("Quorvel.ini");
} // namespace

bool IsInstalledProgramFolder(const QString &exeDir)
{
    // cleanPath drops a trailing "/" and "." parts, so both spellings of a folder split into the
    // same parts.
    const QStringList parts = QDir::cleanPath(exeDir).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.size() >= 2 && parts.at(parts.size() - 1) == QLatin1String("quorvel") &&
           parts.at(parts.size() - 2) == QLatin1String("lib");
}

QString SettingsFilePath(const QString &exeDir)
{
    if (!IsInstalledProgramFolder(exeDir))
        return QDir(exeDir).filePath(kFileName);
    // The generic location is the bare config folder; the application's own would add the
    // application name ("Quorvel") to it.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config + QStringLiteral("/quorvel/") + kFileName;
}

QString PrepareSettingsFile(const QString &exeDir)
{
    const QString path = SettingsFilePath(exeDir);
    if (IsInstalledProgramFolder(exeDir))
        QDir().mkpath(QFileInfo(path).absolutePath());
    return path;
}
