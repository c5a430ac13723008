#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

// The fuzzer's bytes as a file the loaders can open by path: an anonymous memory file, named
// through /proc/self/fd, so nothing touches the disk and parallel runs never collide.
class FuzzInputFile
{
public:
    FuzzInputFile(const uint8_t *data, size_t size);
    ~FuzzInputFile();
    FuzzInputFile(const FuzzInputFile &) = delete;
    FuzzInputFile &operator=(const FuzzInputFile &) = delete;

    QString path() const;

private:
    int m_fd = -1;
};
