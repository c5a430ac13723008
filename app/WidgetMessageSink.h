#pragma once

#include "base/MessageSink.h"

#include <functional>

class QWidget;

// The real message boxes: modal, captioned "Quorvel", one OK button. After each box closes the
// given callback runs (the main window's activation handler).
class WidgetMessageSink : public MessageSink
{
public:
    void setParentWindow(QWidget *parent) { m_parent = parent; }
    void showMessage(const QString &text) override;
    void showError(const QString &message) override;
    bool ask(const QString &text, const QString &firstAnswer, const QString &secondAnswer) override;

private:
    QWidget *m_parent = nullptr;
};
