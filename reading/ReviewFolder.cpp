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
    static const QRegularExpression kept(QStringLiteral("^\\d{6}_(\\d+)_"));
    int highest = 0;
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch match = kept.match(name);
        if (match.hasMatch())
            highest = std::max(highest, match.captured(1).toInt());
    }
    return highest;
}

} // namespace

QString ReviewFolder::Path(const QString &exportFolder, const QDate &date)
{
    return exportFolder + QStringLiteral("/review/") + DayStamp(date);
}

void ReviewFolder::Open(const QString &exportFolder, const QDate &date, FolderOpener &opener)
{
    if (exportFolder.isEmpty())
        return;
    const QString folder = Path(exportFolder, date);
    if (QFileInfo(exportFolder).isDir())
        QDir().mkpath(folder);
    opener.openFolder(folder);
}

ReviewFolder::ReviewFolder(const QString &exportFolder, const QDateTime &now)
    : m_exportFolder(exportFolder), m_now(now)
{
}

QString ReviewFolder::keepUnread(const QImage &scanned) const
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (scanned.isNull() || !scanned.save(&buffer, "PNG"))
        throw QuorvelError(QStringLiteral("The page could not be made into a PNG image"));
    return keep(QStringLiteral("unread.png"), png);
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
    if (m_exportFolder.isEmpty())
        throw QuorvelError(QStringLiteral("no export folder is set"));
    if (!QFileInfo(m_exportFolder).isDir())
        throw QuorvelError(
            QStringLiteral("the export folder \"%1\" does not exist").arg(m_exportFolder));
    const QString folder = Path(m_exportFolder, m_now.date());
    if (!QDir().mkpath(folder))
        throw QuorvelError(
            QStringLiteral("the export folder \"%1\" is not writable").arg(m_exportFolder));
    const QString time = m_now.time().toString(QStringLiteral("HHmmss"));
    // Another station or a second window may keep pages in the same folder at the same time:
    // a name that has been taken meanwhile is passed over, never written into.
    for (int seq = highestSeq(QDir(folder)) + 1;; ++seq) {
        const QString path = QStringLiteral("%1/%2_%3_%4").arg(folder, time).arg(seq).arg(nameTail);
        try {
            if (!FileWrite::CreateNew(path, bytes))
                continue;
        } catch (const FileWrite::Failure &failure) {
            const QString text = failure.step == FileWrite::Failure::Step::Create
                                     ? QStringLiteral("Cannot create file \"%1\". %2")
                                     : QStringLiteral("Cannot write file \"%1\". %2");
            throw QuorvelError(text.arg(path, failure.reason));
        }
        return path;
    }
}
