#pragma once

#include "scan/ScanOption.h"

#include <QDialog>
#include <QMap>

class QPushButton;
class QWidget;

// The options dialog of Show Dialog: the device's own options as the snapshot holds them
// (mode, resolution, source, area, a file ...), each active one with its value, and the buttons
// Scan and Cancel. Options the device won't let be set are shown but can't be edited; a folder
// source shows its folder and the files still waiting.
class ScanOptionsDialog : public QDialog
{
    Q_OBJECT
  public:
    ScanOptionsDialog(const QString &sourceLabel, const ScanOptionSnapshot &snapshot,
                      QWidget *parent = nullptr);

    // The names of the options shown, in the device's order.
    QStringList optionNames() const { return m_order; }
    // Sets an option's editor as the operator would; false when it is not shown or can't be set.
    bool setValue(const QString &name, const QVariant &value);
    // What an option's editor holds now (invalid when it is not shown).
    QVariant value(const QString &name) const;
    // The values that differ from the snapshot's.
    ScanOptionValues editedValues() const;

    void pressScan();
    void pressCancel();

  private:
    QVariant editorValue(const ScanOption &option, QWidget *editor) const;

    ScanOptionSnapshot m_snapshot;
    QMap<QString, QWidget *> m_editors;
    QStringList m_order;
    QPushButton *m_scan = nullptr;
    QPushButton *m_cancel = nullptr;
};
