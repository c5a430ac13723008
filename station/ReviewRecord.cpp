/*
 * Reads and appends to a day's review record, kFileName in the review folder: one line per event,
 * tab-separated fields each escaped with EscapeReaderField. load() turns each line into an item,
 * or into a filing or decision on an item, through take(), then adds every file of the folder and
 * its subfolders that no line names, its kind taken from its name. append() writes one line by
 * replacing the whole file with the text now on disk plus that line, then passes the same fields
 * to take(), so memory matches what a later load() would read. m_text holds the record's bytes and
 * m_items the items, in the order the lines came until load() sorts them.
 */
#include "station/ReviewRecord.h"

#include "base/FileWrite.h"
#include "base/QuorvelError.h"
#include "reading/HeadlessReader.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

#include <pwd.h>
#include <unistd.h>

namespace {

// Times are written and read back in this one format, to the second and without a zone; a field
// that does not match it reads as an invalid QDateTime.
const QString kTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

struct Word
{
    ReviewItem::Kind kind;
    const char *word;
};
// The kind's word in the third field of an "item" line; take() reads a word not in this table as
// Kept.
constexpr Word kKinds[] = {
    {ReviewItem::Kind::Unread, "unread"},   {ReviewItem::Kind::Refused, "refused"},
    {ReviewItem::Kind::NotFiled, "notfiled"}, {ReviewItem::Kind::Cleared, "cleared"},
    {ReviewItem::Kind::Held, "held"},       {ReviewItem::Kind::Deleted, "deleted"},
    {ReviewItem::Kind::Kept, "kept"},
};

struct DecisionWord
{
    ReviewItem::Decision decision;
    const char *word;
};
// Decision::None has no word: DecisionText gives an empty text for it, and take() leaves the
// decision as it was for a word not here.
constexpr DecisionWord kDecisions[] = {
    {ReviewItem::Decision::ReadLonger, "readlonger"},
    {ReviewItem::Decision::Keyed, "keyed"},
    {ReviewItem::Decision::SetAside, "setaside"},
    {ReviewItem::Decision::Deleted, "deleted"},
};

QString KindWord(ReviewItem::Kind kind)
{
    for (const Word &w : kKinds)
        if (w.kind == kind)
            return QString::fromLatin1(w.word);
    return QStringLiteral("kept");
}

QString DecisionText(ReviewItem::Decision decision)
{
    for (const DecisionWord &w : kDecisions)
        if (w.decision == decision)
            return QString::fromLatin1(w.word);
    return QString();
}

// EscapeReaderField undone.
QString Unescape(const QString &field)
{
    QString text;
    text.reserve(field.size());
    // A backslash followed by 'x' and two hex digits gives that character, by 't', 'n' or 'r' the
    // control character, and by any other character that character itself, so a doubled backslash
    // gives one; a lone backslash at the end is kept as it is.
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] != QLatin1Char('\\') || i + 1 == field.size()) {
            text += field[i];
            continue;
        }
        const QChar next = field[++i];
        bool hex = false;
        // When the two characters after 'x' are not hex, hex stays false and the 'x' itself is
        // taken by the step below.
        const ushort code = next == QLatin1Char('x') ? field.mid(i + 1, 2).toUShort(&hex, 16) : 0;
        if (hex) {
            text += QChar(code);
            i += 2;
            continue;
        }
        text += next == QLatin1Char('t') ? QChar(u'\t')
                : next == QLatin1Char('n') ? QChar(u'\n')
                : next == QLatin1Char('r') ? QChar(u'\r')
                                           : next;
    }
    return text;
}

} // namespace

ReviewRecord::ReviewRecord(QString folder) : m_folder(std::move(folder)) {}

QString ReviewRecord::path() const
{
    return m_folder + QLatin1Char('/') + QLatin1String(kFileName);
}

