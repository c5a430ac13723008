#pragma once

#include "base/MessageSink.h"

#include <QList>
#include <QStringList>

#include <functional>

// Records the texts it is given, so that no box waits in a test: each box is closed as soon as
// it is recorded, unless the test holds the boxes (an operator who has not answered yet).
class RecordingMessageSink : public MessageSink
{
public:
    void open(Box box, const QString &text, std::function<void()> closed) override;
    // Records "<text> [<first>/<second>]" and gives the next of `answers` (false when none is left).
    void ask(const QString &text, const QString &firstAnswer, const QString &secondAnswer,
             std::function<void(bool)> answered) override;

    // Boxes opened from now on stay open until closeHeldBoxes(); opened() hears of each box.
    bool holdBoxes = false;
    std::function<void()> opened;
    void closeHeldBoxes();
    int heldBoxes() const { return int(m_held.size()); }

    QStringList messages; // texts of message boxes, in order
    QStringList questions;    // questions asked, in order
    QList<bool> answers;      // the answers to give, first first
    QStringList errors;   // texts of default error boxes as shown (full stop added), in order

private:
    QList<std::function<void()>> m_held;
};
