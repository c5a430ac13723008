#include "support/RecordingMessageSink.h"

void RecordingMessageSink::open(Box box, const QString &text, std::function<void()> closed)
{
    if (box == Box::Message)
        messages.append(text);
    else
        errors.append(DefaultErrorBoxText(text));
    if (holdBoxes && closed)
        m_held.append(std::move(closed));
    else if (closed)
        closed();
    // A copy: the hook may clear itself.
    if (const std::function<void()> hook = opened)
        hook();
}

void RecordingMessageSink::closeHeldBoxes()
{
    // Oldest first; a box opened by what a close sets going waits for the next call.
    const QList<std::function<void()>> held = std::exchange(m_held, {});
    for (const std::function<void()> &closed : held)
        closed();
}

void RecordingMessageSink::ask(const QString &text, const QString &firstAnswer, const QString &secondAnswer,
                               std::function<void(bool)> answered)
{
    questions.append(QuestionLogLine(text, firstAnswer, secondAnswer));
    answered(answers.isEmpty() ? false : answers.takeFirst());
}
