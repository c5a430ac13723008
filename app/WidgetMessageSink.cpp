#include "app/WidgetMessageSink.h"

#include <QMessageBox>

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
