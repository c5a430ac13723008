#pragma once

#include "app/FileStamp.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// The in-memory copy of an INI file as the operator's editor and the program both write it:
// sections and entries keep the order they were read in, names match without regard to letter
// case, and the whole file is written back from this copy (comment and empty lines are not kept).
class IniFile
{
  public:
    // How the file's text is stored; a byte-order mark read from the file is written back.
    // A file without a mark that isn't valid UTF-8 comes from a station that wrote its 8-bit
    // code page: it is read byte for byte as Latin-1 and written back the same way, so every
    // byte the program doesn't change stays as it was.
    enum class Encoding { Utf8, Utf8Bom, Utf16LE, Utf16BE, Latin1 };
    enum class LoadResult { Read, Missing, Unreadable };

    // Replaces the copy with the file at path. A missing or unreadable file gives an empty copy
    // in UTF-8 without a mark.
    LoadResult load(const QString &path);

    // Writes the whole copy to path through a temporary file renamed over the target, so a crash
    // never leaves half a file. A file marked read-only (no write bit for anyone) or not writable
    // by us is left untouched. Returns whether the file was written.
    bool save(const QString &path);

    // True when the file at path is not as it was at the last load or save through this copy.
    bool changedOnDisk(const QString &path) const;

    void parse(const QByteArray &bytes);
    // The text in the copy's encoding. Text that Latin-1 can't hold (a folder typed with Thai
    // letters into a Latin-1 file) is written as UTF-8 with its mark rather than lost.
    QByteArray serialize() const;
    void clear();

    Encoding encoding() const { return m_encoding; }
    void setEncoding(Encoding encoding) { m_encoding = encoding; }

    QStringList sectionNames() const;
    QStringList keys(const QString &section) const;
    bool hasSection(const QString &section) const;
    bool hasKey(const QString &section, const QString &key) const;
    QString readString(const QString &section, const QString &key,
                       const QString &defaultValue = QString()) const;
    // Replaces the key where it stands (with this spelling of its name), or appends it at the end
    // of its section; a new section goes at the end of the file.
    void writeString(const QString &section, const QString &key, const QString &value);

  private:
    struct Entry {
        QString key; // a line without "=" is kept whole here and never matches a key
        QString value;
        bool hasValue = false;
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
    };

    const Section *findSection(const QString &name) const;
    Section *findSection(const QString &name);
    static const Entry *findEntry(const Section &section, const QString &key);

    std::vector<Section> m_sections;
    Encoding m_encoding = Encoding::Utf8;
    FileStamp m_stamp;
};
