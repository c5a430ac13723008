#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

// The command-line reader: reads ticket image files with the same page normalisation and
// decoding as the window's reading pass, without a window and without the work folder, and
// prints one tab-separated line per page:
//   <file> TAB <page> TAB <ticket code, escaped> TAB <"filed <path>" | "read" | "no code" | "error : <message>">
// "read" stands where a code was decoded but no export folder was given. Pages count from 0; a
// file that can't be read at all (missing, a folder, not a regular file such as a FIFO, not an
// image) gives one line with page "-".
// Control characters are escaped in every field (see EscapeReaderField).
//
// Usage: quorvel-read [--export DIR] FILE...
// With --export the page is filed by the window's rules into DIR/<ddmmyyyy>/, which is created.
// Exit status: 0 when every page gave a code and nothing failed, 1 otherwise, 2 on bad usage
// (--help prints the help and gives 0).

// What the command line asks for.
struct ReaderRequest
{
    QString exportFolder; // empty: read only, nothing filed
    QStringList files;
};

// Reads the arguments (without the program name). Needs no libdmtx, so that --help and bad
// usage answer alike whatever library the station has. Gives false when the reader must stop
// at once: --help was printed to out (*status 0), or the problem and the usage went to err
// (*status 2).
bool ParseReaderArguments(const QStringList &arguments, QTextStream &out, QTextStream &err,
                          ReaderRequest *request, int *status);

// Reads every page of every file of the request and prints its line; gives the exit status.
int ReadTicketFiles(const ReaderRequest &request, QTextStream &out);

// A field as the reader prints it (the ticket code above all): tab, CR, LF and backslash as
// \t, \r, \n, \\, other control characters (below 32, and 127) as \xNN.
QString EscapeReaderField(const QString &code);
