// Continuous mode as the station runs it, through the operator's session (StationController)
// that the window forwards to: one Start Scan with continuous mode on, then scan and reading
// pass in turn until the feeder is empty.
//
// Two scanners:
//  - SANE's test backend as a 60-sheets-per-minute scanner: grey, 200 dpi, 80 x 100 mm, a read
//    delay of 125000 us (about 1.0 s per sheet). Its feeder holds 10 sheets; clear reopens it
//    before each run.
//  - The twelve sample tickets in a folder source, each sheet delivered after a 1 s delay as a
//    scanner at that pace would.
//
// Each run both ways: the station made with read-ahead on, and off as QUORVEL_READ_AHEAD=0 makes
// it (the argument read_ahead). With it on, the next sheet is scanned while the pass reads the one
// before, and pages_read_ahead counts the pages Start Scan took from that buffer.
//
// Per sheet: the wall time of the run, the time the session waited in ScanStation::acquire (each
// whole scan without read-ahead; with it, only the rest of a sheet still arriving when Start
// Scan takes it over) and the time in libdmtx (the decode job on the worker thread). What is
// left is the station's own work per sheet: the day folder, the strip and its layout, the strip
// TIFF, turning and scaling, the page image, the filing and the lists. The longest stall of the
// GUI thread is the greatest lateness of a 2 ms timer during the run. Times per sheet are over
// the whole run, up to the empty feeder's answer: N sheets take N + 1 scanner starts.
// interval_ms is the steady pace without the run's ends: from the first page's arrival in the
// strip to the last one's, over the N - 1 sheets between.
//
// The scanner's own pace (ScannerPace...): the same scanner through the same station, sheet
// after sheet with no reading at all, ScanStation::acquire in a loop into a bare strip until the
// feeder is empty. It is the scanner's time per sheet as the station drives it: the pause the
// station keeps between sheets (FeederQuirks::kPauseBetweenSheets, 100 ms from the end of one
// sheet to the start of the next), the scanner's own delay, the page's transfer and assembly,
// and the page put into the strip. No reading can make continuous mode faster than this; the
// ratio of ContinuousTicketsFromAFolder/read_ahead:1 to ScannerPaceTicketsFromAFolder is how
// close read-ahead comes to it.
#include "QtBenchmarkMain.h"
#include "base/MessageSink.h"
#include "reading/SampleTicket.h"
#include "reading/ThreadDecodeRunner.h"
#include "scan/FolderScanDevice.h"
#include "scan/ScanStation.h"
#include "station/StationController.h"
#include "support/FolderFeeder.h"
#include "support/ForwardingScanDevice.h"
#include "support/RecordingFolderOpener.h"
#include "support/SaneTestConfig.h"
#include "support/SymbolFactory.h"
#include "strip/StripPages.h"

