#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <map>

// One of a device's own options, as a snapshot taken on the scan thread: what the options
// dialog shows and edits, and what the acquisition looks up by name ("source", "resolution").
struct ScanOption {
    enum class Type { Bool, Int, Fixed, String, Button, Group };
    enum class Constraint { None, Range, WordList, StringList };

    QString name;  // the device's option name ("mode", "resolution", "source", "filename")
    QString title; // what the operator reads
    QString unit;  // "dpi", "mm", "%", ... or empty
    Type type = Type::Int;
    Constraint constraint = Constraint::None;
    double minimum = 0, maximum = 0, quant = 0; // Range
    QVector<double> words;                      // WordList
    QStringList strings;                        // StringList
    QVariant value; // bool, double (Int and Fixed alike) or QString; invalid for arrays
    bool active = true;
    bool settable = true;
};

// A device's options in the device's own order.
struct ScanOptionSnapshot {
    QVector<ScanOption> options;
    // The option named so, or nullptr.
    const ScanOption *find(const QString &name) const;
};

// Values edited in the options dialog, by option name, applied on the scan thread.
using ScanOptionValues = std::map<QString, QVariant>;

// The value of the "source" option that feeds sheets from a document feeder: one whose name
// contains "adf" or "feeder" (any case), preferring one without "duplex" or "back". Empty when
// the device has no such source, that is no feeder.
QString FeederSourceValue(const ScanOptionSnapshot &options);

// Whether a value of the "source" option names a document feeder ("adf" or "feeder", any case).
bool IsFeederSourceValue(const QString &value);
