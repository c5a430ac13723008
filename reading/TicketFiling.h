#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

// Where a read ticket is filed: <export folder>/<ddmmyyyy>/<ticket code>.bmp. The export folder
// is the text of the export-folder field as typed.

// The day folder for a date: <export folder>/<ddmmyyyy>.
// Makes the export folder and the day folder of `date` in it, one level each, as Start Scan
// does: a folder whose parent is missing is not made. Empty when the day folder is there;
// otherwise why it is not: "Cannot make the folder \"<path>\": <the system's reason>".
QString MakeDayFolder(const QString &exportFolder, const QDate &date);

QString DayFolderPath(const QString &exportFolder, const QDate &date);

// The filed ticket image's path for a code on a date.
QString FiledTicketPath(const QString &exportFolder, const QDate &date, const QString &ticketCode);

// An empty export folder names no folder (the path would start at the filesystem root):
// throws QuorvelError "Cannot create file "<path>". No export folder is set". The filing and the
// export ask this function before they write under the export folder.
void RequireExportFolder(const QString &exportFolder, const QString &pathToWrite);
// The same for a folder to be made (Start Scan's day folder): "Cannot create folder "<path>".
// No export folder is set".
void RequireExportFolderForFolder(const QString &exportFolder, const QString &folderToMake);

// Whether a ticket code can be a file name on every platform the program runs on: no "/" or
// "\", no character below 32 or 127, none of < > : " | ? *, and no reserved device name (CON,
// PRN, AUX, NUL, COM1..COM9, LPT1..LPT9, any case) before its first dot. The code comes from a
// printed symbol, so it must never steer the path out of the day folder.
bool IsValidTicketFileName(const QString &ticketCode);

// Throws QuorvelError "Cannot create file "<path>". The ticket code is not a valid file name"
// when IsValidTicketFileName fails.
void RequireValidTicketFileName(const QString &ticketCode, const QString &path);

// A code cut at a zero byte (DecodeAnswer::cutAtZeroByte) is only the start of its
// symbol's data: filed, it would stand for another ticket ("AB" for "AB\0CD"). Throws
// QuorvelError "Cannot create file "<path>". The ticket code holds a zero byte" when cut.
void RequireWholeTicketCode(bool cutAtZeroByte, const QString &path);

// Writes a filed ticket image's bytes to path without ever leaving half a file under any name:
// the bytes go to a hidden temporary file ".quorvel-filing-XXXXXX" in the same folder, flushed to
// the disk, then renamed over path. Every failure removes the temporary file and throws
// QuorvelError naming path: "Cannot create file "<path>". <reason>" when the temporary file can't
// be made or renamed, or path is write-protected (a rename would replace it: IsWriteProtected),
// and "Cannot write file "<path>". <reason>" when the disk is full or the write fails.
void WriteFiledTicket(const QByteArray &bytes, const QString &path);

// The name of every filing's temporary file starts with this.
inline constexpr char kFilingTemporaryPrefix[] = ".quorvel-filing-";

// Removes the temporary files that filings cut short by a crash or a power cut left in the day
// folders (<export folder>/<8 digits>/) of an export folder: exactly the prefix and six letters
// or digits, so a ticket filed under a code that starts with the prefix is never taken. Files
// changed less than a minute before now are left, as another instance of the program may be
// filing into them. Returns how many were removed.
int SweepFilingLeftovers(const QString &exportFolder, const QDateTime &now);
