#include "base/FileWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Failure = FileWrite::Failure;
using Step = FileWrite::Failure::Step;
using Operation = FileWrite::Operation;

std::atomic<FileWrite::Seam *> g_seam{nullptr};

// What the test's seam says of the step: 0, or the errno it fails with.
int seamBefore(Operation operation, const QByteArray &path)
{
    FileWrite::Seam *seam = g_seam.load();
    return seam ? seam->before(operation, path) : 0;
}

[[noreturn]] void fail(Step step, int error)
{
    throw Failure{step, FileWrite::SystemReason(error)};
}

// Writes all of `bytes` to `fd`. A write that stops short (the file size limit reached, a full
// disk) returns what it wrote; the next one fails with the reason.
void writeAll(int fd, const QByteArray &bytes, const QByteArray &path)
{
    if (const int error = seamBefore(Operation::Write, path))
        fail(Step::Write, error);
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            fail(Step::Write, written < 0 ? errno : ENOSPC);
        done += written;
    }
}

// Flushes and closes `fd`; on the disk before anything names it, so a power cut can't leave a
// name over a file whose blocks never arrived.
void syncAndClose(int fd, const QByteArray &path)
{
    int error = seamBefore(Operation::Sync, path);
    if (error != 0 || ::fdatasync(fd) != 0) {
        if (error == 0)
            error = errno;
        ::close(fd);
        fail(Step::Write, error);
    }
    if (::close(fd) != 0)
        fail(Step::Write, errno);
}

// An open file that is removed again unless it was kept: every failure after the create
// leaves no trace of it.
class Written
{
public:
    Written(QByteArray path, int fd) : m_path(std::move(path)), m_fd(fd) {}
    ~Written()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_kept)
            ::unlink(m_path.constData());
    }
    Written(const Written &) = delete;
    Written &operator=(const Written &) = delete;

    void write(const QByteArray &bytes) { writeAll(m_fd, bytes, m_path); }
    void finish()
    {
        const int fd = m_fd;
        m_fd = -1;
        syncAndClose(fd, m_path);
    }
    void keep() { m_kept = true; }
    const QByteArray &path() const { return m_path; }

private:
    QByteArray m_path;
    int m_fd;
    bool m_kept = false;
};

QString randomLetters(int count)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString text;
    for (int i = 0; i < count; ++i)
        text += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
    return text;
}

} // namespace

void FileWrite::SetSeamForTesting(Seam *seam)
{
    g_seam.store(seam);
}

QString FileWrite::SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

void FileWrite::Replace(const QString &path, const QByteArray &bytes, const QString &temporaryPrefix,
                        unsigned newFileMode)
{
    const QFileInfo target(path);
    const QString prefix = temporaryPrefix.isEmpty() ? QLatin1Char('.') + target.fileName() + QLatin1Char('.')
                                                     : temporaryPrefix;
    const QByteArray finalName = QFile::encodeName(path);
    struct stat earlier {};
    const bool replacing = ::stat(finalName.constData(), &earlier) == 0 && S_ISREG(earlier.st_mode);
    // Nothing is written for a name that a folder holds: the rename could only fail at the end.
    if (!replacing && ::stat(finalName.constData(), &earlier) == 0 && S_ISDIR(earlier.st_mode))
        fail(Step::Create, EISDIR);

    int fd = -1;
    QByteArray temporary;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = QFile::encodeName(target.path() + QLatin1Char('/') + prefix + randomLetters(6));
        if (const int error = seamBefore(Operation::Create, temporary))
            fail(Step::Create, error);
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode);
        if (fd < 0 && errno != EEXIST)
            fail(Step::Create, errno);
    }
    if (fd < 0)
        fail(Step::Create, EEXIST);
    Written file(temporary, fd);
    // The replaced file's permissions carry over (a settings file kept owner-only stays so).
    if (replacing)
        ::fchmod(fd, earlier.st_mode & 07777);
    file.write(bytes);
    file.finish();
    if (const int error = seamBefore(Operation::Rename, finalName))
        fail(Step::Commit, error);
    if (std::rename(temporary.constData(), finalName.constData()) != 0)
        fail(Step::Commit, errno);
    file.keep();
}

bool FileWrite::CreateNew(const QString &path, const QByteArray &bytes, unsigned mode)
{
    const QByteArray name = QFile::encodeName(path);
    if (const int error = seamBefore(Operation::Create, name))
        fail(Step::Create, error);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        if (errno == EEXIST)
            return false;
        fail(Step::Create, errno);
    }
    Written file(name, fd);
    file.write(bytes);
    file.finish();
    file.keep();
    return true;
}
