#pragma once

class QCoreApplication;
class QLocale;

// The program's texts in the operator's language: the Thai translation (translations/
// quorvel_th.ts, compiled into the program) is installed when the locale is Thai; any other
// locale keeps the English texts. The window's given captions are the same in both. True when a
// translation was installed.
bool InstallAppTranslation(QCoreApplication &app, const QLocale &locale);
