/*
 * Builds awaitable forms of the sink's callback boxes, and the shared texts for error boxes and
 * logged questions.
 */
#include "base/MessageSink.h"

MessageSink::~MessageSink() = default;

CallbackAwaiter<bool> MessageSink::closed(Box box, const QString &text)
{
    return CallbackAwaiter<bool>([this, box, text](CallbackAwaiter<bool>::Answer done) {
        // A close carries no answer, so true is passed only to resume the awaiting step.
        open(box, text, [done = std::move(done)] { done(true); });
    });
}

CallbackAwaiter<bool> MessageSink::answer(const QString &text, const QString &firstAnswer,
                                          const QString &secondAnswer)
{
    return CallbackAwaiter<bool>([this, text, firstAnswer, secondAnswer](CallbackAwaiter<bool>::Answer done) {
        ask(text, firstAnswer, secondAnswer, std::move(done));
    });
}

QString DefaultErrorBoxText(const QString &message)
{
    // For example "Disk full" becomes "Disk full.", while a message ending in "." or ")" is left
    // as it is.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

QString QuestionLogLine(const QString &text, const QString &firstAnswer, const QString &secondAnswer)
{
    return QStringLiteral("%1 [%2/%3]").arg(text, firstAnswer, secondAnswer);
}
