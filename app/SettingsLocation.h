#pragma once

#include <QString>

// Where the settings file Quorvel.ini lives, decided by where the program is, not by what may
// be written (root may write anywhere, and a file the package doesn't own would outlive its
// removal).
//
// A program installed by the package runs from <prefix>/lib/quorvel: its settings are the
// user's, in $XDG_CONFIG_HOME/quorvel/Quorvel.ini (~/.config/quorvel/ when the variable is not
// set). A program anywhere else (a build folder, a copy run from its own folder) keeps the file
// beside itself. exeDir is the program's folder, with or without a trailing "/".

// Whether exeDir is the folder of an installed program: its last two parts are "lib" and
// "quorvel".
bool IsInstalledProgramFolder(const QString &exeDir);

// The settings file of a program in exeDir. Makes nothing.
QString SettingsFilePath(const QString &exeDir);

// The settings file of a program in exeDir, for the program's start: the user's folder of an
// installed program is made when it is missing, so that the first restore can write the file.
QString PrepareSettingsFile(const QString &exeDir);
