/*
 * Reads an INI file into ordered sections and entries, and writes it back whole. load stamps and
 * reads the file, then hands the bytes to parse. parse picks the encoding from a leading mark, or
 * by probing for valid UTF-8. It then splits the lines into sections and entries. Lookups scan
 * linearly and case-insensitively, and the first match wins. serialize rebuilds the text with CR
 * LF endings and an empty line after each section, then encodes it in the copy's encoding. save
 * writes that text and restamps, and changedOnDisk compares a fresh stamp against the stored one.
 */
#include "app/IniFile.h"

#include "base/FileWrite.h"
#include "base/WriteProtection.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>

namespace
{

const QByteArray kUtf8Mark("\xEF\xBB\xBF", 3);
const QByteArray kUtf16LEMark("\xFF\xFE", 2);
const QByteArray kUtf16BEMark("\xFE\xFF", 2);
const QString kLineEnd = QStringLiteral("\r\n");

// Blanks are every character up to the space, so tabs and stray control characters around a
// line go too, while the no-break spaces a folder name may hold stay.
QString trimmedOfBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Example: "\t key = a \r" trims to "key = a", since tab, CR and space are all at or below 32.
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.sliced(begin, end - begin).toString();
}

bool sameName(const QString &a, const QString &b)
{
    // "Export" and "EXPORT" name the same section or key.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QByteArray markOf(IniFile::Encoding encoding)
{
    switch (encoding) {
    case IniFile::Encoding::Utf8Bom:
        return kUtf8Mark;
    case IniFile::Encoding::Utf16LE:
        return kUtf16LEMark;
    case IniFile::Encoding::Utf16BE:
        return kUtf16BEMark;
    case IniFile::Encoding::Utf8:
    case IniFile::Encoding::Latin1:
        break;
    }
    // Utf8 and Latin1 files are written without a mark.
    return {};
}

QStringConverter::Encoding converterOf(IniFile::Encoding encoding)
{
    switch (encoding) {
    case IniFile::Encoding::Utf16LE:
        return QStringConverter::Utf16LE;
    case IniFile::Encoding::Utf16BE:
        return QStringConverter::Utf16BE;
    case IniFile::Encoding::Latin1:
        return QStringConverter::Latin1;
    case IniFile::Encoding::Utf8:
    case IniFile::Encoding::Utf8Bom:
        break;
    }
    // Both UTF-8 forms encode alike; the mark is prepended separately in serialize.
    return QStringConverter::Utf8;
}

} // namespace

IniFile::LoadResult IniFile::load(const QString &path)
{
    // Cleared first, so Missing and Unreadable both leave an empty copy in UTF-8 without a mark.
    clear();
    // Stamped before reading: an edit made while we read is then seen as a change next time.
    m_stamp = FileStamp::of(path);
    if (!m_stamp.exists())
        return LoadResult::Missing;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return LoadResult::Unreadable;
    const QByteArray bytes = file.readAll();
    // A read that fails partway counts as unreadable; the copy stays empty.
    if (file.error() != QFileDevice::NoError)
        return LoadResult::Unreadable;
    parse(bytes);
    return LoadResult::Read;
}

bool IniFile::save(const QString &path)
{
    if (IsWriteProtected(path))
        return false;
    // A settings file that can't be written whole is left as it was, silently.
    try {
        FileWrite::Replace(path, serialize());
    } catch (const FileWrite::Failure &) {
        return false;
    }
    // Restamped after our own write, so changedOnDisk doesn't report it as another program's edit.
    m_stamp = FileStamp::of(path);
    return true;
}

bool IniFile::changedOnDisk(const QString &path) const
{
    // A file missing at load and still missing counts as unchanged, because both stamps are the
    // stamp of no file.
    return !(FileStamp::of(path) == m_stamp);
}

