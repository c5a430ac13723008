#pragma once

#include <QDateTime>
#include <functional>

// The one clock of the program: the day folder, the filing date and the code list file take
// their date from here, so tests can place a run just before or after midnight.
QDateTime CurrentLocalDateTime();

// The date as the day folder and the code list file write it: "ddmmyyyy".
QString DayStamp(const QDate &date);

// Replaces the clock until reset with an empty function (tests only).
void SetClockForTesting(std::function<QDateTime()> clock);
