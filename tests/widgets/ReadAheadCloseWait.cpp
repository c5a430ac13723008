// A close while a sheet read ahead does not arrive: the close waits ten seconds for it, then
// cancels its scan and says so in the status bar; the sheet cut off so is no page, a sheet held
// before it goes into the strip (where the recovery store keeps it), and the window closes.
// Label long: the test waits the whole ten seconds.
#include "app/start_u.h"
#include "scan/ScanStation.h"
#include "support/CleanCard.h"
#include "support/widgets/ReadAheadWindowFixture.h"
#include "station/RecoveryStore.h"
#include "view/ThumbnailStrip.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace
{

struct NeverArrives : ReadAheadWindow, ::testing::WithParamInterface<int> {
};

// The parameter: the start that never comes by itself, 2 for the first sheet read ahead, 3 for
// the second (with the first held).
TEST_P(NeverArrives, ACloseWaitsTenSecondsForASheetThatDoesNotArriveThenCancelsItsScan)
{
    const int heldStart = GetParam();
    const int held = heldStart - 2; // sheets held before the one that never comes
    for (int i = 0; i < 3; ++i)
        feed(CleanCard({"C-" + QByteArray::number(i)}));
    const QString storeFolder = dir.filePath(QStringLiteral("held"));
    window->startRecoveryStore(storeFolder);
    watch.holdStart(heldStart);
    QElapsedTimer sinceClose;
    runner->beforeDecode = [&] {
        if (runner->decodes != 1)
            return;
        ASSERT_TRUE(QTest::qWaitFor([&] { return station().sheetsHeld() == held; }, 10000));
        sinceClose.start();
        window->close();
    };
    window->scan_auto_feed->setChecked(true);
    window->cxButton1->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->isVisible(); }, 30000));
    const qint64 waited = sinceClose.elapsed();
    settle();

    EXPECT_GE(waited, 10000);
    EXPECT_LT(waited, 20000);
    EXPECT_TRUE(window->station().statusHistory().contains(QStringLiteral(
        "Closing: the sheet read ahead did not arrive within 10 s; its scan was cancelled")))
        << window->station().statusHistory().join('|').toStdString();
    EXPECT_FALSE(station().hasReadAhead());
    EXPECT_EQ(pages().imageCount(), held);
    EXPECT_EQ(window->dataList(), QStringList{"C-0"});
    EXPECT_EQ(watch.starts(), heldStart);
    const RecoveryStore::Contents kept = RecoveryStore(storeFolder).load();
    ASSERT_EQ(int(kept.pages.size()), held);
    if (held) {
        EXPECT_EQ(inStrip(feeder[1]), 1);
        EXPECT_EQ(kept.pages[0].convertToFormat(feeder[1].format()), feeder[1]);
    }
    EXPECT_EQ(kept.codes, QStringList{"C-0"});
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(ReadAhead, NeverArrives, ::testing::Values(2, 3), [](const auto &info) {
    return info.param == 2 ? "TheFirstSheetReadAhead" : "TheSecondWithTheFirstHeld";
});

} // namespace
