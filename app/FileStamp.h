#pragma once

#include <QString>
#include <cstdint>

// What a file looked like on disk when we last read or wrote it. Another program's edit (in place
// or by renaming a new file over it) changes the modification time, the size or the file itself.
class FileStamp
{
  public:
    FileStamp() = default;

    // The stamp of the file at path now; a missing file gives the stamp of no file.
    static FileStamp of(const QString &path);

    bool exists() const { return m_exists; }

    bool operator==(const FileStamp &) const = default;

  private:
    bool m_exists = false;
    std::int64_t m_size = 0;
    std::int64_t m_mtimeSec = 0;
    std::int64_t m_mtimeNsec = 0;
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
};
