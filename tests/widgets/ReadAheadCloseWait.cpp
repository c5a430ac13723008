// A close while the sheet read ahead does not arrive: the close waits ten seconds for it, then
// cancels its scan and says so in the status bar; the sheet cut off so is no page, and the
// window closes. Label long: the test waits the whole ten seconds.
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

TEST_F(ReadAheadWindow, ACloseWaitsTenSecondsForASheetThatDoesNotArriveThenCancelsItsScan)
{
    for (int i = 0; i < 2; ++i)
        feed(CleanCard({"C-" + QByteArray::number(i)}));
    const QString storeFolder = dir.filePath(QStringLiteral("held"));
    window->startRecoveryStore(storeFolder);
    watch.holdStart(2); // the sheet read ahead never comes by itself
    QElapsedTimer sinceClose;
    runner->beforeDecode = [&] {
        if (runner->decodes != 1)
            return;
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
    EXPECT_TRUE(station().statusHistory().contains(QStringLiteral(
        "Closing: the sheet read ahead did not arrive within 10 s; its scan was cancelled")))
        << station().statusHistory().join('|').toStdString();
    EXPECT_FALSE(station().hasReadAhead());
    EXPECT_EQ(pages().imageCount(), 0);
    EXPECT_EQ(window->dataList(), QStringList{"C-0"});
    EXPECT_EQ(watch.starts(), 2);
    const RecoveryStore::Contents kept = RecoveryStore(storeFolder).load();
    EXPECT_TRUE(kept.pages.empty());
    EXPECT_EQ(kept.codes, QStringList{"C-0"});
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join('|').toStdString();
}

} // namespace
