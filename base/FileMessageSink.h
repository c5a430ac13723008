#pragma once

#include "base/MessageSink.h"

#include <QStringList>

// Appends each text as one line "message: <text>" or "error: <text>" to a file; used when the
// environment variable QUORVEL_MESSAGE_LOG names a file, so that tests can run the whole
// program in a child process without a modal box waiting for a click. A question is written as
// "question: <text> [<first>/<second>]" and answered from `answers` in turn ("1" picks the first
// answer, anything else the second; none left: the second).
class FileMessageSink : public MessageSink
{
public:
    explicit FileMessageSink(QString path, QStringList answers = {});
    // Each box is closed, each question answered, as soon as it is written.
    void open(Box box, const QString &text, std::function<void()> closed) override;
    void ask(const QString &text, const QString &firstAnswer, const QString &secondAnswer,
             std::function<void(bool)> answered) override;

private:
    void append(const QString &line);
    QString m_path;
    QStringList m_answers;
};
