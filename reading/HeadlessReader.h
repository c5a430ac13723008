#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

// The command-line reader: reads ticket image files with the same page normalisation and
// decoding as the window's reading pass, without a window and without the work folder, and
// prints one tab-separated line per page:
//   <file> TAB <page> TAB <ticket code, escaped> TAB <"filed <path>" | "read" | "no code" | "error : <message>">
// "read" stands where a code was decoded but no export folder was given. A file that can't be
// opened at all gives one line with page "-".
//
// Usage: quorvel-read [--export DIR] FILE...
// With --export the page is filed by the window's rules into DIR/<ddmmyyyy>/, which is created.
// Returns the exit status: 0 when every page gave a code and nothing failed, 1 otherwise,
// 2 on bad usage.
int RunHeadlessReader(const QStringList &arguments, QTextStream &out, QTextStream &err);

// The ticket code as the reader prints it: tab, CR, LF and backslash as \t, \r, \n, \\, other
// control characters (below 32, and 127) as \xNN.
QString EscapeTicketCode(const QString &code);
