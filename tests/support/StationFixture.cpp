/*
 * Builds a windowless operator session for each test: a fresh QCoreApplication, HOME and TMPDIR
 * inside the temporary folder, a fixed clock, and a StationController that owns a ScanStation and
 * a HookedRunner. The station's devices pass through watch. SetUp finishes discovery and requires
 * the chosen source to be listed before choosing it and setting the export folder. The operator
 * helpers then drive the controller and wait on the event loop with QTest::qWaitFor. TearDown
 * undoes the setup, with the controller destroyed while the application still exists.
 */
#include "support/StationFixture.h"
#include "support/WaitForState.h"
#include "support/WaitForDiscovery.h"

#include "base/Clock.h"
#include "base/WorkFolder.h"
#include "support/SettleRun.h"
#include "strip/StripPages.h"
#include "support/SaneTestConfig.h"
#include "support/SymbolFactory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QtCore/qtestsupport_core.h>

namespace
{
// argc and argv live at namespace scope because QCoreApplication keeps references to them for as
// long as it exists.
int argc = 1;
char arg0[] = "tst_station";
char *argv[] = {arg0, nullptr};
} // namespace

const QDate StationFixture::kDay(2026, 12, 12);

void StationFixture::SetUpTestSuite()
{
    SymbolFactory::UseSystemLibdmtx();
}

void StationFixture::SetUp()
{
    // Each test gets a new application, which is destroyed last in TearDown.
    app = std::make_unique<QCoreApplication>(argc, argv);
    // No scanner of the machine is probed; a test that scans from SANE brings its own
    // configuration.
    UseNoSaneBackends();
    // The ScopedEnv objects restore the variables when the optionals are reset in TearDown;
    // TMPDIR's folder is made so that temporary files have somewhere to go.
    m_home.emplace("HOME", dir.path().toUtf8());
    m_tmp.emplace("TMPDIR", dir.filePath(QStringLiteral("tmp")).toUtf8());
    QDir().mkpath(dir.filePath(QStringLiteral("tmp")));
    SetClockForTesting([] { return QDateTime(kDay, QTime(15, 30)); });

    auto scanStation = std::make_unique<ScanStation>(QStringList{feederFolder.path()}, readAhead);
    // Every device the station makes is wrapped by watch, so it sees each sheet start.
    scanStation->setDeviceFactory(
        [this](const ScanSource &source) { return watch.watch(ScanStation::OwnDevice(source)); });
    auto hooked = std::make_unique<HookedRunner>();
    // runner is a raw pointer; ownership passes to the controller, so it is valid only while
    // controller exists.
    runner = hooked.get();
    controller = std::make_unique<StationController>(messages, opener, std::move(hooked),
                                                     std::move(scanStation));

    QObject::connect(controller.get(), &StationController::startScanEnabled,
                     [this](bool enabled) { startScanEnabled = enabled; });
    QObject::connect(controller.get(), &StationController::clearEnabled,
                     [this](bool enabled) { clearEnabled = enabled; });
    // As a window does: the close is asked for again once the queue has run.
    QObject::connect(
        controller.get(), &StationController::readyToClose, controller.get(), [this] { close(); },
        Qt::QueuedConnection);
    // Every scan ends with its outcome in the status history, named after the source.
    QObject::connect(
        &station(), &ScanStation::statusReported, controller.get(), [this](const QString &text) {
            // Counts a scan when the text names the source in parentheses, either at its end or
            // followed by more after a comma, as in "... (src)" or "... (src, ...)".
            if (text.endsWith(" (" + source + ")") || text.contains(" (" + source + ", "))
                ++acquisitions;
        });

    // A fatal ASSERT here only returns from SetUp, and gtest then skips the test body.
    station().requestDiscovery();
    WaitForDiscovery(station());
    bool listed = false;
    for (const ScanSource &each : station().sources())
        listed = listed || each.key == source;
    ASSERT_TRUE(listed) << source.toStdString();
    controller->chooseSource(source);

    exportFolder = dir.filePath(QStringLiteral("export"));
    dayFolder = exportFolder + QStringLiteral("/12122026");
    QDir().mkpath(dayFolder);
    controller->setExportFolder(exportFolder);
}

void StationFixture::TearDown()
{
    watch.open();
    controller.reset();
    SetClockForTesting({});
    m_tmp.reset();
    m_home.reset();
    app.reset();
}

StripPages &StationFixture::pages()
{
    return controller->pages();
}

ScanStation &StationFixture::station()
{
    return controller->scanStation();
}

QStringList StationFixture::workFiles()
{
    return QDir(WorkFolderPath()).entryList(QDir::Files);
}

QStringList StationFixture::filed() const
{
    return QDir(dayFolder).entryList(QDir::Files);
}

void StationFixture::feed(const QImage &sheet)
{
    // An ASSERT failure returns at once, so a sheet is appended to feeder only when the folder
    // took it.
    ASSERT_FALSE(feederFolder.add(sheet).isEmpty());
    feeder.append(sheet);
}

void StationFixture::startScan()
{
    controller->operatorStartsScan();
    // The sheet comes through the queue: the press is over when it is in, or its scan ended.
    ASSERT_TRUE(WaitForState(*controller, SheetSettled));
}

void StationFixture::read()
{
    // A refused read ends here; otherwise the helper waits up to 60 s for isReading to go false.
    if (!controller->operatorReads())
        return;
    controller->pass();
    // The pass goes on as its pages' decodes answer: the press is over when it has ended.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !controller->isReading(); }, 60000));
}

StationController::CloseAnswer StationFixture::close()
{
    // After one grant every later call answers Granted without asking the controller, so a queued
    // readyToClose arriving after the close changes nothing.
    if (closesGranted > 0)
        return StationController::CloseAnswer::Granted;
    const StationController::CloseAnswer answer = controller->requestClose();
    if (answer == StationController::CloseAnswer::Granted) {
        ++closesGranted;
        // whenClosed runs before controller->closed().
        if (whenClosed)
            whenClosed();
        controller->closed();
    }
    return answer;
}

void StationFixture::settle(int maxScans)
{
    // The scans counted are the statusReported texts matched in SetUp.
    SettleRun(*controller, [this] { return acquisitions; }, maxScans);
}

void StationFixture::waitUntilHeld()
{
    ASSERT_TRUE(QTest::qWaitFor([this] { return station().holdsSheet(); }, 10000));
}

void StationFixture::atPassEnd(const std::function<void()> &act)
{
    // The connection is held in a shared_ptr so the lambda, which captures a copy, can disconnect
    // itself on the first match.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection =
        QObject::connect(&pages(), &StripPages::pagesChanged, controller.get(), [=, this] {
            // Ignores every change until the strip is empty and the pass has ended.
            if (pages().imageCount() > 0 || !controller->isReading())
                return;
            QObject::disconnect(*connection);
            // act is queued on the controller's thread, so it runs after the current signal
            // handling rather than inside it.
            QMetaObject::invokeMethod(controller.get(), act, Qt::QueuedConnection);
        });
}

int StationFixture::inStrip(const QImage &sheet)
{
    int found = 0;
    for (int i = 0; i < pages().imageCount(); ++i)
        found += pages().image(i).convertToFormat(sheet.format()) == sheet ? 1 : 0;
    return found;
}
