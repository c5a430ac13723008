#pragma once

#include "base/FolderOpener.h"

#include <QStringList>

// Records the folders it is asked to open instead of opening them, so that no browser starts in a test.
class RecordingFolderOpener : public FolderOpener
{
public:
    bool openFolder(const QString &folder) override;

    QStringList opened; // in order
    bool opens = true;  // false: as a desktop without a file browser
};
