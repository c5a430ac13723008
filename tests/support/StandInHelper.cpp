/*
 * Writes a shell script that prints the bytes kept in a says file beside it, then reads and
 * discards its input; an empty path means a write or the permission change failed.
 */
#include "support/StandInHelper.h"

#include "support/FileBytes.h"

#include <QFile>

QString WriteStandInHelper(const QString &folder, const QByteArray &says)
{
    const QString said = folder + QStringLiteral("/says");
    const QString helper = folder + QStringLiteral("/helper");
    if (!WriteFileBytes(said, says) ||
        !WriteFileBytes(helper, "#!/bin/sh\ncat '" + QFile::encodeName(said) + "'\nexec cat > /dev/null\n") ||
        !QFile::setPermissions(helper, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return {};
    return helper;
}
