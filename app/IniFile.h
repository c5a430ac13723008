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
    enum class Encoding { Utf8, Utf8Bom, Utf16LE, Utf16BE };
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
