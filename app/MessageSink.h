#pragma once

#include <QString>
#include <QStringList>

// The application's title: the caption of every message box the program shows.
inline constexpr char kApplicationTitle[] = "Quorvel";

// The seam over the program's two message boxes. The window shows real modal boxes; tests
// record the texts instead, so that no modal dialog blocks them.
class MessageSink
{
public:
    virtual ~MessageSink();
    // The message box: caption "Quorvel", one OK button, no icon.
    virtual void showMessage(const QString &text) = 0;
    // The default error box: caption "Quorvel", error icon, OK. Takes the failure's message
    // as it stands; the sink adds the closing full stop (see DefaultErrorBoxText).
    virtual void showError(const QString &message) = 0;
    // A question with two answers, captioned "Quorvel", a question icon: true for the first
    // answer (the default button), false for the second or when the box is closed.
    virtual bool ask(const QString &text, const QString &firstAnswer, const QString &secondAnswer) = 0;
};

// The text of the default error box: the message with a full stop appended when its last
// character sorts above "." in code order.
QString DefaultErrorBoxText(const QString &message);

// Records the texts it is given; for tests.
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

// Appends each text as one line "message: <text>" or "error: <text>" to a file; used when the
// environment variable QUORVEL_MESSAGE_LOG names a file, so that tests can run the whole
// program in a child process without a modal box waiting for a click. A question is written as
// "question: <text> [<first>/<second>]" and answered from `answers` in turn ("1" picks the first
// answer, anything else the second; none left: the second).
class FileMessageSink : public MessageSink
{
public:
    explicit FileMessageSink(QString path, QStringList answers = {});
    void showMessage(const QString &text) override;
    void showError(const QString &message) override;
    bool ask(const QString &text, const QString &firstAnswer, const QString &secondAnswer) override;

private:
    void append(const QString &line);
    QString m_path;
    QStringList m_answers;
};
