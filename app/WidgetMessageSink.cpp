#include "app/WidgetMessageSink.h"

#include <QMessageBox>
#include <QPushButton>

void WidgetMessageSink::showMessage(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kApplicationTitle), text,
                    QMessageBox::Ok, m_parent);
    box.exec();
}

void WidgetMessageSink::showError(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kApplicationTitle),
                    DefaultErrorBoxText(message), QMessageBox::Ok, m_parent);
    box.exec();
}

bool WidgetMessageSink::ask(const QString &text, const QString &firstAnswer, const QString &secondAnswer)
{
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(kApplicationTitle), text,
                    QMessageBox::NoButton, m_parent);
    QPushButton *first = box.addButton(firstAnswer, QMessageBox::AcceptRole);
    box.addButton(secondAnswer, QMessageBox::RejectRole);
    box.setDefaultButton(first);
    box.exec();
    return box.clickedButton() == first;
}
