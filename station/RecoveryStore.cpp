#include "station/RecoveryStore.h"

#include "base/Clock.h"
#include "base/FileWrite.h"
#include "base/OwnFolder.h"
#include "base/QuorvelError.h"
#include "base/RegularFile.h"
#include "base/StateFolder.h"
#include "imaging/BmpWriter.h"
#include "imaging/ImageFile.h"
#include "strip/StripPages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <limits>
#include <cerrno>
#include <unistd.h>

namespace {

const QByteArray kEarlierHeader("quorvel-held 1"); // records without checks, no end
const QByteArray kHeader("quorvel-held 2");
const QString kListName = QStringLiteral("held.txt");
const QString kWhat = QStringLiteral("recovery store");
const QString kStampFormat = QStringLiteral("yyyyMMdd-HHmmss");
// The list holds codes and page names: a few MB at most. A longer one is refused from its size,
// before it is read.
constexpr qint64 kListMostBytes = 16 * 1024 * 1024;

// The names of the store's own files: its pages, and lists it left in place when they could
// not be set aside. No other name is ever opened or moved.
const QRegularExpression &pageName()
{
    static const QRegularExpression name(QStringLiteral("\\Apage-[0-9]{1,19}-[0-9]{1,19}\\.bmp\\z"));
    return name;
}
const QRegularExpression &leftListName()
{
    static const QRegularExpression name(QStringLiteral("\\Aheld-[0-9]{8}-[0-9]{6}(-[0-9]{1,4})?\\.txt\\z"));
    return name;
}

// CRC-32 (IEEE 802.3), the check at the end of each record.
quint32 Crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray CheckOf(const QByteArray &record)
{
    return QByteArray::number(Crc32(record), 16).rightJustified(8, '0');
}

QByteArray Checked(const QByteArray &record)
{
    return record + ' ' + CheckOf(record) + '\n';
}

void saveWhole(const QString &path, const QByteArray &bytes)
{
    try {
        FileWrite::Replace(path, bytes, QString(), 0600);
    } catch (const FileWrite::Failure &failure) {
        throw QuorvelError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, failure.reason));
    }
}

// A name in folder that is not taken yet: name itself, or its stem with "-2", "-3", ... added.
QString FreeName(const QString &folder, const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = name.left(dot);
    const QString ending = name.mid(dot);
    QString candidate = name;
    for (int n = 2; QFileInfo::exists(folder + QLatin1Char('/') + candidate) && n < 1000; ++n)
        candidate = QStringLiteral("%1-%2%3").arg(stem).arg(n).arg(ending);
    return candidate;
}

// Moves a file into another folder under a name not taken there, without ever replacing a file:
// a hard link and the old name removed, or, across file systems, a copy and the old name
// removed. Gives the system's reason when it can't, leaving the file where it was.
QString MoveWithoutReplacing(const QString &from, const QString &toFolder, const QString &name)
{
    const QString to = toFolder + QLatin1Char('/') + FreeName(toFolder, name);
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::link(source.constData(), target.constData()) != 0) {
        if (errno != EXDEV && errno != EPERM && errno != EOPNOTSUPP)
            return FileWrite::SystemReason(errno);
        // Copied only when it is a regular file, opened without blocking.
        RegularFile file(from);
        QByteArray bytes;
        if (!file.readAll(bytes, std::numeric_limits<qint64>::max()))
            return file.error();
        try {
            if (!FileWrite::CreateNew(to, bytes, 0600))
                return FileWrite::SystemReason(EEXIST);
        } catch (const FileWrite::Failure &failure) {
            return failure.reason;
        }
    }
    if (::unlink(source.constData()) != 0) {
        // Both names now hold it; the copy is the one the operator is pointed to.
        const int error = errno;
        QFile::remove(to);
        return FileWrite::SystemReason(error);
    }
    return QString();
}

} // namespace

// The list's text taken apart into its whole records.
struct RecoveryStore::List
{
    bool found = false; // there is a held.txt
    bool whole = true;
    QString damage;     // why it is not whole
    int records = 0;    // the whole records read
    int exported = 0;
    QStringList codes;
    QStringList pages; // file names, in strip order
    QStringList ahead;

    void parse(const QByteArray &text);
    QStringList files() const { return pages + ahead; }

private:
    void damaged(const QString &why)
    {
        whole = false;
        damage = why;
    }
};

