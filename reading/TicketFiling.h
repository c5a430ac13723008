#pragma once

#include <QDate>
#include <QString>

// Where a read ticket is filed: <export folder>/<ddmmyyyy>/<ticket code>.bmp. The export folder
// is the text of the export-folder field as typed.

// The day folder for a date: <export folder>/<ddmmyyyy>.
QString DayFolderPath(const QString &exportFolder, const QDate &date);

// The filed ticket image's path for a code on a date.
QString FiledTicketPath(const QString &exportFolder, const QDate &date, const QString &ticketCode);

// An empty export folder names no folder (the path would start at the filesystem root):
// throws QuorvelError "Cannot create file "<path>". No export folder is set". Start Scan, the
// filing and the export all ask this one function before they write under the export folder.
void RequireExportFolder(const QString &exportFolder, const QString &pathToWrite);

// Whether a ticket code can be a file name on every platform the program runs on: no "/" or
// "\", no character below 32 or 127, none of < > : " | ? *, and no reserved device name (CON,
// PRN, AUX, NUL, COM1..COM9, LPT1..LPT9, any case) before its first dot. The code comes from a
// printed symbol, so it must never steer the path out of the day folder.
bool IsValidTicketFileName(const QString &ticketCode);

// Throws QuorvelError "Cannot create file "<path>". The ticket code is not a valid file name"
// when IsValidTicketFileName fails.
void RequireValidTicketFileName(const QString &ticketCode, const QString &path);
