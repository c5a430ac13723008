#pragma once

#include "app/DefaultExportFolder.h"
#include "app/IniFile.h"

#include <QString>

// The three controls kept between runs, with the values the window is designed with.
struct FormSettings {
    QString patchExportText = DefaultExportFolder(); // patch_export text
    bool dialogChecked = false;
    bool scanAutoFeedChecked = false;
};

// The main window's storage in the settings file Quorvel.ini: section start_f with FormVersion
// and the three controls. The restore runs at the first showing of the window, the save when a
// close is granted (or when the window goes without a save since the restore).
class SettingsStore
{
  public:
    // Reads the file into memory (a missing file gives an empty copy).
    explicit SettingsStore(QString iniFilePath);

    // Applies the stored values that are present to the controls and writes the file back.
    // Throws QuorvelError when FormVersion is not a whole number; nothing is applied or written
    // then and the restore does not count as done.
    void restore(FormSettings &controls);
    // Writes FormVersion=0 and, once the restore is done, the three controls.
    void save(const FormSettings &controls);

    bool restoreDone() const { return m_restoreDone; }
    bool savedSinceRestore() const { return m_savedSinceRestore; }
    QString filePath() const { return m_path; }

    static const QString sectionName;
    static const QString formVersionKey;
    static const QString patchExportKey;
    static const QString dialogKey;
    static const QString scanAutoFeedKey;

  private:
    void reload();
    void reloadIfChanged();
    void writeFile();

    QString m_path;
    IniFile m_ini;
    // A file we could not read is not overwritten: its other sections would be lost.
    bool m_unreadable = false;
    bool m_restoreDone = false;
    bool m_savedSinceRestore = false;
};
