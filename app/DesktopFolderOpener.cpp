#include "app/DesktopFolderOpener.h"

#include <QDesktopServices>
#include <QUrl>

bool DesktopFolderOpener::openFolder(const QString &folder)
{
    // False on a desktop without a handler for folders (Qt then only warns on stderr).
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
