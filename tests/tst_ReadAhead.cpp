// Read-ahead in continuous mode: the scan thread takes the next sheets (up to two) while the one
// before is read, and each next Start Scan takes the oldest over. Real devices (folder sources of
// generated sheets, the SANE test backend) behind the device seam, wrapped where a case needs what
// they can't do: a start held at a gate keeps a sheet "arriving", a read jams, a feeder is hidden.
#include "scan/FolderScanDevice.h"
#include "support/AcquireNow.h"
#include "support/WaitForDiscovery.h"
#include "scan/SaneScanDevice.h"
#include "scan/ScanStation.h"
#include "support/FolderFeeder.h"
#include "support/ForwardingScanDevice.h"
#include "support/ImagingSamples.h"
#include "support/QtPrinters.h"
#include "support/SaneTestConfig.h"
#include "station/RecoveryStore.h"
#include "strip/StripPages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <tuple>

namespace
{

int argc = 1;
char arg0[] = "tst_ReadAhead";
char *argv[] = {arg0, nullptr};

// What the devices of one station did, over every device it opened. The scan thread writes it;
// the test reads it and works the gate.
struct DeviceLog {
    std::atomic<int> made{0}, starts{0}, closes{0};
    std::atomic<bool> atGate{false}; // the start held at the gate waits there now
    int jamAtStart = 0;              // the read of this start (counted from 1) jams; 0: none
    bool noFeeder = false;           // the device has no "source" option: no feeder

    // The n-th start (counted from 1) waits at the gate until open() or a cancel.
    void holdStart(int n)
    {
        std::lock_guard lock(m_mutex);
        m_heldStart = n;
        m_gateOpen = false;
    }
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_gateOpen = true;
        }
        m_changed.notify_all();
    }
    // A cancel from outside the scan thread (as sane_cancel stops a running scan).
    void interrupt()
    {
        {
            std::lock_guard lock(m_mutex);
            m_interrupted = true;
        }
        m_changed.notify_all();
    }
    // The held start waits while the gate is closed; false when a cancel ended the start.
    bool passGate(int start)
    {
        std::unique_lock lock(m_mutex);
        if (start == m_heldStart) {
            atGate = !m_gateOpen;
            m_changed.wait(lock, [this] { return m_gateOpen || m_interrupted; });
            atGate = false;
        }
        return !std::exchange(m_interrupted, false);
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_heldStart = 0;
    bool m_gateOpen = true;
    bool m_interrupted = false;
};

// The real device of a source (a folder, or a SANE device of the test backend) whose starts
// pass the log's gate, whose read jams where the log says, and which may hide its feeder.
class GatedDevice : public ForwardingScanDevice
{
  public:
    GatedDevice(const ScanSource &source, DeviceLog &log)
        : ForwardingScanDevice(source.folder
                                   ? std::unique_ptr<ScanDevice>(new FolderScanDevice(source.key))
                                   : std::unique_ptr<ScanDevice>(new SaneScanDevice(source.key))),
          m_log(log),
          m_scanThread(QThread::currentThread())
    {
        ++m_log.made;
    }
    void close() override
    {
        ++m_log.closes;
        ForwardingScanDevice::close();
    }
    ScanOptionSnapshot options() override
    {
        ScanOptionSnapshot snapshot = ForwardingScanDevice::options();
        if (m_log.noFeeder)
            snapshot.options.removeIf(
                [](const ScanOption &option) { return option.name == QStringLiteral("source"); });
        return snapshot;
    }
    ScanStatus start() override
    {
        const int start = ++m_log.starts;
        m_jams = start == m_log.jamAtStart;
        if (!m_log.passGate(start))
            return ScanStatus::Cancelled;
        return ForwardingScanDevice::start();
    }
    ScanStatus read(unsigned char *buffer, int maxLength, int &length) override
    {
        if (m_jams) {
            length = 0;
            return ScanStatus::Jammed;
        }
        return ForwardingScanDevice::read(buffer, maxLength, length);
    }
    void cancel() override
    {
        // The end of each sheet cancels on the scan thread; only a cancel from elsewhere stops
        // a start waiting at the gate.
        if (QThread::currentThread() != m_scanThread)
            m_log.interrupt();
        ForwardingScanDevice::cancel();
    }

  private:
    DeviceLog &m_log;
    QThread *m_scanThread;
    bool m_jams = false;
};

bool WaitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 10000);
}

// A station over one folder of sheets (or a device of the test backend: saneDevice), its devices
// behind the seam, and what it said.
struct Rig {
    DeviceLog log;
    StripPages pages;
    std::unique_ptr<ScanStation> station;
    QStringList statuses; // every status text, oldest first
    int held = 0;         // sheetHeld signals
    int ended = 0;        // readAheadEnded signals

