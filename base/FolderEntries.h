#pragma once

#include <QByteArray>

#include <dirent.h>
#include <memory>
#include <optional>

// The names in one folder as the file system keeps them, byte for byte. Qt's listing leaves out
// a name that is not valid in the locale's encoding (Qt 6.4 shows no "caf\xE9.bmp" at all), so
// whatever must see every file lists it here. Owns the opendir handle.
class FolderEntries
{
public:
    explicit FolderEntries(const QByteArray &folder);

    // False when the folder could not be opened; error() then gives errno.
    bool isOpen() const { return m_dir != nullptr; }
    int error() const { return m_error; }
    // The folder's own descriptor, for the *at() calls on its names.
    int fd() const;

    // The next name, "." and ".." left out; nothing at the end.
    std::optional<QByteArray> next();

private:
    struct Closer
    {
        void operator()(DIR *dir) const { ::closedir(dir); }
    };
    std::unique_ptr<DIR, Closer> m_dir;
    int m_error = 0;
};
