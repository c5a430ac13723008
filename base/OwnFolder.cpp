/*
 * Checks, creates or tightens a folder so that it is a real directory of this account with mode
 * 0700, throwing QuorvelError otherwise. The name is opened without following a link, and every
 * check and the chmod go through that descriptor; lstat is asked only to explain a failed open.
 */
#include "base/OwnFolder.h"

#include "base/FileDescriptor.h"
#include "base/QuorvelError.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString withoutTrailingSeparators(QString path)
{
    // A trailing "/" would make the system resolve a final symbolic link despite O_NOFOLLOW; the
    // root "/" itself is kept.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

bool RequireOwnFolder(const QString &path, const QString &what, bool create)
{
    const QByteArray native = QFile::encodeName(withoutTrailingSeparators(path));
    const auto refuse = [&](const QString &reason) {
        return QuorvelError(QStringLiteral("The %1 %2 is refused: %3").arg(what, path, reason));
    };

    // An existing entry is not an error here; the open below decides what it is.
    if (create && ::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw QuorvelError(QStringLiteral("Cannot create the %1 %2: %3").arg(what, path, systemError(errno)));

    // Opened without following a link and checked through the open descriptor, so the folder
    // that passes the checks is the one that gets tightened, even if the name is swapped
    // in between.
    const FileDescriptor folder(::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isOpen()) {
        // Saved because lstat overwrites errno.
        const int openError = errno;
        struct stat entry {};
        if (::lstat(native.constData(), &entry) == 0) {
            if (S_ISLNK(entry.st_mode))
                throw refuse(QStringLiteral("it is a symbolic link"));
            if (!S_ISDIR(entry.st_mode))
                throw refuse(QStringLiteral("it is not a folder"));
        } else if (!create && errno == ENOENT) {
            return false;
        }
        // Reached for a directory that could not be opened, when lstat fails for another reason,
        // or when the folder is missing and create was set; the open's own errno is reported.
        throw QuorvelError(QStringLiteral("Cannot open the %1 %2: %3").arg(what, path, systemError(openError)));
    }

    struct stat status {};
    if (::fstat(folder.get(), &status) != 0)
        throw QuorvelError(QStringLiteral("Cannot examine the %1 %2: %3").arg(what, path, systemError(errno)));
    if (status.st_uid != ::geteuid())
        throw refuse(QStringLiteral("it belongs to another user (uid %1)").arg(status.st_uid));
    // Only the permission bits count: 0755 or 01700 is changed to 0700, while a folder already at
    // 0700 is not touched.
    if ((status.st_mode & 07777) != 0700 && ::fchmod(folder.get(), 0700) != 0)
        throw QuorvelError(
            QStringLiteral("Cannot make the %1 %2 owner-only: %3").arg(what, path, systemError(errno)));
    return true;
}