#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace
{

using SteadyClock = std::chrono::steady_clock;

double Ms(SteadyClock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// A scan source that delivers each sheet only after a delay, as a scanner at that pace.
class PacedDevice : public ForwardingScanDevice
{
  public:
    PacedDevice(std::unique_ptr<ScanDevice> inner, std::chrono::milliseconds delay)
        : ForwardingScanDevice(std::move(inner)), m_delay(delay)
    {
    }
    ScanStatus start() override
    {
        std::this_thread::sleep_for(m_delay);
        return ForwardingScanDevice::start();
    }

  private:
    std::chrono::milliseconds m_delay;
};

// The program's worker thread, timing each decode job where it runs.
class TimedRunner : public ThreadDecodeRunner
{
  public:
    SteadyClock::duration inJobs{};
    void run(const std::function<void()> &job) override
    {
        SteadyClock::duration took{};
        ThreadDecodeRunner::run([&job, &took] {
            const auto start = SteadyClock::now();
            job();
            took = SteadyClock::now() - start;
        });
        inJobs += took;
    }
};

class RunMessages : public MessageSink
{
  public:
    std::function<void(const QString &)> shown;
    QStringList errors;
    void showMessage(const QString &text) override
    {
        if (shown)
            shown(text);
    }
    void showError(const QString &message) override { errors.append(message); }
    // Each station starts in a home of its own, with no work held from a run before: a question
    // (to take such work back) is a fault of the run.
    bool ask(const QString &text, const QString &, const QString &) override
    {
        errors.append(QStringLiteral("asked: ") + text);
        return false;
    }
};

// A scan's outcome on the status bar names its source as "<text> (<source>)" or
// "Page received (<source>, <n> dpi)"; any other text is a notice.
bool IsOutcome(const QString &text, const QString &source)
{
    return text.endsWith(" (" + source + ")") || text.contains(" (" + source + ", ");
}

struct RunFigures {
    int sheets = 0;    // pages scanned, each read by the pass that follows
    int readAhead = 0; // of them, taken from the read-ahead buffer
    double wallMs = 0;
    double intervalMs = 0; // from the first page's arrival to the last one's
    double scanMs = 0;
    double decodeMs = 0;
    double longestStallMs = 0;
    bool endedEmpty = false;
};

// The session with its own home, work folder and export folder; the scan source is the first
// one listed, or `source`.
class Station
{
  public:
    Station(bool readAhead, const QStringList &folderSources, const QString &source = {})
    {
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("TMPDIR", m_home.path().toUtf8());
        auto runner = std::make_unique<TimedRunner>();
        m_runner = runner.get();
        m_station = std::make_unique<StationController>(
            m_messages, m_opener, std::move(runner),
            std::make_unique<ScanStation>(folderSources, readAhead ? ScanStation::ReadAhead::On
                                                                   : ScanStation::ReadAhead::Off));
        ScanStation &scan = m_station->scanStation();
        scan.requestDiscovery();
        scan.waitForDiscovery();
        const QVector<ScanSource> sources = scan.sources();
        const QString chosen = source.isEmpty() && !sources.isEmpty() ? sources.first().key : source;
        m_station->chooseSource(chosen);
        m_station->setExportFolder(m_home.filePath(QStringLiteral("export")));
        m_station->setContinuousMode(true);
    }
    ~Station() { m_station.reset(); }

    StationController &session() { return *m_station; }
    const QStringList &errors() const { return m_messages.errors; }

    // One Start Scan in continuous mode, until "No Image !" or the time limit.
    RunFigures run()
    {
        RunFigures figures;
        m_station->clear(); // the feeder starts over
        m_runner->inJobs = {};
        ScanStation &station = m_station->scanStation();
        const int readAheadBefore = station.pagesReadAhead();
        const QString source = m_station->source();
        QEventLoop loop;
        SteadyClock::time_point started, ended, scanStarted, lastTick, firstPage, lastPage;
        bool scanning = false;

        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        constexpr auto kTick = std::chrono::milliseconds(2);
        tick.setInterval(kTick);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const auto now = SteadyClock::now();
            figures.longestStallMs = std::max(figures.longestStallMs, Ms(now - lastTick - kTick));
            lastTick = now;
            if (!scanning && station.isAcquiring()) {
                scanning = true;
                scanStarted = now;
            }
        });
        // Each scan ends with its outcome on the status bar, reported from the scan's end (with
        // read-ahead: when Start Scan takes the sheet over). "Next sheet held (read ahead from
        // <source>)" on a sheet's arrival ahead is neither a sheet nor an outcome.
        const auto reported =
            QObject::connect(&station, &ScanStation::statusReported, [&](const QString &text) {
                if (!IsOutcome(text, source))
                    return; // a notice
                const auto now = SteadyClock::now();
                // A scan that ended within one tick (an empty feeder) counts as no scan time.
                if (scanning)
                    figures.scanMs += Ms(now - scanStarted);
                scanning = false;
                if (text.startsWith(QStringLiteral("Page received"))) {
                    if (figures.sheets++ == 0)
                        firstPage = now;
                    lastPage = now;
                } else {
                    figures.endedEmpty = text.startsWith(QStringLiteral("Feeder empty"));
                    ended = now;
                }
            });
        m_messages.shown = [&](const QString &text) {
            if (text == QStringLiteral("No Image !"))
                loop.quit();
        };
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(120000);
        QTimer::singleShot(0, [&] {
            started = lastTick = SteadyClock::now();
            tick.start();
            m_station->operatorStartsScan();
        });
        loop.exec();
        tick.stop();
        QObject::disconnect(reported);
        m_messages.shown = nullptr;

        if (ended == SteadyClock::time_point{})
            ended = SteadyClock::now();
        figures.wallMs = Ms(ended - started);
        figures.intervalMs = Ms(lastPage - firstPage);
        figures.decodeMs = Ms(m_runner->inJobs);
        figures.readAhead = station.pagesReadAhead() - readAheadBefore;
        return figures;
    }

  private:
    QTemporaryDir m_home;
    RunMessages m_messages;
    RecordingFolderOpener m_opener;
    std::unique_ptr<StationController> m_station;
    TimedRunner *m_runner = nullptr;
};