void IniFile::parse(const QByteArray &bytes)
{
    m_sections.clear();
    QByteArrayView body(bytes);
    if (bytes.startsWith(kUtf8Mark)) {
        m_encoding = Encoding::Utf8Bom;
        body = body.sliced(kUtf8Mark.size());
    } else if (bytes.startsWith(kUtf16LEMark)) {
        m_encoding = Encoding::Utf16LE;
        body = body.sliced(kUtf16LEMark.size());
    } else if (bytes.startsWith(kUtf16BEMark)) {
        m_encoding = Encoding::Utf16BE;
        body = body.sliced(kUtf16BEMark.size());
    } else {
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString probe = utf8.decode(body); // the decoder only runs into a QString
        // A single invalid UTF-8 sequence anywhere makes the whole file Latin-1.
        m_encoding = utf8.hasError() ? Encoding::Latin1 : Encoding::Utf8;
        Q_UNUSED(probe);
    }
    // The mark is already taken off; a second one would be text of the file.
    QStringDecoder decoder(converterOf(m_encoding), QStringConverter::Flag::ConvertInitialBom);
    const QString text = decoder.decode(body);

    qsizetype lineStart = 0;
    // The "<=" runs one more pass when the text ends in a line break, giving an empty line that is
    // skipped. For "a\r\nb", the first pass takes "a" and steps lineStart from 1 past CR LF to 3.
    // The second pass takes "b" and stops at 5.
    while (lineStart <= text.size()) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < text.size() && text[lineEnd] != u'\r' && text[lineEnd] != u'\n')
            ++lineEnd;
        const QString line =
            trimmedOfBlanks(QStringView(text).sliced(lineStart, lineEnd - lineStart));
        // CR LF, LF and a lone CR all end a line.
        lineStart = lineEnd + 1;
        // The bound check keeps a CR as the last character from reading past the text.
        if (lineEnd + 1 < text.size() && text[lineEnd] == u'\r' && text[lineEnd + 1] == u'\n')
            ++lineStart;

        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        // "[ Export ]" opens a section named "Export"; "[]" opens one with an empty name.
        if (line.size() >= 2 && line.startsWith(u'[') && line.endsWith(u']')) {
            m_sections.push_back(
                {trimmedOfBlanks(QStringView(line).sliced(1, line.size() - 2)), {}});
            continue;
        }
        // Such lines are dropped when the file is written back.
        if (m_sections.empty())
            continue; // lines before the first section belong to no section
        // Only the first "=" splits, so "path=a=b" gives key "path" and value "a=b".
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) {
            // Written back exactly as read, since serialize adds "=" only for entries with a
            // value.
            m_sections.back().entries.push_back({line, QString(), false});
        } else {
            m_sections.back().entries.push_back(
                {trimmedOfBlanks(QStringView(line).first(equals)),
                 trimmedOfBlanks(QStringView(line).sliced(equals + 1)), true});
        }
    }
}

QByteArray IniFile::serialize() const
{
    QString text;
    for (const Section &section : m_sections) {
        text += u'[' + section.name + u']' + kLineEnd;
        for (const Entry &entry : section.entries) {
            text += entry.key;
            if (entry.hasValue)
                text += u'=' + entry.value;
            text += kLineEnd;
        }
        text += kLineEnd;
    }
    Encoding encoding = m_encoding;
    // A single character above 0xFF switches the whole file to UTF-8 with its mark; the stored
    // m_encoding stays Latin1.
    if (encoding == Encoding::Latin1) {
        const bool fits = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
        if (!fits)
            encoding = Encoding::Utf8Bom;
    }
    QStringEncoder encoder(converterOf(encoding));
    return markOf(encoding) + QByteArray(encoder.encode(text));
}

void IniFile::clear()
{
    m_sections.clear();
    m_encoding = Encoding::Utf8;
}

QStringList IniFile::sectionNames() const
{
    QStringList names;
    for (const Section &section : m_sections)
        names.append(section.name);
    return names;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList names;
    if (const Section *found = findSection(section)) {
        for (const Entry &entry : found->entries) {
            if (entry.hasValue)
                names.append(entry.key);
        }
    }
    return names;
}

bool IniFile::hasSection(const QString &section) const
{
    return findSection(section) != nullptr;
}

bool IniFile::hasKey(const QString &section, const QString &key) const
{
    const Section *found = findSection(section);
    return found && findEntry(*found, key);
}

QString IniFile::readString(const QString &section, const QString &key,
                            const QString &defaultValue) const
{
    const Section *found = findSection(section);
    const Entry *entry = found ? findEntry(*found, key) : nullptr;
    return entry ? entry->value : defaultValue;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    Section *found = findSection(section);
    if (!found) {
        m_sections.push_back({section, {}});
        found = &m_sections.back();
    }
    // Writing "export" over an entry read as "Export" also changes the name's spelling in the
    // file.
    if (Entry *entry = const_cast<Entry *>(findEntry(*found, key))) {
        entry->key = key;
        entry->value = value;
        return;
    }
    // A new section holds only this entry and goes after every existing section.
    found->entries.push_back({key, value, true});
}

// A file may repeat a section; the first one answers, the others are only written back.
const IniFile::Section *IniFile::findSection(const QString &name) const
{
    for (const Section &section : m_sections) {
        if (sameName(section.name, name))
            return &section;
    }
    return nullptr;
}

IniFile::Section *IniFile::findSection(const QString &name)
{
    // Shares the const search so both overloads find the same first match.
    return const_cast<Section *>(std::as_const(*this).findSection(name));
}

const IniFile::Entry *IniFile::findEntry(const Section &section, const QString &key)
{
    for (const Entry &entry : section.entries) {
        // Lines without "=" are skipped even when their text equals the key.
        if (entry.hasValue && sameName(entry.key, key))
            return &entry;
    }
    return nullptr;
}
