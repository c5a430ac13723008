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

// Makes one step of a write: the system's call (0, or the errno it failed with), or the test's
// seam's failure in its place. Every step goes through here, so the seam sees each one made.
template <typename Call> int perform(Operation operation, const QByteArray &path, Call call)
{
    if (FileWrite::Seam *seam = g_seam.load()) {
        if (const int error = seam->before(operation, path))
            return error;
    }
    return call();
}

[[noreturn]] void fail(Step step, int error)
{
    throw Failure{step, FileWrite::SystemReason(error)};
}

// Writes all of `bytes` to `fd`. A write that stops short (the file size limit reached, a full
// disk) returns what it wrote; the next one fails with the reason.
void writeAll(int fd, const QByteArray &bytes, const QByteArray &path)
{
    const int error = perform(Operation::Write, path, [&] {
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return written < 0 ? errno : ENOSPC;
            done += written;
        }
        return 0;
    });
    if (error != 0)
        fail(Step::Write, error);
}

// Flushes and closes `fd`; on the disk before anything names it, so a power cut can't leave a
// name over a file whose blocks never arrived.
void syncAndClose(int fd, const QByteArray &path)
{
    const int error = perform(Operation::Sync, path, [fd] { return ::fdatasync(fd) != 0 ? errno : 0; });
    if (error != 0) {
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
        const int error = perform(Operation::Create, temporary, [&] {
            fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode);
            return fd < 0 ? errno : 0;
        });
        if (error != 0 && error != EEXIST)
            fail(Step::Create, error);
    }
    if (fd < 0)
        fail(Step::Create, EEXIST);
    Written file(temporary, fd);
    // The replaced file's permissions carry over (a settings file kept owner-only stays so).
    if (replacing)
        ::fchmod(fd, earlier.st_mode & 07777);
    file.write(bytes);
    file.finish();
    if (const int error = perform(Operation::Rename, finalName, [&] {
            return std::rename(temporary.constData(), finalName.constData()) != 0 ? errno : 0;
        }))
        fail(Step::Commit, error);
    file.keep();
}

bool FileWrite::CreateNew(const QString &path, const QByteArray &bytes, unsigned mode)
{
    const QByteArray name = QFile::encodeName(path);
    int fd = -1;
    const int error = perform(Operation::Create, name, [&] {
        fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        return fd < 0 ? errno : 0;
    });
    if (error == EEXIST)
        return false;
    if (error != 0)
        fail(Step::Create, error);
    Written file(name, fd);
    file.write(bytes);
    file.finish();
    file.keep();
    return true;
}
