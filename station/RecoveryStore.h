#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>
#include <vector>

class StripPages;

// What the window holds that a crash, a kill or a power cut would lose: the codes waiting for
// export and the strip's pages. It is kept on disk as it changes, in a folder that outlives a
// reboot ($XDG_STATE_HOME/quorvel/), and offered back at the next start.
//
// The folder holds one list, "held.txt" (UTF-8: a first line "quorvel-held 1", then
// "exported <n>", one "code <text>" line per code, one "page <file>" line per page in strip
// order, and an "ahead <file>" line for a sheet scanned ahead that is not in the strip yet), and
// a 24-bit-or-own-depth BMP per page. A page's file is written whole under a name of
// its own before the list that names it is renamed into place, so the list always names whole
// files and a kill at any moment leaves the last list or the one before it.
class RecoveryStore
{
public:
    struct Contents
    {
        QStringList codes;
        int exported = 0; // how many of the codes, from the first, were exported
        std::vector<QImage> pages;

        bool isEmpty() const { return codes.isEmpty() && pages.empty(); }
        // A clean exit may leave this: an empty strip, and every code exported.
        bool nothingToLose() const { return pages.empty() && exported >= codes.size(); }
    };

    // folder: where the store is kept; made owner-only (0700) on the first write.
    explicit RecoveryStore(QString folder);

    // $XDG_STATE_HOME/quorvel/, or ~/.local/state/quorvel/ when XDG_STATE_HOME is unset, empty
    // or not absolute (Qt has no state location to ask).
    static QString DefaultFolder();

    QString folder() const { return m_folder; }

    // What the folder keeps now; empty when nothing is kept or the list is unreadable. The
    // pages loaded here count as already written, so keeping them again writes only the list.
    // A sheet that was scanned ahead comes after the strip's pages, where it would have gone.
    Contents load();

    // A sheet scanned ahead: out of the feeder, not yet a page of the strip. The next keep()
    // writes it as "ahead"; the keep() that finds it among the pages names the same file as a
    // page, so it moves into the strip's record without a copy.
    void keepReadAhead(const QImage &sheet);

    // Writes what is to be kept: the pages not written yet, then the list, then removes page files
    // the list no longer names. Throws QuorvelError when the folder or a file can't be written.
    void keep(const QStringList &codes, int exported, const StripPages &pages);

    // Removes the list and every page file: nothing is kept.
    void clear();

    // The one question asked at start-up about what an earlier run left.
    static QString Question(const Contents &contents);
    static constexpr char kRestore[] = "Restore";
    static constexpr char kDiscard[] = "Discard";

    // A copy for the operator to look at, in <reviewFolder>/held-<yyyyMMdd-HHmmss>/: the codes
    // in "codes.txt" (CR LF after each, the exported ones marked " (exported)") and the pages as
    // page-<n>.bmp counted from 1. Returns the copy's folder. Throws QuorvelError on failure.
    QString copyTo(const QString &reviewFolder, const QDateTime &now) const;

private:
    void makeFolder() const;
    QString listPath() const;

    QString m_folder;
    // Pages already on disk, by the image's cache key: a page that did not change since it was
    // written keeps its file.
    std::vector<std::pair<qint64, QString>> m_written;
    quint64 m_serial = 0;
    QImage m_ahead; // null when no sheet read ahead waits
};
