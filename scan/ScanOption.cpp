/*
 * Looks up a device's options by name and picks the value of its "source" option that feeds single
 * sheets from a document feeder.
 */
#include "scan/ScanOption.h"

// Linear search: returns the first option with that name, as a pointer into options that stays
// valid only while the vector is unchanged.
const ScanOption *ScanOptionSnapshot::find(const QString &name) const
{
    for (const ScanOption &option : options)
        if (option.name == name)
            return &option;
    return nullptr;
}

QString FeederSourceValue(const ScanOptionSnapshot &options)
{
    const ScanOption *source = options.find(QStringLiteral("source"));
    if (!source || source->constraint != ScanOption::Constraint::StringList)
        return {};
    QString sideways; // a feeder value that also names duplex or the back side
    for (const QString &value : source->strings) {
        if (!IsFeederSourceValue(value))
            continue;
        const QString lower = value.toLower();
        // For example, {"Flatbed", "ADF Duplex", "ADF Front"} gives "ADF Front"; "ADF Duplex"
        // would be returned only if no plain feeder value followed.
        if (lower.contains(QLatin1String("duplex")) || lower.contains(QLatin1String("back"))) {
            if (sideways.isEmpty())
                sideways = value;
            continue;
        }
        return value;
    }
    return sideways;
}

bool IsFeederSourceValue(const QString &value)
{
    const QString lower = value.toLower();
    return lower.contains(QLatin1String("adf")) || lower.contains(QLatin1String("feeder"));
}
