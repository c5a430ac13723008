#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QString>

class FolderOpener;

// The review folder <export folder>/review/<ddmmyyyy>/: what a run did not file, kept so that
// every sheet is accounted for. A page that was not filed is kept as it was scanned, lossless,
// as <hhmmss>_<seq>_unread.png; an earlier <code>.bmp is kept as <hhmmss>_<seq>_<code>.bmp
// before a repeated code replaces it. seq is 1 + the highest seq already in the folder, and
// every file is created exclusively (the next seq when the name is taken), so nothing there is
// ever replaced, not even by two pages within the same second.
class ReviewFolder
{
  public:
    // <export folder>/review/<ddmmyyyy>
    static QString Path(const QString &exportFolder, const QDate &date);

    // The Review button: today's review folder is made when the export folder exists (an empty
    // one shows the operator that nothing was kept) and opened. No export folder set names no
    // review folder: nothing is opened.
    static void Open(const QString &exportFolder, const QDate &date, FolderOpener &opener);

    // now: the moment of keeping, for the folder's date and the files' time of day.
    ReviewFolder(const QString &exportFolder, const QDateTime &now);

    // Each gives the kept file's path. Throws QuorvelError when nothing could be kept: no export
    // folder is set, it is missing or not writable, or the file can't be written.
    QString keepUnread(const QImage &scanned) const;
    QString keepReplaced(const QString &filedPath, const QString &ticketCode) const;

  private:
    QString keep(const QString &nameTail, const QByteArray &bytes) const;

    QString m_exportFolder;
    QDateTime m_now;
};
