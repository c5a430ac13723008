#include "base/WorkFolder.h"

#include "base/FileRemoval.h"
#include "base/QuorvelError.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kWorkFolderName = QStringLiteral("quorvel");

// Owns one open file descriptor.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

QString withoutTrailingSeparators(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void refuse(const QString &path, const QString &reason)
{
    throw QuorvelError(QStringLiteral("The work folder %1 is refused: %2").arg(path, reason));
}

} // namespace

QString GetTempDirectory()
{
    QString path = QFile::decodeName(qgetenv("TMPDIR"));
    if (path.isEmpty())
        path = QStringLiteral("/tmp");
    path = withoutTrailingSeparators(path);
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

QString WorkFolderPath(const QString &nameOrMask)
{
    qsizetype skip = 0;
    while (skip < nameOrMask.size() && nameOrMask.at(skip) == QLatin1Char('/'))
        ++skip;
    return GetTempDirectory() + kWorkFolderName + QLatin1Char('/') + nameOrMask.mid(skip);
}

QString CreateWorkFolder()
{
    const QString path = WorkFolderPath();
    const QByteArray native = QFile::encodeName(withoutTrailingSeparators(path));

    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw QuorvelError(
            QStringLiteral("Cannot create the work folder %1: %2").arg(path, systemError(errno)));

    // Opened without following a link and checked through the open descriptor, so the folder
    // that passes the checks is the one that gets tightened, even if the name is swapped
    // in between.
    const FileDescriptor folder(
        ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) {
        const int openError = errno;
        struct stat entry {};
        if (::lstat(native.constData(), &entry) == 0) {
            if (S_ISLNK(entry.st_mode))
                refuse(path, QStringLiteral("it is a symbolic link"));
            if (!S_ISDIR(entry.st_mode))
                refuse(path, QStringLiteral("it is not a folder"));
        }
        throw QuorvelError(
            QStringLiteral("Cannot open the work folder %1: %2").arg(path, systemError(openError)));
    }

    struct stat status {};
    if (::fstat(folder.get(), &status) != 0)
        throw QuorvelError(
            QStringLiteral("Cannot examine the work folder %1: %2").arg(path, systemError(errno)));
    if (status.st_uid != ::geteuid())
        refuse(path, QStringLiteral("it belongs to another user (uid %1)").arg(status.st_uid));
    if ((status.st_mode & 07777) != 0700 && ::fchmod(folder.get(), 0700) != 0)
        throw QuorvelError(QStringLiteral("Cannot make the work folder %1 owner-only: %2")
                               .arg(path, systemError(errno)));
    return path;
}

bool DeleteWorkFiles(const QString &mask)
{
    FileRemover remover;
    return DeleteWorkFiles(mask, remover);
}

bool DeleteWorkFiles(const QString &mask, FileRemover &remover)
{
    CreateWorkFolder();
    return DeleteFiles(WorkFolderPath(mask), remover);
}
