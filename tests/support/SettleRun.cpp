/*
 * Waits through the event loop until the controller settles; a run past maxScans scans or 60 s is
 * stopped and fails the test, and the wait still lasts up to 90 s.
 */
#include "support/SettleRun.h"

#include "station/ContinuousRun.h"
#include "station/StationController.h"

#include <QElapsedTimer>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>

void SettleRun(StationController &controller, const std::function<int()> &scans, int maxScans)
{
    QElapsedTimer waited;
    waited.start();
    bool stopped = false;
    const bool settled = QTest::qWaitFor(
        [&] {
            // stopped keeps the stop and its failure to one, while the wait goes on for the
            // stopped run to settle.
            if (!stopped && (scans() > maxScans || waited.elapsed() > 60000)) {
                stopped = true;
                controller.run().stop();
                ADD_FAILURE() << "the run went on: " << scans() << " scans in " << waited.elapsed() << " ms";
            }
            return controller.isSettled();
        },
        90000);
    EXPECT_TRUE(settled) << "the session did not settle; its state: " << CommandTable::StateName(controller.state());
}
