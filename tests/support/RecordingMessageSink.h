#pragma once

#include "base/MessageSink.h"

#include <QList>
#include <QStringList>

// Records the texts it is given, so that no modal box blocks a test.
class RecordingMessageSink : public MessageSink
{
public:
    void showMessage(const QString &text) override;
    void showError(const QString &message) override;
    // Records "<text> [<first>/<second>]" and gives the next of `answers` (false when none is left).
    bool ask(const QString &text, const QString &firstAnswer, const QString &secondAnswer) override;

    QStringList messages; // texts of message boxes, in order
    QStringList questions;    // questions asked, in order
    QList<bool> answers;      // the answers to give, first first
    QStringList errors;   // texts of default error boxes as shown (full stop added), in order
};

