#pragma once

#include <QString>

// The export folder the program starts with before the settings file says otherwise: the folder
// "quorvel" in the operator's home folder, as an absolute path.
QString DefaultExportFolder();
