/*
 * Returns the local time from a test-set function while one is held, falling back to the system
 * clock whenever the held function is empty.
 */
#include "base/Clock.h"

namespace {
std::function<QDateTime()> &clockOverride()
{
    static std::function<QDateTime()> clock;
    return clock;
}
} // namespace

QDateTime CurrentLocalDateTime()
{
    const auto &clock = clockOverride();
    return clock ? clock() : QDateTime::currentDateTime();
}

QString DayStamp(const QDate &date)
{
    return date.toString(QStringLiteral("ddMMyyyy"));
}

void SetClockForTesting(std::function<QDateTime()> clock)
{
    clockOverride() = std::move(clock);
}
