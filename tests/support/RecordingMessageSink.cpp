#include "support/RecordingMessageSink.h"

void RecordingMessageSink::showMessage(const QString &text)
{
    messages.append(text);
}

void RecordingMessageSink::showError(const QString &message)
{
    errors.append(DefaultErrorBoxText(message));
}

bool RecordingMessageSink::ask(const QString &text, const QString &firstAnswer, const QString &secondAnswer)
{
    questions.append(QuestionLogLine(text, firstAnswer, secondAnswer));
    return answers.isEmpty() ? false : answers.takeFirst();
}
