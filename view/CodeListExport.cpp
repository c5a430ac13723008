#include "view/CodeListExport.h"

#include "app/Clock.h"
#include "app/FolderOpener.h"
#include "app/QuorvelError.h"
#include "reading/TicketFiling.h"

#include <QDir>
#include <QSaveFile>

namespace {
QuorvelError fileError(const char *what, const QString &path, const QString &reason)
{
    return QuorvelError(QStringLiteral("Cannot %1 file \"%2\". %3").arg(QLatin1String(what), path, reason));
}
} // namespace

QString CodeListFilePath(const QString &exportFolder, const QDate &date)
{
    return exportFolder + QDir::separator() + QStringLiteral("zel_") + DayStamp(date) + QStringLiteral(".txt");
}

QByteArray CodeListFileContent(const QStringList &codes)
{
    QByteArray content;
    for (const QString &code : codes)
        content += code.toUtf8() + "\r\n";
    return content;
}

QString WriteCodeListFile(const QStringList &codes, const QString &exportFolder, const QDate &date)
{
    const QString path = CodeListFilePath(exportFolder, date);
    RequireExportFolder(exportFolder, path);
    const QByteArray content = CodeListFileContent(codes);

    QSaveFile file(path);
    // Unbuffered, so that a failing write shows at the write with the system's reason, not
    // later as a failed commit without one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw fileError("create", path, file.errorString());
    // A write that stops short (the file size limit reached, a full disk) returns what it
    // wrote; the next one fails with the reason.
    for (qsizetype done = 0; done < content.size();) {
        const qint64 written = file.write(content.constData() + done, content.size() - done);
        if (written <= 0)
            throw fileError("write", path, file.errorString());
        done += written;
    }
    // Leaving without commit() removes the temporary file; the earlier list stays in place.
    if (!file.commit())
        throw fileError("write", path, file.errorString());
    return path;
}

QString ExportCodeList(const QStringList &codes, const QString &exportFolder, const QDate &date,
                       FolderOpener &opener)
{
    const QString path = WriteCodeListFile(codes, exportFolder, date);
    opener.openFolder(exportFolder);
    return path;
}