void RecoveryStore::List::parse(const QByteArray &text)
{
    if (text.isEmpty())
        return damaged(QStringLiteral("it is empty"));
    QList<QByteArray> lines = text.split('\n');
    // What follows the last line end: nothing in a list written whole.
    const QByteArray tail = lines.takeLast();
    if (lines.isEmpty() || (lines.first() != kHeader && lines.first() != kEarlierHeader))
        return damaged(QStringLiteral("it does not start as a list of the store"));
    const bool checked = lines.first() == kHeader;
    bool closed = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const int lineNumber = int(i) + 1;
        if (closed)
            return damaged(QStringLiteral("it goes on after its end"));
        QByteArray record = lines[i];
        if (checked) {
            const qsizetype split = record.size() - 9;
            if (split < 1 || record.at(split) != ' ' || record.mid(split + 1) != CheckOf(record.left(split)))
                return damaged(QStringLiteral("line %1 is damaged").arg(lineNumber));
            record.truncate(split);
        }
        const qsizetype space = record.indexOf(' ');
        const QByteArray word = record.left(space);
        const QByteArray rest = space < 0 ? QByteArray() : record.mid(space + 1);
        if (checked && word == "end") {
            if (rest != QByteArray::number(records))
                return damaged(QStringLiteral("its end counts %1 records, not %2").arg(QString::fromLatin1(rest)).arg(records));
            closed = true;
            continue;
        }
        if (word == "exported") {
            bool ok = false;
            const int value = rest.toInt(&ok);
            if (!ok || value < 0)
                return damaged(QStringLiteral("line %1 is damaged").arg(lineNumber));
            exported = value;
        } else if (word == "code" && !rest.isEmpty()) {
            codes.append(QString::fromUtf8(rest));
        } else if (word == "page" || word == "ahead") {
            const QString file = QString::fromUtf8(rest);
            if (!pageName().match(file).hasMatch())
                return damaged(QStringLiteral("line %1 names a file that is not one of the store's pages").arg(lineNumber));
            (word == "page" ? pages : ahead).append(file);
        } else {
            return damaged(QStringLiteral("line %1 is not a record of the store").arg(lineNumber));
        }
        ++records;
    }
    if (!tail.isEmpty() || (checked && !closed))
        return damaged(QStringLiteral("it is cut short"));
}

// The folder as it is now, nothing changed: the list, the pages that can be read back, and the
// files of the store's own form that can't be offered.
struct RecoveryStore::Reading
{
    List list;
    Contents contents;
    std::vector<std::pair<PageKey, QString>> written; // the pages loaded, by the key each was given
    QStringList unreadable;                          // "<file> (<reason>)"
    QStringList unreadableFiles;
    QStringList missing; // page files the list names that are not there
    QStringList unnamed; // page files no list names, and lists left in place earlier
};

RecoveryStore::RecoveryStore(QString folder) : m_folder(std::move(folder)) {}

QString RecoveryStore::DefaultFolder()
{
    return StateFolder();
}

QString RecoveryStore::listPath() const
{
    return m_folder + QLatin1Char('/') + kListName;
}

bool RecoveryStore::requireFolder(bool create) const
{
    if (create) {
        const QString parent = QFileInfo(QDir::cleanPath(m_folder)).path();
        if (!QDir().mkpath(parent))
            throw QuorvelError(QStringLiteral("Cannot create the folder %1").arg(parent));
    }
    // Owner-only, like the work folder: the codes and the tickets are the operator's, and a
    // store reached through a link or in another account's folder would be theirs to change.
    return RequireOwnFolder(m_folder, kWhat, create);
}

RecoveryStore::Reading RecoveryStore::read() const
{
    Reading reading;
    if (!requireFolder(false))
        return reading;
    List &list = reading.list;
    // Only regular files, opened without blocking: a FIFO or a device put in the store's place
    // is refused, never waited on.
    RegularFile file(listPath());
    if (!file.missing()) {
        list.found = true;
        QByteArray text;
        if (file.readAll(text, kListMostBytes)) {
            list.parse(text);
        } else {
            list.whole = false;
            list.damage = QStringLiteral("it can't be read: %1").arg(file.error());
        }
    }

    Contents &contents = reading.contents;
    std::vector<QImage> ahead;
    std::vector<PageKey> aheadKeys;
    const auto loadPages = [&](const QStringList &files, std::vector<QImage> &into, std::vector<PageKey> &keys) {
        for (const QString &name : files) {
            if (reading.unreadableFiles.contains(name) || reading.missing.contains(name))
                continue;
            const QString path = m_folder + QLatin1Char('/') + name;
            const RegularFile pageFile(path);
            if (pageFile.missing()) {
                reading.missing.append(name);
                continue;
            }
            try {
                if (!pageFile.isOpen())
                    throw QuorvelError(pageFile.error());
                QImage page;
                try {
                    page = LoadImageFile(pageFile.path());
                } catch (const QuorvelError &error) {
                    throw QuorvelError(error.message().replace(pageFile.path(), path));
                }
                const PageKey key = PageKey::New();
                into.push_back(page);
                keys.push_back(key);
                reading.written.emplace_back(key, name);
            } catch (const QuorvelError &error) {
                reading.unreadableFiles.append(name);
                reading.unreadable.append(QStringLiteral("%1 (%2)").arg(name, error.message()));
            }
        }
    };
    loadPages(list.pages, contents.pages, contents.keys);
    loadPages(list.ahead, ahead, aheadKeys);
    contents.pages.insert(contents.pages.end(), ahead.begin(), ahead.end());
    contents.keys.insert(contents.keys.end(), aheadKeys.begin(), aheadKeys.end());
    contents.codes = list.codes;
    contents.exported = std::clamp(list.exported, 0, int(contents.codes.size()));

    const QStringList named = list.files();
    const QStringList entries =
        QDir(m_folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &entry : entries) {
        if ((pageName().match(entry).hasMatch() && !named.contains(entry)) || leftListName().match(entry).hasMatch())
            reading.unnamed.append(entry);
    }
    return reading;
}