    Rig(const QString &folder, ScanStation::ReadAhead readAhead, const QString &saneDevice = {})
        : station(std::make_unique<ScanStation>(QStringList{folder}, readAhead))
    {
        station->setDeviceFactory([this](const ScanSource &source) {
            return std::make_unique<GatedDevice>(source, log);
        });
        if (!saneDevice.isEmpty()) {
            station->requestDiscovery(); // opens the SANE session the device lives in
            WaitForDiscovery(*station);
        }
        station->selectSource(saneDevice.isEmpty() ? folder : saneDevice);
        QObject::connect(station.get(), &ScanStation::statusReported,
                         [this](const QString &text) { statuses.append(text); });
        QObject::connect(station.get(), &ScanStation::sheetHeld, [this] { ++held; });
        QObject::connect(station.get(), &ScanStation::readAheadEnded, [this] { ++ended; });
    }

    // Nothing is on its way but a start held at the gate: the read-ahead stays as it is until a
    // take-over or a release (a sheet that arrives starts the next one at once, or none).
    bool aheadAtRest() const
    {
        return station->sheetsHeld() + (log.atGate ? 1 : 0) == station->sheetsReadAhead();
    }
    bool waitForRest()
    {
        return WaitFor([this] { return aheadAtRest(); });
    }

    // The first sheet into the strip and the read-ahead after it, at rest: the next two sheets
    // held (as many as the feeder has), or, with heldStart (the first sheet is start 1), the
    // sheets before that start held and that one still arriving. False when that did not come
    // about.
    bool readAheadAfterFirst(int heldStart = 0)
    {
        if (!AcquireNow(*station, pages))
            return false;
        if (heldStart > 0)
            log.holdStart(heldStart);
        station->readAhead(pages);
        return WaitFor([this, heldStart] {
            return aheadAtRest() && station->hasReadAhead() && (heldStart == 0 || log.atGate);
        });
    }

    // Start Scan as continuous mode gives it, until a scan brings no page: each page that
    // arrives arms the read-ahead, which is let come to rest before the next take-over.
    // The sheets read ahead before each take-over.
    std::vector<int> runFeeder()
    {
        std::vector<int> aheadAtTakeOver;
        bool arrived = AcquireNow(*station, pages);
        while (arrived && pages.imageCount() < 100) {
            station->readAhead(pages);
            if (!waitForRest())
                break;
            aheadAtTakeOver.push_back(station->sheetsReadAhead());
            arrived = AcquireNow(*station, pages);
        }
        return aheadAtTakeOver;
    }
};

int DpiOf(const QImage &image)
{
    return qRound(image.dotsPerMeterX() * 0.0254);
}

struct ReadAheadTest : ::testing::Test {
    QCoreApplication app{argc, argv};
    FolderFeeder feeder;
    std::vector<QImage> sheets; // as fed, in the order the folder gives them

    void addSheets(int count)
    {
        for (int i = 0; i < count; ++i) {
            // Each sheet of another size and pattern: a page names its sheet by its pixels.
            sheets.push_back(PatternImage(24 + i, 16, QImage::Format_RGB888));
            ASSERT_FALSE(feeder.add(sheets.back()).isEmpty());
        }
    }
    // The strip as the numbers of the sheets its pages are (-1: no sheet of the folder).
    std::vector<int> strip(const StripPages &pages) const
    {
        std::vector<int> numbers;
        for (int i = 0; i < pages.imageCount(); ++i) {
            const QImage page = pages.image(i).convertToFormat(QImage::Format_RGB888);
            const auto found = std::find(sheets.begin(), sheets.end(), page);
            numbers.push_back(found == sheets.end() ? -1 : int(found - sheets.begin()));
        }
        return numbers;
    }
    // The status of a page from the folder (its sheets keep the dpi they were made with).
    QString received() const
    {
        return QStringLiteral("Page received (%1, %2 dpi)").arg(feeder.path()).arg(DpiOf(sheets.front()));
    }
    QString where(const char *outcome) const
    {
        return QStringLiteral("%1 (%2)").arg(QLatin1String(outcome), feeder.path());
    }
};

using Sheets = std::vector<int>;

struct FeederCase {
    const char *name;
    int sheets;     // in the feeder
    int jamAtStart; // the read of this start jams (the first sheet is start 1); 0: none
    const char *last;                    // the status of the sheet that ends the run
    Sheets strip;                        // the strip at the end of the run
    std::vector<int> aheadAtTakeOver;    // the sheets read ahead and held at each take-over
    int starts;                          // every sheet started, the last one among them
};

void PrintTo(const FeederCase &c, std::ostream *out)
{
    *out << c.name;
}

class FeederRun : public ReadAheadTest, public ::testing::WithParamInterface<FeederCase>
{
};

