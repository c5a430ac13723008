#pragma once

#include "base/FileDescriptor.h"

#include <QByteArray>
#include <QString>

// A file opened for reading only when it is a regular file. It is opened without blocking and
// without following a last symbolic link, so a FIFO, a device or a link put where a file is
// expected never holds the caller up or leads it elsewhere: it is refused with a reason. The
// descriptor stays open for the object's life; loaders that want a path reach the very file
// opened through path().
class RegularFile
{
public:
    explicit RegularFile(const QString &path);

    bool isOpen() const { return m_file.isOpen(); }
    // Why it is not open: the system's reason, or that it is not a regular file.
    const QString &error() const { return m_error; }
    // The file was not there at all.
    bool missing() const { return m_missing; }
    qint64 size() const { return m_size; }
    // "/proc/self/fd/<n>": the file opened, for loaders that take a path.
    QString path() const;
    // Its bytes, at most `most` of them; false (with error()) when it is longer or can't be read.
    bool readAll(QByteArray &bytes, qint64 most);

private:
    FileDescriptor m_file;
    QString m_error;
    bool m_missing = false;
    qint64 m_size = 0;
};
