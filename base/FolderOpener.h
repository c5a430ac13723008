#pragma once

#include <QString>
#include <QStringList>

// The seam over the desktop's file browser. The program opens folders for the operator (the
// export folder after an export); tests record the folders instead, so that no browser starts.
class FolderOpener
{
public:
    virtual ~FolderOpener();
    // Asks the desktop to show the folder. The answer is not looked at: a folder that can't be
    // shown is not the operator's failure and nothing is reported.
    virtual void openFolder(const QString &folder) = 0;
};
