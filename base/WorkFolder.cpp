/*
 * Builds every work-folder path from $TMPDIR and the effective user id, and runs the ownership
 * check before any removal inside it.
 */
#include "base/WorkFolder.h"

#include "base/FileRemoval.h"
#include "base/OwnFolder.h"

#include <QFile>

#include <unistd.h>

namespace {

// One work folder per account: the temporary folder is shared, and another account's folder of
// the same name would refuse us for good.
QString workFolderName()
{
    return QStringLiteral("quorvel-%1").arg(::geteuid());
}

QString withoutTrailingSeparators(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

QString GetTempDirectory()
{
    QString path = QFile::decodeName(qgetenv("TMPDIR"));
    if (path.isEmpty())
        path = QStringLiteral("/tmp");
    path = withoutTrailingSeparators(path);
    // After stripping, only the root keeps its "/": "/tmp//" becomes "/tmp" and then "/tmp/",
    // while "/" stays "/".
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

QString WorkFolderPath(const QString &nameOrMask)
{
    qsizetype skip = 0;
    // Leading separators of the name are dropped so the joint has exactly one: "/a.tif" gives
    // "/tmp/quorvel-1000/a.tif" for uid 1000.
    while (skip < nameOrMask.size() && nameOrMask.at(skip) == QLatin1Char('/'))
        ++skip;
    return GetTempDirectory() + workFolderName() + QLatin1Char('/') + nameOrMask.mid(skip);
}

QString CreateWorkFolder()
{
    const QString path = WorkFolderPath();
    RequireOwnFolder(path, QStringLiteral("work folder"), true);
    return path;
}

bool DeleteWorkFiles(const QString &mask)
{
    FileRemover remover;
    return DeleteWorkFiles(mask, remover);
}

bool DeleteWorkFiles(const QString &mask, FileRemover &remover)
{
    // Throws on a refused folder, so DeleteFiles is never reached through one.
    CreateWorkFolder();
    return DeleteFiles(WorkFolderPath(mask), remover);
}
