/*
 * Lists a folder's entry names one at a time, leaving out "." and "..", and records errno when the
 * folder can't be opened.
 */
#include "base/FolderEntries.h"

#include <cerrno>
#include <cstring>

FolderEntries::FolderEntries(const QByteArray &folder) : m_dir(::opendir(folder.constData()))
{
    if (!m_dir)
        m_error = errno;
}

int FolderEntries::fd() const
{
    // -1 when the folder never opened.
    return m_dir ? ::dirfd(m_dir.get()) : -1;
}

std::optional<QByteArray> FolderEntries::next()
{
    if (!m_dir)
        return std::nullopt;
    while (const dirent *entry = ::readdir(m_dir.get())) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        return QByteArray(entry->d_name);
    }
    return std::nullopt;
}
