#pragma once

#include <QString>

// Whether an existing file must be left as it is: no write bit for anyone (marked read-only by
// the operator), or not writable by us. A rename over a file replaces it whatever its mode and
// root may write anything, so a write through a temporary file asks this first. A missing file
// is not protected.
bool IsWriteProtected(const QString &path);
