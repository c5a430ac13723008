#include "app/WidgetMessageSink.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

QString WidgetMessageSink::WrappableText(const QString &text)
{
    // A word wraps only at its ends: a zero-width space every kWrapRun characters of a longer
    // one lets a 300-character code break into lines instead of running off the screen. It is
    // invisible; the text shown is the text given.
    QString shown;
    shown.reserve(text.size() + text.size() / kWrapRun);
    int run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > kWrapRun) {
            shown += QChar(0x200B);
            run = 1;
        }
        shown += c;
    }
    return shown;
}

namespace {
// A box as wide as its caption needs beside the window frame's buttons: "No Image !" alone
// would make it narrower than its title. It goes when it is closed.
void OpenBox(QMessageBox *box, std::function<void()> closed)
{
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Plain text: a message with "<" in it is not taken for markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(WidgetMessageSink::WrappableText(box->text()));
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout())) {
        const int titleWidth = QFontMetrics(box->font()).horizontalAdvance(box->windowTitle());
        grid->addItem(new QSpacerItem(WidgetMessageSink::kMinimumBoxWidth + titleWidth, 0, QSizePolicy::Minimum,
                                      QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    if (closed)
        QObject::connect(box, &QDialog::finished, box, [closed = std::move(closed)] { closed(); });
    box->open();
}
} // namespace

void WidgetMessageSink::open(Box kind, const QString &text, std::function<void()> closed)
{
    auto *box = kind == Box::Message
                    ? new QMessageBox(QMessageBox::NoIcon, QString::fromLatin1(kApplicationTitle), text,
                                      QMessageBox::Ok, m_parent)
                    : new QMessageBox(QMessageBox::Critical, QString::fromLatin1(kApplicationTitle),
                                      DefaultErrorBoxText(text), QMessageBox::Ok, m_parent);
    OpenBox(box, std::move(closed));
}

void WidgetMessageSink::ask(const QString &text, const QString &firstAnswer, const QString &secondAnswer,
                            std::function<void(bool)> answered)
{
    auto *box = new QMessageBox(QMessageBox::Question, QString::fromLatin1(kApplicationTitle), text,
                                QMessageBox::NoButton, m_parent);
    QPushButton *first = box->addButton(firstAnswer, QMessageBox::AcceptRole);
    box->addButton(secondAnswer, QMessageBox::RejectRole);
    box->setDefaultButton(first);
    OpenBox(box, [box, first, answered = std::move(answered)] { answered(box->clickedButton() == first); });
}
