#pragma once

#include "base/MessageSink.h"

#include <functional>

class QWidget;

// The real message boxes: window-modal over the window, captioned "Quorvel", one OK button,
// opened without waiting in a loop of their own; whoever waits for the answer hears of it when
// the box is closed. Long texts wrap (anywhere within a word longer than a line), and every box
// leaves room for its caption.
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
    void open(Box box, const QString &text, std::function<void()> closed) override;
    void ask(const QString &text, const QString &firstAnswer, const QString &secondAnswer,
             std::function<void(bool)> answered) override;

private:
    QWidget *m_parent = nullptr;
};