void Report(benchmark::State &state, const RunFigures &figures, int expectedSheets,
            const QStringList &errors)
{
    if (figures.sheets != expectedSheets || !figures.endedEmpty || !errors.isEmpty()) {
        state.SkipWithError(QStringLiteral("run read %1 of %2 sheets%3 %4")
                                .arg(figures.sheets)
                                .arg(expectedSheets)
                                .arg(figures.endedEmpty
                                         ? QString()
                                         : QStringLiteral(", did not end at an empty feeder"))
                                .arg(errors.join(QLatin1Char(' ')))
                                .toStdString()
                                .c_str());
        return;
    }
    const double sheets = figures.sheets;
    state.SetIterationTime(figures.wallMs / 1000.0 / sheets);
    state.counters["sheets"] = sheets;
    state.counters["wall_ms_per_sheet"] = figures.wallMs / sheets;
    state.counters["interval_ms"] = figures.intervalMs / (sheets - 1);
    state.counters["scan_ms_per_sheet"] = figures.scanMs / sheets;
    state.counters["libdmtx_ms_per_sheet"] = figures.decodeMs / sheets;
    state.counters["own_ms_per_sheet"] =
        (figures.wallMs - figures.scanMs - figures.decodeMs) / sheets;
    state.counters["longest_gui_stall_ms"] = figures.longestStallMs;
    state.counters["pages_read_ahead"] = figures.readAhead;
}

// SANE's test backend at 60 sheets a minute, as the program finds it; its blank sheets carry no
// symbol.
class SaneScanner
{
  public:
    static constexpr int kSheets = 10;
    SaneTestConfig config{"br_x 80.0\nbr_y 100.0\nread-delay true\nread-delay-duration 125000\n"};
    static QString source() { return QStringLiteral("test:0"); }
    static QStringList folders() { return {}; }
    void use(ScanStation &) const {}
};

// The twelve sample tickets in a folder source, each sheet delivered after a 1 s delay.
class PacedTickets
{
  public:
    static constexpr int kSheets = 12;
    PacedTickets()
    {
        for (const SampleTicket::Design &design : SampleTicket::Set())
            m_folder.add(SampleTicket::draw(design), SampleTicket::fileName(design));
    }
    QString source() const { return m_folder.path(); }
    QStringList folders() const { return {m_folder.path()}; }
    void use(ScanStation &station) const
    {
        station.setDeviceFactory([](const ScanSource &source) {
            return std::make_unique<PacedDevice>(std::make_unique<FolderScanDevice>(source.key),
                                                 std::chrono::milliseconds(1000));
        });
    }

  private:
    FolderFeeder m_folder;
};

