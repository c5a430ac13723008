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

// A question as the message log and the tests' recording sink write it:
// "<text> [<first>/<second>]".
QString QuestionLogLine(const QString &text, const QString &firstAnswer, const QString &secondAnswer);
