/*
 * Builds the default export folder under the home folder.
 */
#include "app/DefaultExportFolder.h"

#include <QDir>

QString DefaultExportFolder()
{
    return QDir::homePath() + QStringLiteral("/quorvel");
}
