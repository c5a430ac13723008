#include "support/RecordingFolderOpener.h"

void RecordingFolderOpener::openFolder(const QString &folder)
{
    opened.append(folder);
}
