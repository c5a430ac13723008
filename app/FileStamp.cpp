#include "app/FileStamp.h"

#include <QFile>
#include <sys/stat.h>

FileStamp FileStamp::of(const QString &path)
{
    FileStamp stamp;
    struct stat info {
    };
    // QFileInfo only gives milliseconds; two saves within one millisecond would look alike.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return stamp;
    stamp.m_exists = true;
    stamp.m_size = info.st_size;
    stamp.m_mtimeSec = info.st_mtim.tv_sec;
    stamp.m_mtimeNsec = info.st_mtim.tv_nsec;
    stamp.m_device = info.st_dev;
    stamp.m_inode = info.st_ino;
    return stamp;
}
