/*
 * Records each folder it is asked to open, in order, and answers with the opens flag.
 */
#include "support/RecordingFolderOpener.h"

bool RecordingFolderOpener::openFolder(const QString &folder)
{
    opened.append(folder);
    return opens;
}
