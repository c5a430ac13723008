/*
 * Waits through QTest::qWaitFor for the station's discovery to end, and records a non-fatal
 * failure after a minute.
 */
#include "support/WaitForDiscovery.h"

#include "scan/ScanStation.h"

#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>

void WaitForDiscovery(ScanStation &station)
{
    EXPECT_TRUE(QTest::qWaitFor([&station] { return !station.discoveryRunning(); }, 60000))
        << "the device discovery did not end";
}
