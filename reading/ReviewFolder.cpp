/*
 * Keeps what a run did not file (pages as lossless PNG, code lists as text, earlier files byte for
 * byte) under a fresh name in the day's review folder. Every public keep method turns its input
 * into bytes and hands them to keep, which tries the export folder first and falls back to the
 * last-resort folder, made owner-only. keepIn picks the name from the time of day in m_now, a seq
 * one above the highest already there, and the given tail, and creates the file exclusively. Open
 * chooses which day folder the Review button shows.
 */
#include "reading/ReviewFolder.h"

#include "base/Clock.h"
#include "base/FileWrite.h"
#include "base/FolderOpener.h"
#include "base/QuorvelError.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace
{

// The highest seq of the files already kept in folder; 0 for none.
int highestSeq(const QDir &folder)
{
    // Matches the <hhmmss>_<seq>_ start that keepIn writes and captures the seq:
    // "143005_12_unread.png" gives 12. Names of any other form are not counted.
    static const QRegularExpression kept(QStringLiteral("^\\d{6}_(\\d+)_"));
    int highest = 0;
    // Hidden and system files count too, so a seq held by any file is never reused.
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch match = kept.match(name);
        if (match.hasMatch())
            highest = std::max(highest, match.captured(1).toInt());
    }
    return highest;
}

// Qt's PNG quality 80 is zlib's fastest level. The page is kept while the window and the pass
// wait: an A4 page at 200 dpi takes under a quarter of the default level's time, for a file a
// tenth larger.
constexpr int kFastestPngQuality = 80;

// A page as it was scanned, lossless.
QByteArray pngBytes(const QImage &page)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // A null page or a failed encoding throws here, so keep is never handed an empty PNG.
    if (page.isNull() || !page.save(&buffer, "PNG", kFastestPngQuality))
        throw QuorvelError(QStringLiteral("The page could not be made into a PNG image"));
    return png;
}

} // namespace

QString ReviewFolder::Path(const QString &exportFolder, const QDate &date)
{
    return exportFolder + QStringLiteral("/review/") + DayStamp(date);
}

ReviewFolder::Opening ReviewFolder::Open(const QString &exportFolder, const QDate &date, FolderOpener &opener,
                                        const QString &lastResort)
{
    const auto holdsFiles = [](const QString &folder) {
        return !QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty();
    };
    // With no export folder set, folder stays empty and only the last-resort folder can be opened.
    const QString folder = exportFolder.isEmpty() ? QString() : Path(exportFolder, date);
    // The last-resort folder wins only when it holds files and the export one is unnamed, missing
    // or empty: an empty export review folder beside a last-resort one holding an unread.png opens
    // the last-resort one.
    if (!lastResort.isEmpty() && (folder.isEmpty() || !holdsFiles(folder)) && holdsFiles(Path(lastResort, date))) {
        const QString kept = Path(lastResort, date);
        return {kept, opener.openFolder(kept)};
    }
    if (exportFolder.isEmpty())
        return {};
    // mkpath would also make a missing export folder, so the day folder is made only under an
    // existing one; otherwise the path is still returned and the opener tried.
    if (QFileInfo(exportFolder).isDir())
        QDir().mkpath(folder);
    return {folder, opener.openFolder(folder)};
}

ReviewFolder::ReviewFolder(const QString &exportFolder, const QDateTime &now, const QString &lastResort)
    : m_exportFolder(exportFolder), m_now(now), m_lastResort(lastResort)
{
}

QString ReviewFolder::keepClearedCodes(const QStringList &codes) const
{
    QByteArray text;
    for (const QString &code : codes)
        text += code.toUtf8() + "\r\n";
    return keep(QStringLiteral("cleared.txt"), text);
}

QString ReviewFolder::keepClearedPage(const QImage &page) const
{
    return keep(QStringLiteral("cleared.png"), pngBytes(page));
}

QString ReviewFolder::keepEarlierList(const QString &listPath) const
{
    QFile earlier(listPath);
    if (!earlier.open(QIODevice::ReadOnly))
        throw QuorvelError(QStringLiteral("Cannot read \"%1\". %2").arg(listPath, earlier.errorString()));
    return keep(QFileInfo(listPath).fileName(), earlier.readAll());
}

