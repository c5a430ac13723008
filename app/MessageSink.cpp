/*
 * Both sinks pass error texts through DefaultErrorBoxText. The recording sink keeps messages,
 * errors and questions in lists and answers questions from its queue. The file sink reopens its
 * file for each line, writing one prefixed UTF-8 line per box.
 */
#include "app/MessageSink.h"

#include <QFile>

MessageSink::~MessageSink() = default;

QString DefaultErrorBoxText(const QString &message)
{
    // "Disk full" becomes "Disk full."; "Done." and an empty message stay as they are.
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

namespace {
QString questionLine(const QString &text, const QString &firstAnswer, const QString &secondAnswer)
{
    return QStringLiteral("%1 [%2/%3]").arg(text, firstAnswer, secondAnswer);
}
} // namespace

bool RecordingMessageSink::ask(const QString &text, const QString &firstAnswer, const QString &secondAnswer)
{
    questions.append(questionLine(text, firstAnswer, secondAnswer));
    // Each answer is used once; with none left, every question gets false.
    return answers.isEmpty() ? false : answers.takeFirst();
}

FileMessageSink::FileMessageSink(QString path, QStringList answers)
    : m_path(std::move(path)), m_answers(std::move(answers))
{
}

bool FileMessageSink::ask(const QString &text, const QString &firstAnswer, const QString &secondAnswer)
{
    append(QStringLiteral("question: ") + questionLine(text, firstAnswer, secondAnswer));
    // Only the exact text "1" picks the first answer; "yes" or " 1" pick the second.
    return !m_answers.isEmpty() && m_answers.takeFirst() == QLatin1String("1");
}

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
