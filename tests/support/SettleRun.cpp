#include "support/SettleRun.h"

#include "station/ContinuousRun.h"

#include <QElapsedTimer>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>

void SettleRun(ContinuousRun &run, const std::function<int()> &progress, const std::function<int()> &scans,
               int maxScans, const std::function<bool()> &working)
{
    QElapsedTimer waited;
    waited.start();
    bool stopped = false;
    for (int idle = 0; idle < 5;) {
        const int before = progress();
        QTest::qWait(20);
        idle = (before == progress() && !working()) ? idle + 1 : 0;
        if (!stopped && (scans() > maxScans || waited.elapsed() > 60000)) {
            stopped = true;
            run.stop();
            ADD_FAILURE() << "the run went on: " << scans() << " scans in " << waited.elapsed() << " ms";
        }
    }
}
