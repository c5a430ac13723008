/*
 * Builds, writes and checks the day's code list. The path and bytes come from the date and the
 * codes. The write goes through FileWrite::Replace, and its failures become QuorvelError messages.
 * ExportCodeList opens the folder only after the write has returned. CodesMissingFrom reads an
 * earlier list back and compares it with the codes now held.
 */
#include "reading/CodeListExport.h"

#include "base/Clock.h"
#include "base/FileWrite.h"
#include "base/FolderOpener.h"
#include "base/QuorvelError.h"
#include "reading/TicketFiling.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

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

    // Written beside the list under a temporary name and renamed over it: a failure leaves
    // the earlier list in place.
    try {
        FileWrite::Replace(path, content);
    } catch (const FileWrite::Failure &failure) {
        // A failure at the Create step reads "Cannot create file"; a failure at any other step
        // reads "Cannot write file".
        throw fileError(failure.step == FileWrite::Failure::Step::Create ? "create" : "write", path,
                        failure.reason);
    }
    return path;
}

QStringList CodesMissingFrom(const QString &listPath, const QStringList &codes)
{
    QFile file(listPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // As multisets: a code the earlier list holds twice is missing once from a list that holds it
    // once.
    QHash<QString, int> left;
    for (const QString &code : codes)
        ++left[code];
    QStringList missing;
    for (const QByteArray &line : file.readAll().split('\n')) {
        QByteArray code = line;
        if (code.endsWith('\r'))
            code.chop(1);
        const QString text = QString::fromUtf8(code);
        // Splitting on LF leaves an empty piece after the last line's LF, and that piece is
        // skipped here.
        if (line.isEmpty())
            continue;
        // Example: a file of A, A, B checked against codes A, B: the first A and the B use up
        // their counts, the second A finds 0 and is missing.
        int &count = left[text];
        if (count > 0)
            --count;
        else
            missing.append(text);
    }
    return missing;
}

QString ExportCodeList(const QStringList &codes, const QString &exportFolder, const QDate &date,
                       FolderOpener &opener, bool *folderOpened)
{
    const QString path = WriteCodeListFile(codes, exportFolder, date);
    const bool opened = opener.openFolder(exportFolder);
    if (folderOpened)
        *folderOpened = opened;
    return path;
}
