#pragma once

#include <QImage>
#include <QString>
#include <QTemporaryDir>

// A folder of sheets for a folder scan source: each image is written as a PNG file and dated
// back a minute, so the source takes it at once (it waits for files to settle for a second).
// Names are numbered in the order the sheets are added, which is the order they are scanned.
class FolderFeeder
{
  public:
    FolderFeeder();

    const QString &path() const { return m_path; }
    // Adds a sheet as the next file, or under `name` when given; returns its path.
    QString add(const QImage &sheet, const QString &name = {});
    int count() const { return m_count; }

  private:
    QTemporaryDir m_dir;
    QString m_path;
    int m_count = 0;
};
