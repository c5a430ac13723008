/*
 * Opens a path as a descriptor-backed regular file, recording why it was refused, and reads it
 * whole within a byte bound. Every refusal leaves the descriptor closed, so isOpen tells success.
 */
#include "base/RegularFile.h"

#include "base/FileWrite.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RegularFile::RegularFile(const QString &path)
    : m_file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC))
{
    if (!m_file.isOpen()) {
        // O_NOFOLLOW makes a final symbolic link fail with ELOOP, reported as such; only ENOENT
        // marks the file missing.
        m_missing = errno == ENOENT;
        m_error = errno == ELOOP ? QStringLiteral("It is a symbolic link, not a regular file")
                                 : FileWrite::SystemReason(errno);
        return;
    }
    struct stat status {};
    if (::fstat(m_file.get(), &status) != 0) {
        m_error = FileWrite::SystemReason(errno);
        m_file.reset();
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        m_error = QStringLiteral("It is not a regular file");
        m_file.reset();
        return;
    }
    m_size = status.st_size;
}

QString RegularFile::path() const
{
    return QStringLiteral("/proc/self/fd/%1").arg(m_file.get());
}

bool RegularFile::readAll(QByteArray &bytes, qint64 most)
{
    bytes.clear();
    if (!isOpen())
        return false;
    // The size from fstat refuses a file over the bound before any byte is read: with most 100, a
    // 150-byte file fails at once.
    if (m_size > most) {
        m_error = QStringLiteral("It is larger than %1 bytes").arg(most);
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(m_file.get(), buffer, sizeof buffer);
        // A read interrupted by a signal is retried rather than taken as a failure.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            m_error = FileWrite::SystemReason(errno);
            return false;
        }
        if (got == 0)
            return true;
        // A file that grows while it is read is held to the same bound.
        if (bytes.size() + got > most) {
            m_error = QStringLiteral("It is larger than %1 bytes").arg(most);
            return false;
        }
        bytes.append(buffer, got);
    }
}
