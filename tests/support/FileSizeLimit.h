#pragma once

#include <sys/resource.h>

// Files this process writes can't grow past `bytes` while it lives: a write beyond fails with
// EFBIG, as one on a full disk fails with ENOSPC. The signal that would end the process is
// ignored meanwhile.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    bool active() const { return m_active; }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_active = false;
};
