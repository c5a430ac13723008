/*
 * Reads the file's mode through stat, following links; a file that can't be examined counts as
 * unprotected.
 */
#include "base/WriteProtection.h"

#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

bool IsWriteProtected(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {
    };
    if (::stat(name.constData(), &info) != 0)
        return false;
    // Mode 0444 answers true even for root.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return true;
    return ::access(name.constData(), W_OK) != 0;
}