// Each cycle as continuous mode runs it: a page arrived, the next two sheets are read ahead one
// after the other while the pass reads, and each Start Scan takes the oldest over. A sheet that
// brings no page ends the chain: nothing is started after it, and its status is said when it is
// taken over, in its turn. The same folder without read-ahead gives the same pages and texts.
TEST_P(FeederRun, EachNextSheetIsHeldAndTakenOverWithWhatAScanWithoutReadAheadShows)
{
    const FeederCase &c = GetParam();
    addSheets(c.sheets);
    Rig ahead(feeder.path(), ScanStation::ReadAhead::On);
    ahead.log.jamAtStart = c.jamAtStart;
    EXPECT_EQ(ahead.runFeeder(), c.aheadAtTakeOver);
    EXPECT_EQ(strip(ahead.pages), c.strip);
    EXPECT_EQ(ahead.statuses.back(), where(c.last));
    EXPECT_EQ(ahead.statuses.filter(QString::fromLatin1(c.last)).size(), 1);
    EXPECT_FALSE(ahead.station->hasReadAhead());
    const int readAhead = int(c.strip.size()) - 1; // every page after the first
    EXPECT_EQ(ahead.station->pagesReadAhead(), readAhead);
    EXPECT_EQ(ahead.held, readAhead); // a sheet without a page is no sheet to keep
    EXPECT_EQ(ahead.ended, int(c.aheadAtTakeOver.size()));
    EXPECT_EQ(ahead.log.starts, c.starts);
    EXPECT_EQ(ahead.log.made, 1);

    // The same folder without read-ahead: the same pages and the same texts, but the holds.
    Rig plain(feeder.path(), ScanStation::ReadAhead::Off);
    plain.log.jamAtStart = c.jamAtStart;
    while (AcquireNow(*plain.station, plain.pages))
        plain.station->readAhead(plain.pages);
    EXPECT_EQ(strip(plain.pages), strip(ahead.pages));
    const QString heldLine = "Next sheet held (read ahead from " + feeder.path() + ")";
    EXPECT_EQ(ahead.statuses.count(heldLine), readAhead);
    ahead.statuses.removeAll(heldLine);
    EXPECT_EQ(ahead.statuses, plain.statuses);
    EXPECT_EQ(plain.log.starts, c.starts);
}

