/*
 * Records each box and question as one appended log line and answers at once, so no call waits for
 * a person.
 */
#include "base/FileMessageSink.h"

#include <QFile>

FileMessageSink::FileMessageSink(QString path, QStringList answers)
    : m_path(std::move(path)), m_answers(std::move(answers))
{
}

void FileMessageSink::ask(const QString &text, const QString &firstAnswer, const QString &secondAnswer,
                          std::function<void(bool)> answered)
{
    append(QStringLiteral("question: ") + QuestionLogLine(text, firstAnswer, secondAnswer));
    // Each question takes one scripted answer; only "1" picks the first, and an exhausted list
    // gives false.
    answered(!m_answers.isEmpty() && m_answers.takeFirst() == QLatin1String("1"));
}

void FileMessageSink::open(Box box, const QString &text, std::function<void()> closed)
{
    append(box == Box::Message ? QStringLiteral("message: ") + text
                               : QStringLiteral("error: ") + DefaultErrorBoxText(text));
    // An empty callback is skipped.
    if (closed)
        closed();
}

void FileMessageSink::append(const QString &line)
{
    // The file is opened anew for every line.
    QFile file(m_path);
    // A log that can't be opened loses the line; the boxes are only recorded for tests.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line.toUtf8() + '\n');
}
