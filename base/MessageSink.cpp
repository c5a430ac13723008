#include "base/MessageSink.h"

MessageSink::~MessageSink() = default;

QString DefaultErrorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

QString QuestionLogLine(const QString &text, const QString &firstAnswer, const QString &secondAnswer)
{
    return QStringLiteral("%1 [%2/%3]").arg(text, firstAnswer, secondAnswer);
}
