#pragma once

#include <QString>
#include <QStringList>

// The seam over the desktop's file browser. The program opens folders for the operator (the
// export folder after an export); tests record the folders instead, so that no browser starts.
class FolderOpener
{
public:
    virtual ~FolderOpener();
    // Asks the desktop to show the folder: false when no file browser could be started for it.
    // That is not the operator's failure; the status bar says so, and nothing else happens.
    virtual bool openFolder(const QString &folder) = 0;
};
