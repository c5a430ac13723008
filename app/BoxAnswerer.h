#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class QWidget;

// A test hook of the whole program (QUORVEL_BOX_ANSWER_MS): the real message boxes stay, and
// each is answered as an operator would, with its default button once it has been up for the
// given time. Its text goes to the message log first; answered() is called after each answer.
class BoxAnswerer : public QObject
{
public:
    BoxAnswerer(int answerAfterMs, QString logPath, std::function<void()> answered);
    // The hook's time from the environment; -1 when the hook is off.
    static int AnswerAfterFromEnvironment();

private:
    void look();

    int m_answerAfterMs;
    QString m_logPath;
    std::function<void()> m_answered;
    QTimer m_poll;
    QPointer<QWidget> m_box; // the box up, since m_since
    QElapsedTimer m_since;
};
