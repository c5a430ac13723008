#include "support/AcquireNow.h"

#include "scan/ScanStation.h"
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <memory>

bool AcquireNow(ScanStation &station, StripPages &pages)
{
    // Shared: a sheet that comes after a failed wait finds the answer still there.
    auto answer = std::make_shared<std::optional<bool>>();
    station.acquire(pages, [answer](bool added) { *answer = added; });
    if (!QTest::qWaitFor([answer] { return answer->has_value(); }, 120000)) {
        ADD_FAILURE() << "the sheet did not come within two minutes";
        return false;
    }
    return **answer;
}
