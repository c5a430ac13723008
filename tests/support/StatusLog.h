#pragma once

#include <QObject>
#include <QStringList>

class ScanStation;

// What a scanning station said (its statusReported texts, oldest first), kept from the log's
// making on; a child of the station, so it goes with it.
class StatusLog : public QObject
{
  public:
    explicit StatusLog(ScanStation &station);
    // The log of a station that has one (an empty list for one without).
    static const QStringList &Of(const ScanStation &station);

    QStringList texts;
};
