#pragma once

#include <QString>
#include <QStringList>

// The ticket code of a read: the decoded lines as the results memo holds them (each ended by
// CR LF), with every character of code 0 to 32 removed from both ends. Only those: a no-break
// space or other Unicode blank around the code belongs to it (QString::trimmed() would take it).
QString TicketCodeFromLines(const QStringList &lines);

// Characters 0 to 32 removed from both ends of text.
QString TrimControlAndSpace(const QString &text);
