#include "app/DesktopFolderOpener.h"

#include <QDesktopServices>
#include <QUrl>

void DesktopFolderOpener::openFolder(const QString &folder)
{
    // The answer is not looked at: a desktop without a file browser is nothing to report.
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