ReviewItem::Kind ReviewRecord::KindOfName(const QString &file)
{
    // A name with a slash is a held page only when it is page-*.bmp directly inside one held-*
    // folder; any other nested file is kept for the record only.
    static const QRegularExpression heldPage(QStringLiteral("\\Aheld-[^/]+/page-[^/]*\\.bmp\\z"));
    if (file.contains(QLatin1Char('/')))
        return heldPage.match(file).hasMatch() ? ReviewItem::Kind::Held : ReviewItem::Kind::Kept;
    const struct
    {
        const char *ending;
        ReviewItem::Kind kind;
    } endings[] = {
        {"_unread.png", ReviewItem::Kind::Unread},     {"_refused.png", ReviewItem::Kind::Refused},
        {"_notfiled.png", ReviewItem::Kind::NotFiled}, {"_cleared.png", ReviewItem::Kind::Cleared},
        {"_deleted.png", ReviewItem::Kind::Deleted},
    };
    for (const auto &e : endings)
        if (file.endsWith(QLatin1String(e.ending)))
            return e.kind;
    return ReviewItem::Kind::Kept;
}

QString ReviewRecord::Account()
{
    // The effective user's login name, or the user's number when the system has no entry for it.
    if (const passwd *entry = getpwuid(geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(geteuid());
}

void ReviewRecord::load()
{
    m_items.clear();
    m_text.clear();
    QFile record(path());
    if (record.open(QIODevice::ReadOnly)) {
        m_text = record.readAll();
        // Fields are unescaped only after the split, so a tab written escaped inside a field does
        // not start a new field.
        for (const QString &line : QString::fromUtf8(m_text).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            QStringList fields = line.split(QLatin1Char('\t'));
            for (QString &field : fields)
                field = Unescape(field);
            take(fields);
        }
    }
    // Files kept without a line: by their names, at the time they were written.
    QSet<QString> known;
    // Only the files named by lines count as known here: every other file is listed below from its
    // name.
    for (const ReviewItem &item : m_items)
        known.insert(item.file);
    QDirIterator files(m_folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = relative(files.next());
        // relative() leaves paths such as "held-x/page-1.bmp"; the dot test looks only at the
        // first character of that path, so it skips top-level names beginning with a dot.
        if (known.contains(file) || file == QLatin1String(kFileName) || file.startsWith(QLatin1Char('.')))
            continue;
        ReviewItem item;
        item.file = file;
        item.kind = KindOfName(file);
        item.time = files.fileInfo().lastModified();
        item.found = true;
        // A deleted page is decided by its name alone, with no decision line needed.
        if (item.kind == ReviewItem::Kind::Deleted)
            item.decision = ReviewItem::Decision::Deleted;
        m_items.append(item);
    }
    // Stable, so items at the same time and with the same file keep the order they were read in.
    std::stable_sort(m_items.begin(), m_items.end(), [](const ReviewItem &a, const ReviewItem &b) {
        return a.time != b.time ? a.time < b.time : a.file < b.file;
    });
}

void ReviewRecord::take(const QStringList &fields)
{
    const QString what = fields.value(0);
    // An item line needs all seven fields; a shorter one is dropped, and a line without a file
    // name is dropped below.
    if (what == QLatin1String("item") && fields.size() >= 7) {
        ReviewItem entry;
        entry.file = fields[1];
        entry.kind = ReviewItem::Kind::Kept;
        for (const Word &w : kKinds)
            if (fields[2] == QLatin1String(w.word))
                entry.kind = w.kind;
        entry.reason = fields[3];
        entry.time = QDateTime::fromString(fields[4], kTimeFormat);
        entry.sheet = fields[5].toInt();
        entry.source = fields[6];
        if (entry.kind == ReviewItem::Kind::Deleted)
            entry.decision = ReviewItem::Decision::Deleted;
        if (entry.file.isEmpty())
            return;
        // A line for a file listed as found by its name (the line came after the listing) takes
        // its place.
        const auto listed = std::find_if(m_items.begin(), m_items.end(),
                                         [&](const ReviewItem &known) { return known.file == entry.file; });
        // A second item line for a file that already came from a line is ignored: the first one
        // stands.
        if (listed == m_items.end())
            m_items.append(entry);
        else if (listed->found)
            *listed = entry;
        return;
    }
    // Filing and decision lines act only on an item already read, so they must come after its item
    // line; one for an unknown file is dropped.
    const auto found = std::find_if(m_items.begin(), m_items.end(),
                                    [&](const ReviewItem &item) { return item.file == fields.value(1); });
    if (found == m_items.end())
        return;
    if (what == QLatin1String("filing") && fields.size() >= 3) {
        found->filingCode = fields[2];
    } else if (what == QLatin1String("decision") && fields.size() >= 7) {
        for (const DecisionWord &w : kDecisions)
            if (fields[2] == QLatin1String(w.word))
                found->decision = w.decision;
        found->code = fields[3];
        found->word = fields[4];
        found->decidedAt = QDateTime::fromString(fields[5], kTimeFormat);
        found->account = fields[6];
        found->filingCode.clear();
    }
}

QList<ReviewItem> ReviewRecord::undecided() const
{
    QList<ReviewItem> items;
    for (const ReviewItem &item : m_items)
        if (item.isUndecided())
            items.append(item);
    return items;
}

const ReviewItem *ReviewRecord::item(const QString &file) const
{
    // Takes either a path under the folder or one already relative to it.
    const QString name = relative(file);
    for (const ReviewItem &item : m_items)
        if (item.file == name)
            return &item;
    return nullptr;
}

QString ReviewRecord::relative(const QString &file) const
{
    // Only the folder followed by exactly one slash is stripped; a path spelled any other way is
    // returned as given and will not match a stored name.
    const QString prefix = m_folder + QLatin1Char('/');
    return file.startsWith(prefix) ? file.mid(prefix.size()) : file;
}

void ReviewRecord::add(ReviewItem item)
{
    item.file = relative(item.file);
    append({QStringLiteral("item"), item.file, KindWord(item.kind), item.reason, item.time.toString(kTimeFormat),
            QString::number(item.sheet), item.source});
}

void ReviewRecord::beginFiling(const QString &file, const QString &code)
{
    append({QStringLiteral("filing"), relative(file), code});
}

void ReviewRecord::decide(const QString &file, ReviewItem::Decision decision, const QString &code,
                          const QString &word, const QDateTime &at, const QString &account)
{
    append({QStringLiteral("decision"), relative(file), DecisionText(decision), code, word, at.toString(kTimeFormat),
            account});
}

// When the record can't be opened, the text from the last load() or append() is used as the base;
// the folder is made first, since the day's first line may create it. On a failure nothing reaches
// m_items.
void ReviewRecord::append(const QStringList &fields)
{
    QStringList escaped;
    for (const QString &field : fields)
        escaped.append(EscapeReaderField(field));
    // The record as it stands on disk now: another window of the day may have added to it.
    QFile current(path());
    if (current.open(QIODevice::ReadOnly))
        m_text = current.readAll();
    if (!m_text.isEmpty() && !m_text.endsWith('\n'))
        m_text += '\n'; // a line cut short by hand stays a line of its own
    const QByteArray text = m_text + escaped.join(QLatin1Char('\t')).toUtf8() + '\n';
    try {
        if (!QDir().mkpath(m_folder))
            throw FileWrite::Failure{FileWrite::Failure::Step::Create, QStringLiteral("the folder can't be made")};
        FileWrite::Replace(path(), text);
    } catch (const FileWrite::Failure &failure) {
        throw QuorvelError(QStringLiteral("Cannot write file \"%1\". %2").arg(path(), failure.reason));
    }
    m_text = text;
    // The unescaped fields, as load() would pass them after reading the line back.
    take(fields);
}
