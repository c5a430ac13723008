#pragma once

#include <QString>

// A folder of this account's own, checked before anything is written into it or removed from
// it: a fixed name in a shared or planted place can be someone else's. `what` names the folder
// in messages ("work folder", "recovery store").
//
// A missing folder is created owner-only (0700) when `create` is set (its parent must exist);
// an existing folder of our own is set to owner-only. A symbolic link, anything that is not a
// directory, or a folder of another user is refused with a QuorvelError "The <what> <path> is
// refused: <reason>"; any other failure names the path and the system's reason. The checks are
// made on the open folder, so the folder that passes them is the one that gets tightened.
// Returns false, touching nothing, when the folder is missing and `create` is not set.
bool RequireOwnFolder(const QString &path, const QString &what, bool create);