RecoveryStore::Contents RecoveryStore::load()
{
    return load(QString(), CurrentLocalDateTime());
}

RecoveryStore::Contents RecoveryStore::load(const QString &reviewFolder, const QDateTime &now)
{
    m_written.clear();
    m_ahead.clear();
    m_loaded.reset();
    Reading reading = read();
    setAside(reading, reading.contents, reviewFolder, now);
    m_written = std::move(reading.written);
    m_loaded = reading.contents;
    return reading.contents;
}

void RecoveryStore::setAside(Reading &reading, Contents &contents, const QString &reviewFolder, const QDateTime &now)
{
    QStringList files;
    const List &list = reading.list;
    if (list.found && !list.whole) {
        contents.notes.append(QStringLiteral("The list %1 of the recovery store is not whole (%2): only the %3 "
                                             "record(s) before that are offered.")
                                  .arg(kListName, list.damage)
                                  .arg(list.records));
        files.append(kListName);
    }
    if (!reading.missing.isEmpty()) {
        // Nothing to set aside: the note only says what the list named.
        contents.notes.append(QStringLiteral("Page file(s) named by the list that are missing: %1.")
                                  .arg(reading.missing.join(QStringLiteral(", "))));
    }
    if (!reading.unreadable.isEmpty()) {
        contents.notes.append(QStringLiteral("Page file(s) named by the list that can't be read: %1.")
                                  .arg(reading.unreadable.join(QStringLiteral(", "))));
        files += reading.unreadableFiles;
    }
    if (!reading.unnamed.isEmpty()) {
        contents.notes.append(QStringLiteral("File(s) of the recovery store that no list names: %1.")
                                  .arg(reading.unnamed.join(QStringLiteral(", "))));
        files += reading.unnamed;
    }
    if (files.isEmpty())
        return;

    const QString stamp = now.toString(kStampFormat);
    QStringList moved;
    QStringList left;
    QString why;
    QString target;
    if (reviewFolder.isEmpty()) {
        why = QStringLiteral("no review folder is set");
    } else {
        target = reviewFolder + QStringLiteral("/held-") + stamp;
        if (!QDir().mkpath(target))
            why = QStringLiteral("Cannot create the folder %1").arg(target);
    }
    for (const QString &file : std::as_const(files)) {
        const QString reason =
            why.isEmpty() ? MoveWithoutReplacing(m_folder + QLatin1Char('/') + file, target, file) : why;
        if (reason.isEmpty()) {
            moved.append(file);
            continue;
        }
        if (why.isEmpty())
            why = reason;
        QString kept = file;
        if (file == kListName) {
            // Renamed in place, so that the next keep does not write over it.
            kept = FreeName(m_folder, QStringLiteral("held-%1.txt").arg(stamp));
            if (!QFile::rename(listPath(), m_folder + QLatin1Char('/') + kept))
                kept = file;
        }
        left.append(kept);
    }
    if (!moved.isEmpty())
        contents.notes.append(
            QStringLiteral("Set aside in %1: %2.").arg(target, moved.join(QStringLiteral(", "))));
    if (!left.isEmpty())
        contents.notes.append(QStringLiteral("Left in the recovery store %1 (%2): %3.")
                                  .arg(m_folder, why, left.join(QStringLiteral(", "))));
}

