#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

class FolderOpener;

// The export of the code list: every ticket code waiting for export goes into the code list file
// <export folder>/zel_<ddmmyyyy>.txt, which then opens in the desktop's file browser.

// The code list file for a date. The export folder is taken as typed: a trailing separator gives
// a doubled one, which the file system takes as one.
QString CodeListFilePath(const QString &exportFolder, const QDate &date);

// The file's bytes: every code in list order, each followed by CR LF, as UTF-8 without a
// byte-order mark. Codes are written exactly, no-break spaces and line separators included.
QByteArray CodeListFileContent(const QStringList &codes);

// Writes the code list file for the date, replacing an earlier one of the day, and returns its
// path. The bytes go to a temporary file beside it that is renamed over the old one once
// complete, so a write that fails (a full disk) leaves the earlier list whole and no temporary
// file behind. The export folder is not created. Throws QuorvelError
// "Cannot create file "<path>". <reason>" when no export folder is set or the file can't be
// created, and "Cannot write file "<path>". <reason>" when writing or replacing it fails.
QString WriteCodeListFile(const QStringList &codes, const QString &exportFolder, const QDate &date);

// The codes of the code list file at listPath that `codes` lacks, in the file's order (none
// when there is no such file), counted as multisets: a line held twice there and once in codes
// is missing once.
QStringList CodesMissingFrom(const QString &listPath, const QStringList &codes);

// Writes the code list file and then opens the export folder; a failed write opens nothing.
// folderOpened, when given, says whether a file browser could be opened on the folder.
QString ExportCodeList(const QStringList &codes, const QString &exportFolder, const QDate &date,
                       FolderOpener &opener, bool *folderOpened = nullptr);
