/*
 * Turns decoded lines into a ticket code by joining them with CR LF and removing characters of
 * code 0 to 32 from both ends only.
 */
#include "reading/TicketCode.h"

namespace {
bool isControlOrSpace(QChar c)
{
    return c.unicode() <= 32;
}
} // namespace

QString TrimControlAndSpace(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isControlOrSpace(text.at(begin)))
        ++begin;
    while (end > begin && isControlOrSpace(text.at(end - 1)))
        --end;
    // Text made only of such characters gives an empty string, as begin reaches end.
    return text.mid(begin, end - begin);
}

QString TicketCodeFromLines(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return TrimControlAndSpace(text);
}