void RecoveryStore::keep(const QStringList &codes, int exported, const StripPages &pages)
{
    requireFolder(true);
    m_loaded.reset();
    std::vector<std::pair<PageKey, QString>> written;
    std::vector<std::pair<PageKey, QString>> fresh; // written by this keep
    int records = 0;
    QByteArray list = kHeader + '\n';
    const auto record = [&list, &records](const QByteArray &text) {
        list += Checked(text);
        ++records;
    };
    record("exported " + QByteArray::number(exported));
    for (const QString &code : codes)
        record("code " + code.toUtf8());
    // A page's file: the one written before for the same key, or a new one.
    const auto fileOf = [this, &written, &fresh](const PageKey &pageKey, const QImage &page) {
        QString name;
        for (const auto &[key, file] : m_written) {
            if (key == pageKey)
                name = file;
        }
        for (const auto &[key, file] : fresh) {
            if (key == pageKey)
                name = file;
        }
        if (name.isEmpty()) {
            name = QStringLiteral("page-%1-%2.bmp").arg(QDateTime::currentMSecsSinceEpoch()).arg(++m_serial);
            saveWhole(m_folder + QLatin1Char('/') + name, BmpWriter::Encode(page));
            fresh.emplace_back(pageKey, name);
        }
        written.emplace_back(pageKey, name);
        return name;
    };
    try {
        for (int i = 0; i < pages.imageCount(); ++i) {
            const PageKey key = pages.key(i);
            // Moved: its file is now one of the strip's, and it is no longer written as "ahead".
            std::erase_if(m_ahead, [&key](const auto &sheet) { return sheet.first == key; });
            if (pages.isFinished(i))
                continue;
            record("page " + fileOf(key, pages.image(i)).toUtf8());
        }
        for (const auto &[key, sheet] : m_ahead)
            record("ahead " + fileOf(key, sheet).toUtf8());
        list += Checked("end " + QByteArray::number(records));
        saveWhole(listPath(), list);
    } catch (...) {
        // The files written for a list that was not written are the store's still: the next
        // keep removes them unless it names them.
        m_written.insert(m_written.end(), fresh.begin(), fresh.end());
        throw;
    }
    // Only now are the files the list no longer names free to go; only files the store wrote
    // or read from its own list are ever removed.
    for (const auto &[key, file] : m_written) {
        const bool named = std::any_of(written.begin(), written.end(),
                                       [&file = file](const auto &entry) { return entry.second == file; });
        if (!named)
            QFile::remove(m_folder + QLatin1Char('/') + file);
    }
    m_written = std::move(written);
}

void RecoveryStore::keepReadAhead(const QImage &sheet, const PageKey &key)
{
    m_ahead.emplace_back(key, sheet);
}

QStringList RecoveryStore::accountedFiles() const
{
    QStringList files;
    for (const auto &[key, file] : m_written)
        files.append(file);
    RegularFile list(listPath());
    QByteArray text;
    if (list.readAll(text, kListMostBytes)) {
        List named;
        named.parse(text);
        files += named.files();
    }
    files.removeDuplicates();
    return files;
}

void RecoveryStore::clear()
{
    m_ahead.clear();
    m_loaded.reset();
    if (!requireFolder(false)) {
        m_written.clear();
        return;
    }
    const QStringList files = accountedFiles();
    QFile::remove(listPath());
    for (const QString &file : files)
        QFile::remove(m_folder + QLatin1Char('/') + file);
    m_written.clear();
}

QString RecoveryStore::Question(const Contents &contents)
{
    // Asked after a crash or a kill, and after a clean exit that left codes unexported: the text
    // holds for both.
    return QCoreApplication::translate("RecoveryStore",
                                       "The last run of Quorvel left %1 code(s) waiting for export and %2 page(s) "
                                       "in the strip. Restore them? Discarding keeps a copy in the review folder.")
        .arg(contents.codes.size() - contents.exported)
        .arg(contents.pages.size());
}

QString RecoveryStore::copyTo(const QString &reviewFolder, const QDateTime &now) const
{
    const Contents contents = m_loaded ? *m_loaded : read().contents;
    const QString copy = reviewFolder + QStringLiteral("/held-") + now.toString(kStampFormat);
    if (!QDir().mkpath(copy))
        throw QuorvelError(QStringLiteral("Cannot create the folder %1").arg(copy));
    QByteArray codes;
    for (int i = 0; i < contents.codes.size(); ++i)
        codes += contents.codes[i].toUtf8() + (i < contents.exported ? " (exported)" : "") + "\r\n";
    saveWhole(copy + QStringLiteral("/codes.txt"), codes);
    for (size_t i = 0; i < contents.pages.size(); ++i)
        saveWhole(copy + QStringLiteral("/page-%1.bmp").arg(i + 1), BmpWriter::Encode(contents.pages[i]));
    return copy;
}
