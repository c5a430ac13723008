#include "base/FileMessageSink.h"

#include <QFile>

FileMessageSink::FileMessageSink(QString path, QStringList answers)
    : m_path(std::move(path)), m_answers(std::move(answers))
{
}

bool FileMessageSink::ask(const QString &text, const QString &firstAnswer, const QString &secondAnswer)
{
    append(QStringLiteral("question: ") + QuestionLogLine(text, firstAnswer, secondAnswer));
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
