#include "support/RecordingMessageSink.h"

void RecordingMessageSink::open(Box box, const QString &text, std::function<void()> closed)
{
    if (box == Box::Message)
        messages.append(text);
    else
        errors.append(DefaultErrorBoxText(text));
    if (closed)
        closed();
}

void RecordingMessageSink::ask(const QString &text, const QString &firstAnswer, const QString &secondAnswer,
                               std::function<void(bool)> answered)
{
    questions.append(QuestionLogLine(text, firstAnswer, secondAnswer));
    answered(answers.isEmpty() ? false : answers.takeFirst());
}
