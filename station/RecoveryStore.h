#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>
#include "strip/PageKey.h"

#include <optional>
#include <vector>

class StripPages;

// What the window holds that a crash, a kill or a power cut would lose: the codes waiting for
// export and the strip's pages. It is kept on disk as it changes, in a folder that outlives a
// reboot ($XDG_STATE_HOME/quorvel/), and offered back at the next start.
//
// The folder holds one list, "held.txt", and a BMP per page (24-bit or the page's own depth),
// named "page-<ms>-<serial>.bmp". The list is UTF-8: a first line "quorvel-held 2", then one
// record a line: "exported <n>", one "code <text>" per code, one "page <file>" per page in strip
// order, and an "ahead <file>" for each sheet scanned ahead that is not in the strip yet (up to
// two, oldest first, after the pages: where a release would put them). Each
// record ends with a space and the CRC-32 of the record before it (8 hex digits), and a last
// record "end <number of records before it>" closes the list, so a list cut short or damaged
// is told from a whole one. A list of the earlier form ("quorvel-held 1", records without a
// check and no end) is still read; the next keep writes the new form.
//
// A page's file is written whole under a name of its own before the list that names it is
// renamed into place, so the list always names whole files and a kill at any moment leaves the
// last list or the one before it. The store removes only files it accounts for: those its list
// names and those it wrote itself. What it can't account for (a damaged list, a page file that
// can't be read, a page file no list names) is set aside, never removed.
//
// The folder must be the account's own: a symbolic link, or a folder of another user, is
// refused (QuorvelError "The recovery store <folder> is refused: <reason>") before anything is
// read, written or removed through it. Only names of the store's own form are ever opened.
class RecoveryStore
{
public:
    struct Contents
    {
        QStringList codes;
        int exported = 0; // how many of the codes, from the first, were exported
        std::vector<QImage> pages;
        std::vector<PageKey> keys; // each page's key: the strip takes it with the page
        // What the store found that it could not offer and where that went, one sentence each,
        // for the operator: a list cut short or damaged, a page file that can't be read or that
        // no list names, and the folder they were set aside in.
        QStringList notes;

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

    // What the folder keeps now: the whole records of the list, the pages that can be read back.
    // The pages loaded here count as already written, so keeping them again writes only the
    // list. The sheets that were scanned ahead come after the strip's pages, in the order they
    // were scanned, where they would have gone. What can't be offered is moved to <reviewFolder>/held-<yyyyMMdd-HHmmss>/ (the list
    // as it was, under its own name), or left in the store folder when that folder can't be
    // written (a damaged list renamed there to held-<yyyyMMdd-HHmmss>.txt, so the next keep
    // does not replace it; such files are set aside again at the next load). contents.notes
    // says what happened. Throws QuorvelError when the folder is refused or can't be read.
    Contents load(const QString &reviewFolder, const QDateTime &now);
    // The same without a review folder: what can't be offered stays in the store folder.
    Contents load();

    // A sheet scanned ahead: out of the feeder, not yet a page of the strip; kept after those
    // scanned ahead before it. Each keep() writes every one of them as "ahead", in order; the
    // keep() that finds its key among the pages names the same file as a page, so it moves into
    // the strip's record without a copy and is no longer "ahead".
    void keepReadAhead(const QImage &sheet, const PageKey &key);

    // Writes what is to be kept: the pages not written yet, then the list, then removes the page
    // files of the store that the list no longer names. A page is known by its key: one written
    // before under the same key keeps its file. A page the running pass has finished with
    // (StripPages::isFinished) is not kept: what became of it is in the codes, the day folder or
    // the review folder, so a restore after a kill mid-pass offers only the pages still to read.
    // Throws QuorvelError when the folder is refused or a file can't be written.
    void keep(const QStringList &codes, int exported, const StripPages &pages);

    // Removes the list and every page file it accounts for: nothing is kept.
    void clear();

    // The one question asked at start-up about what an earlier run left.
    static QString Question(const Contents &contents);
    static constexpr char kRestore[] = QT_TRANSLATE_NOOP("RecoveryStore", "Restore");
    static constexpr char kDiscard[] = QT_TRANSLATE_NOOP("RecoveryStore", "Discard");

    // A copy for the operator to look at, in <reviewFolder>/held-<yyyyMMdd-HHmmss>/: the codes
    // in "codes.txt" (CR LF after each, the exported ones marked " (exported)") and the pages as
    // page-<n>.bmp counted from 1. It is what the last load() offered, or, after a keep() or
    // without a load(), what the folder keeps now. Returns the copy's folder. Throws
    // QuorvelError on failure.
    QString copyTo(const QString &reviewFolder, const QDateTime &now) const;

private:
    struct List;
    struct Reading;
    Reading read() const;
    bool requireFolder(bool create) const;
    QString listPath() const;
    QStringList accountedFiles() const;
    void setAside(Reading &reading, Contents &contents, const QString &reviewFolder, const QDateTime &now);

    QString m_folder;
    // Pages on disk that the store accounts for, by the page's key: a page that did not change
    // since it was written keeps its file.
    std::vector<std::pair<PageKey, QString>> m_written;
    quint64 m_serial = 0;
    std::vector<std::pair<PageKey, QImage>> m_ahead; // the sheets read ahead that wait, oldest first
    std::optional<Contents> m_loaded; // what the last load() offered, until the next keep()
};
