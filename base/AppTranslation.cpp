#include "base/AppTranslation.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

bool InstallAppTranslation(QCoreApplication &app, const QLocale &locale)
{
    if (locale.language() != QLocale::Thai)
        return false;
    // Owned by the application, which it serves until the end.
    auto *translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral(":/i18n/quorvel_th.qm"))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
