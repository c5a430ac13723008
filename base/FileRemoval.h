#pragma once

#include <QString>

// Removes one directory entry by path. The seam under DeleteFiles: tests put a remover in its
// place that fails on purpose, since a removal that really fails can't be set up as root.
class FileRemover
{
public:
    virtual ~FileRemover();
    // Removes the entry itself (a symbolic link, never its target); true when it is gone.
    virtual bool remove(const QString &path);
};

// Removes every entry that matches the mask, except folders and links to folders, which are
// skipped and never entered. The wildcards "*" (any run of characters) and "?" (any one
// character) count in the last part of the mask only; the part before the last "/" is a plain
// folder path, relative to the current folder when it does not start with "/". Hidden entries
// match like any other; letter case counts. Each removed path is the folder part of the mask
// as passed in, followed by the entry's name; entries are taken in the order the folder lists
// them, and the first removal that fails ends the run.
// Returns false when nothing matched (also when the folder can't be listed) or a removal
// failed; true otherwise, also when every match was skipped.
bool DeleteFiles(const QString &mask);
bool DeleteFiles(const QString &mask, FileRemover &remover);
