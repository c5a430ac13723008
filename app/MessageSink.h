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

    QStringList messages; // texts of message boxes, in order
    QStringList errors;   // texts of default error boxes as shown (full stop added), in order
};

// Appends each text as one line "message: <text>" or "error: <text>" to a file; used when the
// environment variable QUORVEL_MESSAGE_LOG names a file, so that tests can run the whole
// program in a child process without a modal box waiting for a click.
class FileMessageSink : public MessageSink
{
public:
    explicit FileMessageSink(QString path);
    void showMessage(const QString &text) override;
    void showError(const QString &message) override;

private:
    void append(const QString &line);
    QString m_path;
};
