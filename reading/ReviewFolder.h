#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>

class FolderOpener;

// The review folder <export folder>/review/<ddmmyyyy>/: what a run did not file, kept so that
// every sheet is accounted for. A page that was not filed is kept as it was scanned, lossless,
// as <hhmmss>_<seq>_unread.png (or _refused.png, _notfiled.png: see keepUnread); an earlier <code>.bmp is kept as <hhmmss>_<seq>_<code>.bmp
// before a repeated code replaces it. seq is 1 + the highest seq already in the folder, and
// every file is created exclusively (the next seq when the name is taken), so nothing there is
// ever replaced, not even by two pages within the same second.
//
// When the export folder's review folder can't be written (no export folder, a missing or
// read-only one), what must be kept goes to the review folder of last resort under the
// program's state folder, <state folder>/review/<ddmmyyyy>/, made owner-only: a page that was
// not filed is never dropped for want of a place.
class ReviewFolder
{
  public:
    // <export folder>/review/<ddmmyyyy>
    static QString Path(const QString &exportFolder, const QDate &date);

    // The Review button: today's review folder is made when the export folder exists (an empty
    // one shows the operator that nothing was kept) and opened. No export folder set names no
    // review folder: nothing is opened.
    // When the export folder's review folder holds nothing of the day and the one of last resort
    // (under lastResort) does, that one is opened.
    struct Opening {
        QString folder;      // the folder asked for; empty when none is named
        bool opened = false; // a file browser could be opened on it
    };
    static Opening Open(const QString &exportFolder, const QDate &date, FolderOpener &opener,
                        const QString &lastResort = QString());

    // now: the moment of keeping, for the folder's date and the files' time of day. lastResort:
    // the folder whose review/<ddmmyyyy>/ takes what the export folder's can't (none when empty).
    ReviewFolder(const QString &exportFolder, const QDateTime &now, const QString &lastResort = QString());

    // Each gives the kept file's path. Throws QuorvelError when nothing could be kept anywhere:
    // the export folder's reason (no export folder is set, it is missing or not writable, or the
    // file can't be written).
    // A page not filed, as scanned: not read (_unread.png), its code refused (_refused.png), or
    // its code read and its filing failed (_notfiled.png).
    QString keepUnread(const QImage &scanned) const;
    QString keepRefused(const QImage &scanned) const;
    QString keepNotFiled(const QImage &scanned) const;
    // A page the operator deleted from the strip, as scanned (_deleted.png).
    QString keepDeleted(const QImage &page) const;
    QString keepReplaced(const QString &filedPath, const QString &ticketCode) const;
    // The codes that a clear drops before they were exported: one per line, CR LF, UTF-8.
    QString keepClearedCodes(const QStringList &codes) const;
    // A page of the strip that a clear drops before it was read, as scanned, lossless.
    QString keepClearedPage(const QImage &page) const;
    // A code list file about to be replaced by one that lacks some of its codes, byte for byte.
    QString keepEarlierList(const QString &listPath) const;

    // Whether a path that keep... gave is in the review folder of last resort.
    bool isLastResort(const QString &keptPath) const;

  private:
    QString keep(const QString &nameTail, const QByteArray &bytes) const;
    QString keepIn(const QString &base, const QString &nameTail, const QByteArray &bytes, bool ownerOnly) const;

    QString m_exportFolder;
    QDateTime m_now;
    QString m_lastResort;
};
