#include "app/MessageSink.h"

#include <QFile>

MessageSink::~MessageSink() = default;

QString DefaultErrorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void RecordingMessageSink::showMessage(const QString &text)
{
    messages.append(text);
}

void RecordingMessageSink::showError(const QString &message)
{
    errors.append(DefaultErrorBoxText(message));
}

FileMessageSink::FileMessageSink(QString path) : m_path(std::move(path)) {}

void FileMessageSink::showMessage(const QString &text)
{
    append(QStringLiteral("message: ") + text);
}

void FileMessageSink::showError(const QString &message)
{
    append(QStringLiteral("error: ") + DefaultErrorBoxText(message));
}

void FileMessageSink::append(const QString &line)
{
    QFile file(m_path);
    // A log that can't be opened loses the line; the boxes are only recorded for tests.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line.toUtf8() + '\n');
}
