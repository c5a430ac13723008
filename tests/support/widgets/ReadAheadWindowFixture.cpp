/*
 * Extends the pass window fixture by routing every device the station creates through the shared
 * StartWatch. It adds waits for a read-ahead sheet, a hook at the end of the first pass and a
 * pixel count of a sheet in the strip.
 */
#include "support/widgets/ReadAheadWindowFixture.h"

#include "scan/ScanStation.h"
#include "view/ThumbnailStrip.h"

#include <QTest>
#include <memory>

void ReadAheadWindow::SetUp()
{
    PassWindowFixture::SetUp();
    // A failed base SetUp may leave no window, so the device factory is not installed.
    if (HasFatalFailure())
        return;
    station().setDeviceFactory(
        [this](const ScanSource &source) { return watch.watch(ScanStation::OwnDevice(source)); });
}

void ReadAheadWindow::TearDown()
{
    // Opened before the window goes, so a start still held at the gate returns and the station's
    // thread can end.
    watch.open();
    PassWindowFixture::TearDown();
}

ScanStation &ReadAheadWindow::station()
{
    return window->scanStation();
}

void ReadAheadWindow::waitUntilHeld()
{
    ASSERT_TRUE(QTest::qWaitFor([this] { return station().holdsSheet(); }, 10000));
}

void ReadAheadWindow::atPassEnd(const std::function<void()> &act)
{
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&pages(), &StripPages::pagesChanged, window.get(), [=, this] {
        // The pass has ended only when the strip is empty and reading has stopped; other page
        // changes are ignored.
        if (pages().imageCount() > 0 || !window->station().isReading())
            return;
        QObject::disconnect(*connection);
        // Queued, so act runs after this slot and the pass's own handling have returned.
        QMetaObject::invokeMethod(window.get(), act, Qt::QueuedConnection);
    });
}

int ReadAheadWindow::inStrip(const QImage &sheet)
{
    int found = 0;
    for (int i = 0; i < pages().imageCount(); ++i)
        found += pages().image(i).convertToFormat(sheet.format()) == sheet ? 1 : 0;
    return found;
}
