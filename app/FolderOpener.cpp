/*
 * Gives the interface its destructor; the recording opener keeps each folder asked for, in order.
 */
#include "app/FolderOpener.h"

FolderOpener::~FolderOpener() = default;

void RecordingFolderOpener::openFolder(const QString &folder)
{
    opened.append(folder);
}
