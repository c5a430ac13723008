/*
 * Copies the fuzzer's bytes into an anonymous memory file, reachable by its descriptor's /proc
 * path, and closes that descriptor with the object.
 */
#include "FuzzInput.h"

#include <sys/mman.h>
#include <unistd.h>

FuzzInputFile::FuzzInputFile(const uint8_t *data, size_t size)
{
    m_fd = ::memfd_create("fuzz-input", MFD_CLOEXEC);
    size_t done = 0;
    // Writes may be partial, so each resumes at `done`; a failed create, an error or a zero-byte
    // write stops quietly with a shorter file.
    while (m_fd >= 0 && done < size) {
        const ssize_t written = ::write(m_fd, data + done, size - done);
        if (written <= 0)
            break;
        done += size_t(written);
    }
}

FuzzInputFile::~FuzzInputFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString FuzzInputFile::path() const
{
    return QStringLiteral("/proc/self/fd/%1").arg(m_fd);
}