bool ReviewFolder::isLastResort(const QString &keptPath) const
{
    // The trailing slash keeps a sibling folder whose name merely begins with the day folder's
    // from counting.
    return !m_lastResort.isEmpty() && keptPath.startsWith(Path(m_lastResort, m_now.date()) + QLatin1Char('/'));
}

QString ReviewFolder::keepUnread(const QImage &scanned) const
{
    return keep(QStringLiteral("unread.png"), pngBytes(scanned));
}

QString ReviewFolder::keepRefused(const QImage &scanned) const
{
    return keep(QStringLiteral("refused.png"), pngBytes(scanned));
}

QString ReviewFolder::keepNotFiled(const QImage &scanned) const
{
    return keep(QStringLiteral("notfiled.png"), pngBytes(scanned));
}

QString ReviewFolder::keepDeleted(const QImage &page) const
{
    return keep(QStringLiteral("deleted.png"), pngBytes(page));
}

QString ReviewFolder::keepReplaced(const QString &filedPath, const QString &ticketCode) const
{
    QFile earlier(filedPath);
    if (!earlier.open(QIODevice::ReadOnly))
        throw QuorvelError(
            QStringLiteral("Cannot read \"%1\". %2").arg(filedPath, earlier.errorString()));
    return keep(ticketCode + QStringLiteral(".bmp"), earlier.readAll());
}

QString ReviewFolder::keep(const QString &nameTail, const QByteArray &bytes) const
{
    try {
        if (m_exportFolder.isEmpty())
            throw QuorvelError(QStringLiteral("no export folder is set"));
        if (!QFileInfo(m_exportFolder).isDir())
            throw QuorvelError(QStringLiteral("the export folder \"%1\" does not exist").arg(m_exportFolder));
        return keepIn(m_exportFolder, nameTail, bytes, false);
    } catch (const QuorvelError &) {
        // Without a last-resort folder the export folder's error goes up unchanged.
        if (m_lastResort.isEmpty())
            throw;
        try {
            // The last-resort copy is written owner-only (0600, folders 0700).
            return keepIn(m_lastResort, nameTail, bytes, true);
        } catch (const QuorvelError &) {
        }
        throw; // the export folder's reason: that is the folder the operator set
    }
}

QString ReviewFolder::keepIn(const QString &base, const QString &nameTail, const QByteArray &bytes,
                             bool ownerOnly) const
{
    const QString folder = Path(base, m_now.date());
    // A failed mkpath names the base folder, not the day folder, in its message.
    if (!QDir().mkpath(folder))
        throw QuorvelError(QStringLiteral("the export folder \"%1\" is not writable").arg(base));
    if (ownerOnly) {
        // The operator's tickets, outside any folder the operator chose: nobody else reads them.
        const auto ownerOnlyMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        // Both the review folder and the day folder are restricted; the base folder itself is left
        // as it is.
        QFile::setPermissions(base + QStringLiteral("/review"), ownerOnlyMode);
        QFile::setPermissions(folder, ownerOnlyMode);
    }
    // One object gives every file the same time of day, taken from m_now, so its files differ by
    // seq alone.
    const QString time = m_now.time().toString(QStringLiteral("HHmmss"));
    // Another station or a second window may keep pages in the same folder at the same time:
    // a name that has been taken meanwhile is passed over, never written into.
    for (int seq = highestSeq(QDir(folder)) + 1;; ++seq) {
        // %1 and %2 take folder and time, then %3 the seq and %4 the tail:
        // "<folder>/143005_13_unread.png".
        const QString path = QStringLiteral("%1/%2_%3_%4").arg(folder, time).arg(seq).arg(nameTail);
        try {
            // CreateNew returning false means the name is taken, so the loop tries the next seq.
            if (!FileWrite::CreateNew(path, bytes, ownerOnly ? 0600 : 0666))
                continue;
        } catch (const FileWrite::Failure &failure) {
            // The failed step picks the message: create or write.
            const QString text = failure.step == FileWrite::Failure::Step::Create
                                     ? QStringLiteral("Cannot create file \"%1\". %2")
                                     : QStringLiteral("Cannot write file \"%1\". %2");
            throw QuorvelError(text.arg(path, failure.reason));
        }
        return path;
    }
}
