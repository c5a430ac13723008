/*
 * Saves each sheet as a PNG in a temporary folder, then backdates its modification time by a
 * minute.
 */
#include "support/FolderFeeder.h"

#include <QDateTime>
#include <QFile>

FolderFeeder::FolderFeeder() : m_path(m_dir.path()) {}

QString FolderFeeder::add(const QImage &sheet, const QString &name)
{
    // Default names are numbered with four digits, e.g. the seventh sheet (m_count 6) is
    // sheet-0006.png. The count grows for named or failed sheets too, so numbers can skip.
    const QString path = m_dir.filePath(
        name.isEmpty() ? QStringLiteral("sheet-%1.png").arg(m_count, 4, 10, QLatin1Char('0'))
                       : name);
    ++m_count;
    // A failed save or date change gives an empty path.
    if (!sheet.save(path, "PNG"))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) ||
        !file.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                          QFileDevice::FileModificationTime))
        return {};
    return path;
}
