/*
 * Builds one form row per active option that has a value, picking a check box, drop-down list,
 * spin box, read-only text area or line edit from the option's type, constraint and value, and
 * keys each editor by option name. setValue and value look editors up by that name. editedValues
 * walks the kept snapshot again and compares each settable editor with its stored value. pressScan
 * and pressCancel click the buttons, which accept or reject the dialog.
 */
#include "app/ScanOptionsDialog.h"

#include "base/MessageSink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <limits>

namespace
{
// Shortest form with ten significant digits, so a word of 300.0 shows as "300" and 0.25 as "0.25".
QString numberText(double value)
{
    return QString::number(value, 'g', 10);
}
} // namespace

ScanOptionsDialog::ScanOptionsDialog(const QString &sourceLabel, const ScanOptionSnapshot &snapshot,
                                     QWidget *parent)
    : QDialog(parent), m_snapshot(snapshot)
{
    setObjectName(QStringLiteral("ScanOptionsDialog"));
    setWindowTitle(QString::fromLatin1(kApplicationTitle) + QStringLiteral(" - ") + sourceLabel);
    auto *column = new QVBoxLayout(this);
    auto *area = new QScrollArea(this);
    area->setWidgetResizable(true);
    auto *inner = new QWidget(area);
    auto *form = new QFormLayout(inner);
    // Inactive or valueless options get no row and no map entry, so setValue and value treat them
    // as not shown.
    for (const ScanOption &option : m_snapshot.options) {
        if (!option.active || !option.value.isValid())
            continue;
        QWidget *editor = nullptr;
        const bool number =
            option.type == ScanOption::Type::Int || option.type == ScanOption::Type::Fixed;
        // Bool is checked before the constraint, and list constraints before the numeric type, so
        // a word-listed Int becomes a drop-down list rather than a spin box.
        if (option.type == ScanOption::Type::Bool) {
            auto *box = new QCheckBox(inner);
            box->setChecked(option.value.toBool());
            editor = box;
        } else if (option.constraint == ScanOption::Constraint::StringList ||
                   option.constraint == ScanOption::Constraint::WordList) {
            auto *combo = new QComboBox(inner);
            if (option.constraint == ScanOption::Constraint::StringList) {
                combo->addItems(option.strings);
                combo->setCurrentText(option.value.toString());
            } else {
                for (double word : option.words)
                    combo->addItem(numberText(word), word);
                // findData matches the stored double; a value not among the words gives index -1,
                // leaving no item selected.
                combo->setCurrentIndex(combo->findData(option.value.toDouble()));
            }
            editor = combo;
        } else if (number) {
            auto *spin = new QDoubleSpinBox(inner);
            // The spin box rounds its value to these decimals: whole numbers for Int, two places
            // for Fixed.
            spin->setDecimals(option.type == ScanOption::Type::Int ? 0 : 2);
            if (option.constraint == ScanOption::Constraint::Range) {
                spin->setRange(option.minimum, option.maximum);
                if (option.quant > 0)
                    spin->setSingleStep(option.quant);
            } else {
                // Unconstrained numbers get symmetric bounds of -2147483647 to 2147483647.
                spin->setRange(-std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
            }
            spin->setValue(option.value.toDouble());
            editor = spin;
        } else if (option.value.toString().contains(QLatin1Char('\n'))) {
            auto *text = new QPlainTextEdit(option.value.toString(), inner);
            text->setReadOnly(true);
            editor = text;
        } else {
            editor = new QLineEdit(option.value.toString(), inner);
        }
        editor->setObjectName(option.name);
        // A disabled editor still shows its value, but setValue refuses it and editedValues skips
        // it.
        editor->setEnabled(option.settable);
        // A title "Resolution" with unit "dpi" reads "Resolution (dpi)"; without a title the
        // option name is used.
        QString title = option.title.isEmpty() ? option.name : option.title;
        if (!option.unit.isEmpty())
            title += QStringLiteral(" (%1)").arg(option.unit);
        form->addRow(title, editor);
        // A repeated name replaces the earlier editor in the map, while m_order lists it twice.
        m_editors.insert(option.name, editor);
        m_order.append(option.name);
    }
    area->setWidget(inner);
    column->addWidget(area);
    auto *buttons = new QDialogButtonBox(this);
    m_scan = buttons->addButton(tr("Scan"), QDialogButtonBox::AcceptRole);
    m_cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
    resize(420, 480);
}

bool ScanOptionsDialog::setValue(const QString &name, const QVariant &value)
{
    QWidget *editor = m_editors.value(name);
    if (!editor || !editor->isEnabled())
        return false;
    if (auto *box = qobject_cast<QCheckBox *>(editor)) {
        box->setChecked(value.toBool());
    } else if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // Word-list items carry their double as item data and string-list items carry none, so
        // item 0's data tells the two apart; an empty list falls to findText and returns false.
        const int index = combo->itemData(0).isValid() ? combo->findData(value.toDouble())
                                                       : combo->findText(value.toString());
        if (index < 0)
            return false;
        combo->setCurrentIndex(index);
    } else if (auto *spin = qobject_cast<QDoubleSpinBox *>(editor)) {
        spin->setValue(value.toDouble());
    } else if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        line->setText(value.toString());
    } else {
        return false;
    }
    return true;
}

QVariant ScanOptionsDialog::editorValue(const ScanOption &option, QWidget *editor) const
{
    if (auto *box = qobject_cast<QCheckBox *>(editor))
        return box->isChecked();
    // Word lists give back the item's double, string lists the shown text, matching how
    // editedValues compares them with the snapshot.
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        return option.constraint == ScanOption::Constraint::WordList
                   ? combo->currentData()
                   : QVariant(combo->currentText());
    if (auto *spin = qobject_cast<QDoubleSpinBox *>(editor))
        return spin->value();
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        return line->text();
    return option.value;
}

QVariant ScanOptionsDialog::value(const QString &name) const
{
    const ScanOption *option = m_snapshot.find(name);
    QWidget *editor = m_editors.value(name);
    // Both the snapshot entry and the editor must exist; otherwise the result is an invalid
    // QVariant.
    return option && editor ? editorValue(*option, editor) : QVariant();
}

ScanOptionValues ScanOptionsDialog::editedValues() const
{
    ScanOptionValues edited;
    for (const ScanOption &option : m_snapshot.options) {
        QWidget *editor = m_editors.value(option.name);
        if (!editor || !option.settable)
            continue;
        const QVariant value = editorValue(option, editor);
        // Only changed values are kept, so a dialog nobody touched yields an empty map.
        if (value != option.value)
            edited[option.name] = value;
    }
    return edited;
}

void ScanOptionsDialog::pressScan()
{
    // Goes through the button box's accepted signal, so the dialog closes exactly as if the
    // operator pressed Scan.
    m_scan->click();
}

void ScanOptionsDialog::pressCancel()
{
    m_cancel->click();
}
