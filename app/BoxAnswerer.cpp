/*
 * Answers each message box as an operator would, by polling every 20 ms for the application's
 * active modal widget. A box is answered only after it has been seen as the same visible box on
 * successive polls for at least m_answerAfterMs. At that point its text is appended to the log,
 * its default button is clicked (or the box is accepted), and the callback runs. Any poll that
 * finds no visible box forgets the one it was timing.
 */
#include "app/BoxAnswerer.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>

BoxAnswerer::BoxAnswerer(int answerAfterMs, QString logPath, std::function<void()> answered)
    : m_answerAfterMs(answerAfterMs), m_logPath(std::move(logPath)), m_answered(std::move(answered))
{
    connect(&m_poll, &QTimer::timeout, this, [this] { look(); });
    m_poll.start(20);
}

int BoxAnswerer::AnswerAfterFromEnvironment()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("QUORVEL_BOX_ANSWER_MS", &ok);
    // A negative value, or one that is unset or not a number, turns the hook off.
    return ok && ms >= 0 ? ms : -1;
}

void BoxAnswerer::look()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) {
        m_box = nullptr;
        return;
    }
    if (m_box != box) {
        m_box = box;
        m_since.start();
        return;
    }
    // With 0 ms, a box is answered on the second poll that sees it, about 20 ms after it appears.
    if (m_since.elapsed() < m_answerAfterMs)
        return;
    QFile log(m_logPath);
    if (!m_logPath.isEmpty() && log.open(QIODevice::WriteOnly | QIODevice::Append)) {
        QString text = box->text();
        text.remove(QChar(0x200B)); // the box's own break opportunities
        log.write("message: " + text.toUtf8() + '\n');
    }
    // Cleared before the click, so any box found by a later poll, even this one shown again, waits
    // the full time anew.
    m_box = nullptr;
    if (QPushButton *answer = box->defaultButton())
        answer->click();
    else
        box->accept();
    if (m_answered)
        m_answered();
}
