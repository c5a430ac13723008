#pragma once

#include "base/MessageSink.h"

#include <functional>

class QWidget;

// The real message boxes: modal, captioned "Quorvel", one OK button. Long texts wrap (anywhere
// within a word longer than a line), and every box leaves room for its caption.
class WidgetMessageSink : public MessageSink
{
public:
    // Pixels beyond the caption's own width: the window frame's icon and buttons.
    static constexpr int kMinimumBoxWidth = 160;
    // The longest run of characters without a break opportunity in a box.
    static constexpr int kWrapRun = 40;
    // The text as a box shows it: zero-width spaces inside words longer than kWrapRun.
    static QString WrappableText(const QString &text);
    void setParentWindow(QWidget *parent) { m_parent = parent; }
    void showMessage(const QString &text) override;
    void showError(const QString &message) override;
    bool ask(const QString &text, const QString &firstAnswer, const QString &secondAnswer) override;

private:
    QWidget *m_parent = nullptr;
};