void ContinuousSaneTestBackend(benchmark::State &state)
{
    const SaneScanner scanner;
    Station station(state.range(0) != 0, SaneScanner::folders(), SaneScanner::source());
    RunFigures figures;
    for (auto _ : state)
        figures = station.run();
    Report(state, figures, SaneScanner::kSheets, station.errors());
}

// Every ticket is filed: read-ahead changes nothing that the station reads.
void ContinuousTicketsFromAFolder(benchmark::State &state)
{
    const PacedTickets tickets;
    Station station(state.range(0) != 0, tickets.folders(), tickets.source());
    tickets.use(station.session().scanStation());
    RunFigures figures;
    int filed = 0;
    for (auto _ : state) {
        const auto before = station.session().codes().size();
        figures = station.run();
        filed = int(station.session().codes().size() - before);
    }
    if (filed != PacedTickets::kSheets)
        state.SkipWithError(QStringLiteral("%1 of %2 tickets filed")
                                .arg(filed)
                                .arg(PacedTickets::kSheets)
                                .toStdString()
                                .c_str());
    else
        Report(state, figures, PacedTickets::kSheets, station.errors());
}

// The scanner alone, through the station as Start Scan drives it (200 dpi, the feeder), until
// the feeder is empty; each run from a freshly opened device, as after clear.
template <typename Scanner> void ScannerPace(benchmark::State &state)
{
    const Scanner scanner;
    ScanStation station(scanner.folders());
    scanner.use(station);
    station.requestDiscovery();
    station.waitForDiscovery();
    station.selectSource(scanner.source());
    ScanSettings settings = station.settings();
    settings.resolution = 200;
    settings.useFeeder = true;
    station.setSettings(settings);
    int sheets = 0;
    bool endedEmpty = false;
    double wallMs = 0;
    double intervalMs = 0;
    for (auto _ : state) {
        station.restart();
        StripPages pages;
        sheets = 0;
        SteadyClock::time_point firstPage;
        const auto started = SteadyClock::now();
        while (station.acquire(pages)) {
            if (sheets++ == 0)
                firstPage = SteadyClock::now();
            intervalMs = Ms(SteadyClock::now() - firstPage);
        }
        wallMs = Ms(SteadyClock::now() - started);
        endedEmpty = station.statusHistory().constLast().startsWith(QStringLiteral("Feeder empty"));
    }
    if (sheets != Scanner::kSheets || !endedEmpty) {
        state.SkipWithError(QStringLiteral("%1 of %2 sheets, then %3")
                                .arg(sheets)
                                .arg(Scanner::kSheets)
                                .arg(station.statusHistory().constLast())
                                .toStdString()
                                .c_str());
        return;
    }
    state.SetIterationTime(wallMs / 1000.0 / sheets);
    state.counters["sheets"] = sheets;
    state.counters["wall_ms_per_sheet"] = wallMs / sheets;
    state.counters["interval_ms"] = intervalMs / (sheets - 1);
}

void OneRunEach(benchmark::internal::Benchmark *bench)
{
    bench->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);
}

void BothWays(benchmark::internal::Benchmark *bench)
{
    bench->ArgName("read_ahead")->Arg(0)->Arg(1)->Apply(OneRunEach);
}

BENCHMARK(ContinuousSaneTestBackend)->Apply(BothWays);
BENCHMARK(ContinuousTicketsFromAFolder)->Apply(BothWays);
BENCHMARK(ScannerPace<SaneScanner>)->Name("ScannerPaceSaneTestBackend")->Apply(OneRunEach);
BENCHMARK(ScannerPace<PacedTickets>)->Name("ScannerPaceTicketsFromAFolder")->Apply(OneRunEach);

} // namespace

int main(int argc, char **argv)
{
    // Only the scanners a benchmark sets up: no probing of the machine's own.
    UseNoSaneBackends();
    qunsetenv("QUORVEL_FOLDER_SOURCES");
    return RunBenchmarksInGuiApplication(argc, argv, [] { SymbolFactory::UseSystemLibdmtx(); });
}
