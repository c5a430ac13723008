#include "station/RecoveryStore.h"

#include "base/FileWrite.h"
#include "base/QuorvelError.h"
#include "base/StateFolder.h"
#include "imaging/BmpWriter.h"
#include "imaging/ImageFile.h"
#include "strip/StripPages.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace {

const QByteArray kListHeader("quorvel-held 1");

void saveWhole(const QString &path, const QByteArray &bytes)
{
    try {
        FileWrite::Replace(path, bytes, QString(), 0600);
    } catch (const FileWrite::Failure &failure) {
        throw QuorvelError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, failure.reason));
    }
}

} // namespace

RecoveryStore::RecoveryStore(QString folder) : m_folder(std::move(folder)) {}

QString RecoveryStore::DefaultFolder()
{
    return StateFolder();
}

QString RecoveryStore::listPath() const
{
    return m_folder + QStringLiteral("/held.txt");
}

void RecoveryStore::makeFolder() const
{
    if (!QDir().mkpath(m_folder))
        throw QuorvelError(QStringLiteral("Cannot create the folder %1").arg(m_folder));
    // Owner-only, like the work folder: the codes and the tickets are the operator's.
    QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

RecoveryStore::Contents RecoveryStore::load()
{
    Contents contents;
    m_written.clear();
    m_ahead = QImage();
    QFile list(listPath());
    if (!list.open(QIODevice::ReadOnly))
        return contents;
    const QList<QByteArray> lines = list.readAll().split('\n');
    std::vector<QImage> ahead;
    if (lines.isEmpty() || lines.first() != kListHeader)
        return contents;
    for (const QByteArray &line : lines.mid(1)) {
        const qsizetype space = line.indexOf(' ');
        const QByteArray word = line.left(space);
        const QString rest = space < 0 ? QString() : QString::fromUtf8(line.mid(space + 1));
        if (word == "exported") {
            contents.exported = rest.toInt();
        } else if (word == "code") {
            contents.codes.append(rest);
        } else if (word == "page" || word == "ahead") {
            const QString path = m_folder + QLatin1Char('/') + rest;
            try {
                const QImage page = LoadImageFile(path);
                (word == "page" ? contents.pages : ahead).push_back(page);
                m_written.emplace_back(page.cacheKey(), rest);
            } catch (const QuorvelError &) {
                // A page that can't be read back is lost; the others and the codes still count.
            }
        }
    }
    contents.pages.insert(contents.pages.end(), ahead.begin(), ahead.end());
    contents.exported = std::clamp(contents.exported, 0, int(contents.codes.size()));
    return contents;
}

void RecoveryStore::keep(const QStringList &codes, int exported, const StripPages &pages)
{
    makeFolder();
    std::vector<std::pair<qint64, QString>> written;
    QByteArray list = kListHeader + '\n';
    list += "exported " + QByteArray::number(exported) + '\n';
    for (const QString &code : codes)
        list += "code " + code.toUtf8() + '\n';
    // A page's file: the one written before for the same image, or a new one.
    const auto fileOf = [this, &written](const QImage &page) {
        QString name;
        for (const auto &[key, file] : m_written) {
            if (key == page.cacheKey())
                name = file;
        }
        if (name.isEmpty()) {
            name = QStringLiteral("page-%1-%2.bmp")
                       .arg(QDateTime::currentMSecsSinceEpoch())
                       .arg(++m_serial);
            saveWhole(m_folder + QLatin1Char('/') + name, BmpWriter::Encode(page));
        }
        written.emplace_back(page.cacheKey(), name);
        return name;
    };
    bool aheadInStrip = false;
    for (int i = 0; i < pages.imageCount(); ++i) {
        const QImage &page = pages.image(i);
        aheadInStrip = aheadInStrip || (!m_ahead.isNull() && page.cacheKey() == m_ahead.cacheKey());
        list += "page " + fileOf(page).toUtf8() + '\n';
    }
    if (aheadInStrip)
        m_ahead = QImage(); // moved: its file is now one of the strip's
    else if (!m_ahead.isNull())
        list += "ahead " + fileOf(m_ahead).toUtf8() + '\n';
    saveWhole(listPath(), list);
    // Only now are the files the list no longer names free to go.
    const QStringList files = QDir(m_folder).entryList({QStringLiteral("page-*.bmp")}, QDir::Files);
    for (const QString &file : files) {
        const bool named = std::any_of(written.begin(), written.end(),
                                       [&file](const auto &entry) { return entry.second == file; });
        if (!named)
            QFile::remove(m_folder + QLatin1Char('/') + file);
    }
    m_written = std::move(written);
}

void RecoveryStore::keepReadAhead(const QImage &sheet)
{
    m_ahead = sheet;
}

void RecoveryStore::clear()
{
    m_ahead = QImage();
    QFile::remove(listPath());
    const QStringList files = QDir(m_folder).entryList({QStringLiteral("page-*.bmp")}, QDir::Files);
    for (const QString &file : files)
        QFile::remove(m_folder + QLatin1Char('/') + file);
    m_written.clear();
}

QString RecoveryStore::Question(const Contents &contents)
{
    // Asked after a crash or a kill, and after a clean exit that left codes unexported: the text
    // holds for both.
    return QStringLiteral("The last run of Quorvel left %1 code(s) waiting for export and %2 page(s) "
                          "in the strip. Restore them? Discarding keeps a copy in the review folder.")
        .arg(contents.codes.size() - contents.exported)
        .arg(contents.pages.size());
}

QString RecoveryStore::copyTo(const QString &reviewFolder, const QDateTime &now) const
{
    RecoveryStore source(m_folder);
    const Contents contents = source.load();
    const QString copy = reviewFolder + QStringLiteral("/held-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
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
