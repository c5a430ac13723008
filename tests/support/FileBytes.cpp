/*
 * Reads and writes whole files through QFile, and makes a file read-only with a chosen
 * modification time.
 */
#include "support/FileBytes.h"

#include <QFile>

QByteArray ReadFileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool WriteFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write returns false.
    return file.write(bytes) == bytes.size();
}

bool MarkReadOnly(const QString &path, const QDateTime &modified)
{
    {
        // The date is set through a writable handle closed in its own block, before the write bits
        // go; opening for writing after that would fail. setPermissions replaces the whole mode
        // with the three read bits.
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite) ||
            !file.setFileTime(modified, QFileDevice::FileModificationTime))
            return false;
    }
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                           QFileDevice::ReadOther);
}