INSTANTIATE_TEST_SUITE_P(
    ReadAhead, FeederRun,
    ::testing::Values(FeederCase{"ThreeSheets", 3, 0, "Feeder empty", {0, 1, 2}, {2, 2, 1}, 4},
                      FeederCase{"OneSheet", 1, 0, "Feeder empty", {0}, {1}, 2},
                      FeederCase{"JamOnTheFirstSheetReadAhead", 3, 2, "Paper jammed", {0}, {1}, 2},
                      FeederCase{"JamOnTheSecondSheetReadAhead", 4, 3, "Paper jammed", {0, 1}, {2, 1}, 3}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ReadAheadTest, StartScanWaitsForASheetStillArrivingAndTakesItOver)
{
    addSheets(2);
    Rig rig(feeder.path(), ScanStation::ReadAhead::On);
    ASSERT_TRUE(rig.readAheadAfterFirst(2));
    bool second = true;
    // While the first acquisition waits for the sheet on its way: a second one, then the sheet.
    QTimer::singleShot(0, [&] {
        second = AcquireNow(*rig.station, rig.pages);
        rig.log.open();
    });
    ASSERT_TRUE(AcquireNow(*rig.station, rig.pages));
    EXPECT_FALSE(second); // one acquisition at a time, read-ahead or not
    EXPECT_EQ(strip(rig.pages), (Sheets{0, 1}));
    EXPECT_EQ(rig.station->pagesReadAhead(), 1);
    // Kept from a crash as it arrived, but never said to be held: it went straight in.
    EXPECT_EQ(rig.held, 1);
    EXPECT_EQ(rig.ended, 1);
    EXPECT_TRUE(rig.statuses.filter("Next sheet held").isEmpty()) << rig.statuses.join('|').toStdString();
    EXPECT_EQ(rig.statuses.back(), received());
    // Its arrival started the sheet after it, which finds the feeder empty and waits, unsaid,
    // for the next Start Scan.
    ASSERT_TRUE(rig.waitForRest());
    EXPECT_EQ(rig.log.starts, 3);
    EXPECT_EQ(rig.station->sheetsHeld(), 1);
    EXPECT_EQ(rig.statuses.back(), received());
    EXPECT_FALSE(AcquireNow(*rig.station, rig.pages));
    EXPECT_EQ(rig.statuses.back(), where("Feeder empty"));
}

class HandOff : public ReadAheadTest, public ::testing::WithParamInterface<bool>
{
};

// The arrival hand-off runs on the scan thread for each sheet read ahead that brought a page, and
// what it made comes with that sheet's sheetHeld. One that throws hands on nothing, and the sheet
// goes on as any other.
TEST_P(HandOff, RunsOnTheScanThreadForEachPageReadAheadAndComesWithItsSheet)
{
    const bool throws = GetParam();
    addSheets(3);
    Rig rig(feeder.path(), ScanStation::ReadAhead::On);
    QThread *const guiThread = QThread::currentThread();
    std::atomic<int> calls{0}, onTheGuiThread{0};
    rig.station->setArrivalHandOff([&](const QImage &page) -> QVariant {
        ++calls;
        if (QThread::currentThread() == guiThread)
            ++onTheGuiThread;
        if (throws)
            throw std::runtime_error("the page could not be handed on");
        return QStringLiteral("%1 px").arg(page.width());
    });
    QStringList heldWith; // "<width of the page held>: <what came with it>"
    QObject::connect(rig.station.get(), &ScanStation::sheetHeld, [&](const QImage &page, const QVariant &made) {
        heldWith.append(QStringLiteral("%1: %2").arg(page.width()).arg(made.isNull() ? "nothing" : made.toString()));
    });
    rig.runFeeder();

    EXPECT_EQ(strip(rig.pages), (Sheets{0, 1, 2}));
    EXPECT_EQ(calls, 2); // the empty feeder brings no page to hand on
    EXPECT_EQ(onTheGuiThread, 0);
    EXPECT_EQ(heldWith, throws ? (QStringList{"25: nothing", "26: nothing"}) : (QStringList{"25: 25 px", "26: 26 px"}));
    EXPECT_EQ(rig.statuses.back(), where("Feeder empty"));
}

INSTANTIATE_TEST_SUITE_P(ReadAhead, HandOff, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Throwing" : "Returning"; });

struct NotArmedCase {
    const char *name;
    ScanStation::ReadAhead readAhead;
    bool dialog;   // the options dialog before each sheet
    bool noFeeder; // the source has no document feeder
};

// A sheet whose transfer throws (memory for the page ran out): on the scan thread, where
// nothing could catch it, it would end the program. The sheet is an I/O error instead, read
// ahead or not, and the next sheet comes from the device opened afresh.
TEST_F(ReadAheadTest, ASheetWhoseTransferThrowsIsAnIoErrorAndTheNextOneComes)
{
    struct ThrowingDevice : ForwardingScanDevice {
        using ForwardingScanDevice::ForwardingScanDevice;
        const bool *fails = nullptr;
        ScanStatus read(unsigned char *buffer, int maxLength, int &length) override
        {
            if (*fails)
                throw std::bad_alloc();
            return ForwardingScanDevice::read(buffer, maxLength, length);
        }
    };
    addSheets(3);
    for (const ScanStation::ReadAhead readAhead : {ScanStation::ReadAhead::Off, ScanStation::ReadAhead::On}) {
        SCOPED_TRACE(readAhead == ScanStation::ReadAhead::On ? "read-ahead" : "no read-ahead");
        Rig rig(feeder.path(), readAhead);
        bool failing = false; // changed only while the scan thread has nothing to do
        int made = 0;
        rig.station->setDeviceFactory([&](const ScanSource &source) {
            ++made;
            auto device = std::make_unique<ThrowingDevice>(ScanStation::OwnDevice(source));
            device->fails = &failing;
            return device;
        });
        rig.station->selectSource(feeder.path());
        ASSERT_TRUE(AcquireNow(*rig.station, rig.pages));
        failing = true; // the next sheet's first read throws
        rig.station->readAhead(rig.pages);
        if (readAhead == ScanStation::ReadAhead::On) {
            ASSERT_TRUE(WaitFor([&] { return rig.station->holdsSheet(); }));
        }
        EXPECT_FALSE(AcquireNow(*rig.station, rig.pages));
        EXPECT_EQ(rig.statuses.back(), where("I/O error"));
        failing = false;
        EXPECT_TRUE(AcquireNow(*rig.station, rig.pages));
        EXPECT_EQ(made, 2);
        EXPECT_EQ(strip(rig.pages), (Sheets{0, 0}));
    }
}

// The test backend's feeder through a read-ahead at every cycle: ten sheets, nine of them from
// the buffer, one start for each and one for the empty feeder, which is said once, at take-over.
TEST_F(ReadAheadTest, TheTestBackendsFeederGivesTenSheetsInElevenStarts)
{
    SaneTestConfig config;
    Rig rig(feeder.path(), ScanStation::ReadAhead::On, QStringLiteral("test:0"));
    bool arrived = AcquireNow(*rig.station, rig.pages);
    ASSERT_TRUE(arrived) << rig.statuses.join('|').toStdString();
    while (arrived && rig.pages.imageCount() <= 10) {
        rig.station->readAhead(rig.pages);
        ASSERT_TRUE(WaitFor([&] { return rig.station->holdsSheet(); }));
        arrived = AcquireNow(*rig.station, rig.pages);
    }
    EXPECT_EQ(rig.pages.imageCount(), 10);
    EXPECT_EQ(rig.log.starts, 11);
    EXPECT_EQ(rig.station->pagesReadAhead(), 9);
    EXPECT_EQ(rig.statuses.back(), "Feeder empty (test:0)");
    EXPECT_EQ(rig.statuses.filter("Feeder empty").size(), 1);
}

class NotArmed : public ReadAheadTest, public ::testing::WithParamInterface<NotArmedCase>
{
};

TEST_P(NotArmed, TheNextSheetIsScannedOnlyByTheNextStartScan)
{
    const NotArmedCase &c = GetParam();
    addSheets(2);
    Rig rig(feeder.path(), c.readAhead);
    rig.log.noFeeder = c.noFeeder;
    int dialogs = 0;
    if (c.dialog) {
        ScanSettings settings = rig.station->settings();
        settings.visibleDialog = true;
        rig.station->setSettings(settings);
        rig.station->setOptionsEditor(
            [&dialogs](const ScanSource &, const ScanOptionSnapshot &, ScanStation::OptionsAnswer answer) {
                ++dialogs;
                answer(ScanOptionValues{});
                return std::function<void()>();
            });
    }
    ASSERT_TRUE(AcquireNow(*rig.station, rig.pages));
    EXPECT_EQ(rig.station->lastSourceHasFeeder(), !c.noFeeder);
    rig.station->readAhead(rig.pages);
    EXPECT_FALSE(rig.station->hasReadAhead());
    // Runs on the scan thread after anything the read-ahead would have queued there.
    ASSERT_TRUE(AcquireNow(*rig.station, rig.pages));
    EXPECT_EQ(strip(rig.pages), (Sheets{0, 1}));
    EXPECT_EQ(rig.log.starts, 2);
    EXPECT_EQ(rig.station->pagesReadAhead(), 0);
    EXPECT_EQ(rig.held + rig.ended, 0);
    EXPECT_EQ(dialogs, c.dialog ? 2 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    ReadAhead, NotArmed,
    ::testing::Values(NotArmedCase{"SwitchedOff", ScanStation::ReadAhead::Off, false, false},
                      NotArmedCase{"OptionsDialogAsked", ScanStation::ReadAhead::On, true, false},
                      NotArmedCase{"SourceWithoutFeeder", ScanStation::ReadAhead::On, false, true}),
    [](const auto &info) { return std::string(info.param.name); });

struct ReleaseCase {
    const char *name;
    int heldStart;        // the start held at the gate (the first sheet is start 1); 0: none
    int takenFirst;       // sheets read ahead that a Start Scan took over before the release
    Sheets atRelease;     // the strip right after the release
    Sheets released;      // once the sheet at the gate has come
    Sheets afterNextScan; // a Start Scan then, at the selected first page
};

void PrintTo(const ReleaseCase &c, std::ostream *out)
{
    *out << c.name;
}

class Release : public ReadAheadTest, public ::testing::WithParamInterface<ReleaseCase>
{
};

// The run stopped: no Start Scan comes for the sheets read ahead, so they go after the last page
// (whatever page is selected), in order, once each, the held ones now and one still arriving as
// soon as it arrives; none is started after them. The next Start Scan takes the sheet after them.
TEST_P(Release, PutsTheSheetsAfterTheLastPageOnceAndTheNextScanTakesTheSheetAfterThem)
{
    const ReleaseCase &c = GetParam();
    addSheets(4);
    Rig rig(feeder.path(), ScanStation::ReadAhead::On);
    ASSERT_TRUE(rig.readAheadAfterFirst(c.heldStart));
    for (int i = 0; i < c.takenFirst; ++i)
        ASSERT_TRUE(AcquireNow(*rig.station, rig.pages));
    rig.pages.setSelectedImage(0);
    rig.station->releaseReadAhead();
    EXPECT_EQ(strip(rig.pages), c.atRelease);
    if (c.heldStart > 0) {
        EXPECT_TRUE(rig.station->hasReadAhead());
        EXPECT_FALSE(rig.station->holdsSheet());
        rig.log.open();
        ASSERT_TRUE(WaitFor([&] { return !rig.station->hasReadAhead(); }));
    }
    EXPECT_EQ(strip(rig.pages), c.released);
    EXPECT_FALSE(rig.station->hasReadAhead());
    const int readAhead = int(c.released.size()) - 1;
    EXPECT_EQ(rig.station->pagesReadAhead(), readAhead);
    EXPECT_EQ(rig.ended, readAhead);
    EXPECT_EQ(rig.statuses.back(), received());

    rig.station->releaseReadAhead();
    EXPECT_EQ(strip(rig.pages), c.released);
    // A Start Scan now scans the sheet after them, at the selected page.
    ASSERT_TRUE(AcquireNow(*rig.station, rig.pages));
    EXPECT_EQ(strip(rig.pages), c.afterNextScan);
    EXPECT_EQ(rig.log.starts, readAhead + 2);
    EXPECT_EQ(rig.ended, readAhead);
    EXPECT_EQ(rig.held, readAhead);
}

INSTANTIATE_TEST_SUITE_P(
    ReadAhead, Release,
    ::testing::Values(ReleaseCase{"OneHeld", 0, 1, {0, 1, 2}, {0, 1, 2}, {3, 0, 1, 2}},
                      ReleaseCase{"TwoHeld", 0, 0, {0, 1, 2}, {0, 1, 2}, {3, 0, 1, 2}},
                      ReleaseCase{"OneHeldAndOneArriving", 3, 0, {0, 1}, {0, 1, 2}, {3, 0, 1, 2}},
                      ReleaseCase{"StillArriving", 2, 0, {0}, {0, 1}, {2, 0, 1}}),
    [](const auto &info) { return std::string(info.param.name); });

class HeldFault : public ReadAheadTest, public ::testing::WithParamInterface<std::tuple<bool, int>>
{
};

// A sheet that jammed while it was read ahead says so when it is taken over or released, in its
// turn after a sheet held before it, as its Start Scan would have; it brings no page, and no
// sheet is started after it.
TEST_P(HeldFault, IsReportedWhenTakenOverOrReleasedAndBringsNoPage)
{
    const auto [released, jamAtStart] = GetParam();
    addSheets(4);
    Rig rig(feeder.path(), ScanStation::ReadAhead::On);
    rig.log.jamAtStart = jamAtStart;
    ASSERT_TRUE(rig.readAheadAfterFirst());
    const int before = jamAtStart - 2; // sheets read ahead before the one that jams
    EXPECT_TRUE(rig.statuses.filter("Paper jammed").isEmpty());
    EXPECT_EQ(rig.held, before);
    EXPECT_EQ(rig.station->sheetsHeld(), before + 1);
    if (released) {
        rig.station->releaseReadAhead();
    } else {
        for (int i = 0; i < before; ++i)
            EXPECT_TRUE(AcquireNow(*rig.station, rig.pages));
        EXPECT_TRUE(rig.statuses.filter("Paper jammed").isEmpty());
        EXPECT_FALSE(AcquireNow(*rig.station, rig.pages));
    }
    EXPECT_EQ(rig.statuses.back(), where("Paper jammed"));
    EXPECT_EQ(rig.statuses.filter("Paper jammed").size(), 1);
    EXPECT_EQ(rig.pages.imageCount(), before + 1);
    EXPECT_EQ(strip(rig.pages), before ? (Sheets{0, 1}) : Sheets{0});
    EXPECT_FALSE(rig.station->hasReadAhead());
    EXPECT_EQ(rig.station->pagesReadAhead(), before);
    EXPECT_EQ(rig.ended, before + 1);
    EXPECT_EQ(rig.log.starts, jamAtStart);
}

INSTANTIATE_TEST_SUITE_P(ReadAhead, HeldFault, ::testing::Combine(::testing::Bool(), ::testing::Values(2, 3)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param) ? "Released" : "TakenOver") +
                                    (std::get<1>(info.param) == 2 ? "OnTheFirstSheetReadAhead"
                                                                  : "OnTheSecondSheetReadAhead");
                         });

class RestartWhileArriving : public ReadAheadTest, public ::testing::WithParamInterface<bool>
{
};

// Clear restarts the station while a sheet read ahead is on its way: the device stays open for
// it, the sheet still comes (it is out of the feeder) as the strip's only page, and then the
// device is opened afresh, so the folder starts at its first file again.
TEST_P(RestartWhileArriving, KeepsTheDeviceForTheSheetThenStartsOver)
{
    const bool released = GetParam();
    addSheets(3);
    Rig rig(feeder.path(), ScanStation::ReadAhead::On);
    ASSERT_TRUE(rig.readAheadAfterFirst(2));
    int closesWhenHeld = -1;
    QObject::connect(rig.station.get(), &ScanStation::sheetHeld,
                     [&] { closesWhenHeld = rig.log.closes; });
    rig.pages.clear();
    rig.station->restart();
    if (released)
        rig.station->releaseReadAhead(); // clear stops the chain, which releases the sheet
    rig.log.open();
    if (released) {
        ASSERT_TRUE(WaitFor([&] { return rig.ended > 0; }));
    } else {
        ASSERT_TRUE(WaitFor([&] { return rig.station->holdsSheet(); }));
        EXPECT_EQ(strip(rig.pages), Sheets{});
        ASSERT_TRUE(AcquireNow(*rig.station, rig.pages));
    }
    EXPECT_EQ(strip(rig.pages), (Sheets{1}));
    EXPECT_EQ(closesWhenHeld, 0);
    EXPECT_EQ(rig.log.made, 1);
    EXPECT_EQ(rig.log.starts, 2) << "a sheet was read ahead after the restart";

    ASSERT_TRUE(AcquireNow(*rig.station, rig.pages));
    EXPECT_EQ(strip(rig.pages), (Sheets{1, 0}));
    EXPECT_EQ(rig.log.made, 2);
    EXPECT_EQ(rig.log.closes, 1);
}

INSTANTIATE_TEST_SUITE_P(ReadAhead, RestartWhileArriving, ::testing::Values(false, true),
                         [](const auto &info) {
                             return info.param ? "ReleasedIntoTheClearedStrip" : "TakenOver";
                         });

class CrashStore : public ReadAheadTest, public ::testing::WithParamInterface<bool>
{
};

// The recovery store wired as the window wires it: kept at every change of the strip and
// when a sheet is held. A kill at any moment offers each sheet out of the feeder once: the held
// sheets after the pages, in order, and once one is in the strip, as that page, in the same file.
TEST_P(CrashStore, KeepsTheSheetsHeldInOrderAndMovesEachIntoTheStripsRecord)
{
    const bool released = GetParam();
    addSheets(3);
    QTemporaryDir state;
    RecoveryStore store(state.path());
    Rig rig(feeder.path(), ScanStation::ReadAhead::On);
    const auto keep = [&] { store.keep({}, 0, rig.pages); };
    QObject::connect(&rig.pages, &StripPages::pagesChanged, keep);
    QObject::connect(rig.station.get(), &ScanStation::sheetHeld,
                     [&](const QImage &sheet, const QVariant &, const PageKey &key) {
                         store.keepReadAhead(sheet, key);
                         keep();
                     });
    const auto afterKill = [&] {
        StripPages restored;
        for (const QImage &page : RecoveryStore(state.path()).load().pages)
            restored.appendImage(page);
        return strip(restored);
    };
    const auto files = [&] { return QDir(state.path()).entryList({"page-*.bmp"}, QDir::Files); };
    const auto aheadRecords = [&] {
        QFile list(state.filePath("held.txt"));
        return list.open(QIODevice::ReadOnly) ? int(list.readAll().count("\nahead ")) : -1;
    };

    ASSERT_TRUE(rig.readAheadAfterFirst());
    ASSERT_EQ(rig.station->sheetsHeld(), 2);
    EXPECT_EQ(afterKill(), (Sheets{0, 1, 2}));
    EXPECT_EQ(aheadRecords(), 2);
    const QStringList held = files();
    ASSERT_EQ(held.size(), 3);
    if (released) {
        rig.station->releaseReadAhead();
    } else {
        ASSERT_TRUE(AcquireNow(*rig.station, rig.pages));
        EXPECT_EQ(strip(rig.pages), (Sheets{0, 1}));
        EXPECT_EQ(afterKill(), (Sheets{0, 1, 2}));
        EXPECT_EQ(aheadRecords(), 1);
        ASSERT_TRUE(AcquireNow(*rig.station, rig.pages));
    }
    EXPECT_EQ(strip(rig.pages), (Sheets{0, 1, 2}));
    EXPECT_EQ(afterKill(), (Sheets{0, 1, 2}));
    EXPECT_EQ(aheadRecords(), 0);
    EXPECT_EQ(files(), held);
}

INSTANTIATE_TEST_SUITE_P(ReadAhead, CrashStore, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Released" : "TakenOver"; });

struct CloseCase {
    const char *name;
    int heldStart; // the start held at the gate: 2, the first sheet read ahead; 3, the second
    int waitMs;    // how long the close waits for the sheet
    int gateAtMs;  // when the sheet may come; -1: never
};

void PrintTo(const CloseCase &c, std::ostream *out)
{
    *out << c.name;
}

class CloseWhileArriving : public ReadAheadTest, public ::testing::WithParamInterface<CloseCase>
{
};

// A close waits a while for the sheet read ahead that is on its way, and starts none after it;
// a sheet held before it is released at once. One cut off is no page.
TEST_P(CloseWhileArriving, WaitsForTheSheetThenCancelsItsScan)
{
    const CloseCase &c = GetParam();
    addSheets(3);
    Rig rig(feeder.path(), ScanStation::ReadAhead::On);
    ASSERT_TRUE(rig.readAheadAfterFirst(c.heldStart));
    rig.station->cancelForClose(std::chrono::milliseconds(c.waitMs));
    // The close stops the chain, whose release puts the sheets in, the last once it is there.
    rig.station->releaseReadAhead();
    const int heldBefore = c.heldStart - 2;
    EXPECT_EQ(rig.pages.imageCount(), 1 + heldBefore);
    if (c.gateAtMs >= 0)
        QTimer::singleShot(c.gateAtMs, [&] { rig.log.open(); });
    ASSERT_TRUE(WaitFor([&] { return !rig.station->hasReadAhead(); }));
    const QStringList cutOff = rig.statuses.filter("Closing: ");
    Sheets expected = heldBefore ? Sheets{0, 1} : Sheets{0};
    if (c.gateAtMs < 0) {
        EXPECT_EQ(cutOff, QStringList{"Closing: the sheet read ahead did not arrive within 0.2 s; "
                                      "its scan was cancelled"});
        EXPECT_EQ(rig.statuses.back(), where("Scan cancelled"));
        EXPECT_EQ(rig.held, heldBefore);
    } else {
        expected.push_back(c.heldStart - 1);
        EXPECT_TRUE(cutOff.isEmpty()) << cutOff.join('|').toStdString();
        EXPECT_EQ(rig.held, heldBefore + 1);
    }
    EXPECT_EQ(strip(rig.pages), expected);
    EXPECT_EQ(rig.ended, heldBefore + 1);
    EXPECT_EQ(rig.log.starts, c.heldStart);
}

INSTANTIATE_TEST_SUITE_P(ReadAhead, CloseWhileArriving,
                         ::testing::Values(CloseCase{"CutOffAfterTheWait", 2, 200, -1},
                                           CloseCase{"ArrivesWithinTheWait", 2, 10000, 50},
                                           CloseCase{"SecondCutOffAfterTheWait", 3, 200, -1},
                                           CloseCase{"SecondArrivesWithinTheWait", 3, 10000, 50}),
                         [](const auto &info) { return std::string(info.param.name); });

// The program ends while a sheet read ahead is on its way (a close cut it off, or the window
// went): the station cancels that scan and closes its device.
TEST_F(ReadAheadTest, AStationEndedWhileASheetArrivesCancelsItsScanAndClosesTheDevice)
{
    addSheets(2);
    Rig rig(feeder.path(), ScanStation::ReadAhead::On);
    ASSERT_TRUE(rig.readAheadAfterFirst(2));
    rig.station.reset();
    EXPECT_EQ(rig.log.closes, 1);
    EXPECT_FALSE(rig.log.atGate);
}

struct ChangeCase {
    const char *name;
    // Changes what the next sheet is started with, twice (the second says nothing more).
    std::function<void(ScanStation &, const QString &folder)> change;
    const char *line; // the status text, with %1 for the source of the sheet held
};

class ChangeWhileHeld : public ReadAheadTest, public ::testing::WithParamInterface<ChangeCase>
{
};

// The SANE test backend's feeder and a folder source: the sheets held keep what they were
// started with, the status bar says so once, and the next sheet read ahead has the change.
TEST_P(ChangeWhileHeld, AppliesFromTheNextSheetAndSaysSoOnce)
{
    const ChangeCase &c = GetParam();
    SaneTestConfig config;
    addSheets(1);
    Rig rig(feeder.path(), ScanStation::ReadAhead::On, QStringLiteral("test:0"));
    ScanStation &station = *rig.station;
    ASSERT_TRUE(rig.readAheadAfterFirst()) << rig.statuses.join('|').toStdString();
    ASSERT_EQ(station.sheetsHeld(), ScanStation::kReadAheadSheets);
    c.change(station, feeder.path());
    const QStringList said = rig.statuses.filter("from the next sheet on");
    EXPECT_EQ(said, QStringList{QString::fromUtf8(c.line).arg("test:0")});

    for (int page = 1; page <= ScanStation::kReadAheadSheets; ++page) {
        ASSERT_TRUE(AcquireNow(station, rig.pages));
        EXPECT_EQ(rig.statuses.back(), "Page received (test:0, 200 dpi)");
        EXPECT_EQ(DpiOf(rig.pages.image(page)), 200);
    }
    // A source chosen since the last sheet gives its first sheet to Start Scan: whether it has
    // a feeder is known only from a sheet of its own.
    const bool sameSource = station.selectedSource() == "test:0";
    station.readAhead(rig.pages);
    EXPECT_EQ(station.hasReadAhead(), sameSource);
    if (sameSource) {
        ASSERT_TRUE(rig.waitForRest());
    }
    ASSERT_TRUE(AcquireNow(station, rig.pages)) << rig.statuses.join('|').toStdString();
    ASSERT_EQ(rig.pages.imageCount(), 4);
    if (sameSource) {
        EXPECT_EQ(DpiOf(rig.pages.image(3)), 300);
    } else {
        EXPECT_EQ(strip(rig.pages).back(), 0);
        EXPECT_EQ(rig.statuses.back(), received());
    }
    EXPECT_EQ(rig.statuses.filter("from the next sheet on").size(), 1);
    EXPECT_EQ(station.pagesReadAhead(), sameSource ? 3 : 2);
}

void SetResolution(ScanStation &station, double dpi)
{
    ScanSettings settings = station.settings();
    settings.resolution = dpi;
    station.setSettings(settings);
}

INSTANTIATE_TEST_SUITE_P(
    ReadAhead, ChangeWhileHeld,
    ::testing::Values(
        ChangeCase{"ScanSettings",
                   [](ScanStation &station, const QString &) {
                       SetResolution(station, 250);
                       SetResolution(station, 300);
                   },
                   "The new scan settings apply from the next sheet on: one sheet was already "
                   "read ahead from %1"},
        ChangeCase{"Source",
                   [](ScanStation &station, const QString &folder) {
                       station.selectSource(folder);
                       SetResolution(station, 300);
                   },
                   "The scanner chosen applies from the next sheet on: one sheet was already "
                   "read ahead from %1"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
