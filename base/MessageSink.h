#pragma once

#include "base/CallbackAwaiter.h"

#include <QString>
#include <QStringList>
#include <functional>

// The application's title: the caption of every message box the program shows.
inline constexpr char kApplicationTitle[] = "Quorvel";

// The seam over the program's message boxes. The window shows real boxes, window-modal, and
// goes on at once: whoever must wait for the operator's answer awaits it. Tests record the
// texts instead, and answer at once.
class MessageSink
{
public:
    enum class Box {
        Message, // the message box: caption "Quorvel", one OK button, no icon
        Error    // the default error box: caption "Quorvel", error icon, OK
    };
    virtual ~MessageSink();
    // Shows a box; closed (optional) is called once it was closed. An error box takes the
    // failure's message as it stands; the sink adds the closing full stop (see
    // DefaultErrorBoxText).
    virtual void open(Box box, const QString &text, std::function<void()> closed) = 0;
    // A question with two answers, captioned "Quorvel", a question icon: answered(true) for the
    // first answer (the default button), false for the second or when the box is closed.
    virtual void ask(const QString &text, const QString &firstAnswer, const QString &secondAnswer,
                     std::function<void(bool)> answered) = 0;

    // A box shown without waiting for it.
    void showMessage(const QString &text) { open(Box::Message, text, {}); }
    void showError(const QString &message) { open(Box::Error, message, {}); }
    // Awaits the box's close (its value means nothing).
    CallbackAwaiter<bool> closed(Box box, const QString &text);
    // Awaits the question's answer.
    CallbackAwaiter<bool> answer(const QString &text, const QString &firstAnswer, const QString &secondAnswer);
};

// The text of the default error box: the message with a full stop appended when its last
// character sorts above "." in code order.
QString DefaultErrorBoxText(const QString &message);

// A question as the message log and the tests' recording sink write it:
// "<text> [<first>/<second>]".
QString QuestionLogLine(const QString &text, const QString &firstAnswer, const QString &secondAnswer);
