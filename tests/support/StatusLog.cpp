/*
 * Collects a station's status texts in a child object, which Of later finds among the station's
 * direct children.
 */
#include "support/StatusLog.h"

#include "scan/ScanStation.h"

StatusLog::StatusLog(ScanStation &station) : QObject(&station)
{
    connect(&station, &ScanStation::statusReported, this, [this](const QString &text) { texts.append(text); });
}

const QStringList &StatusLog::Of(const ScanStation &station)
{
    // The static empty list lets Of return a reference even for a station that has no log.
    static const QStringList none;
    const auto *log = station.findChild<StatusLog *>(QString(), Qt::FindDirectChildrenOnly);
    return log ? log->texts : none;
}
