#pragma once

#include "base/FolderOpener.h"

// Opens a folder in the desktop's file browser (QDesktopServices, which hands the folder's URL
// to the desktop's handler for folders).
class DesktopFolderOpener : public FolderOpener
{
public:
    bool openFolder(const QString &folder) override;
};
