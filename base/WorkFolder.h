#pragma once

#include <QString>

class FileRemover;

// The user's temporary folder: $TMPDIR when set and not empty, else /tmp; always ending with
// exactly one "/". Read afresh on every call, so a changed $TMPDIR takes effect at once.
QString GetTempDirectory();

// Every path into the work folder is formed here: the temporary folder, "quorvel-<uid>" (the
// effective user id, so each account has its own), "/" and the file name or mask, with exactly
// one separator at each joint. Without a name it is the work folder itself, ending with "/".
QString WorkFolderPath(const QString &nameOrMask = QString());

// Makes sure the work folder exists and is safe to write through, before anything is written
// into it or removed from it: the temporary folder is shared by every user, so a fixed name in
// it can be planted by someone else. A missing folder is created owner-only (0700); an existing
// folder of our own is set to owner-only. A symbolic link, anything that is not a directory,
// or a folder of another user is refused with a QuorvelError naming the path and the reason.
// Returns the work folder path, ending with "/".
QString CreateWorkFolder();

// Removes the work files that match the mask (a name or mask inside the work folder), after the
// same checks as CreateWorkFolder: nothing is ever removed through a refused folder. The result
// is that of DeleteFiles.
bool DeleteWorkFiles(const QString &mask);
bool DeleteWorkFiles(const QString &mask, FileRemover &remover);
