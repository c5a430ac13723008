// Continuous mode as the station runs it, through the operator's session (StationController)
// that the window forwards to: one Start Scan with continuous mode on, then scan and reading
// pass in turn until the feeder is empty. Pages decode in the decode helpers (quorvel-decode),
// as in the window.
//
// Three scanners, each 0.3 s a sheet of its own (0.4 s with the station's pause between sheets:
// 150 sheets a minute):
//  - SANE's test backend: grey, 200 dpi, 80 x 100 mm, a read delay that gives that pace; its
//    feeder holds 10 blank sheets (no symbol; each an unread page). Clear reopens it before each
//    run.
//  - The twelve sample tickets in a folder source, each sheet delivered after a 0.3 s delay.
//  - Twenty generated tickets in a folder source at the same pace, every fifth sheet a scanned
//    page without a symbol, which no look reads (each look runs to libdmtx's limit).
//
// Each run three ways (the argument decoding): 0 the station without read-ahead
// (QUORVEL_READ_AHEAD=0: one decoder, every page decoded when the pass reaches it), 1 read-ahead
// with one decoder (QUORVEL_DECODERS=1), 2 read-ahead with two decoders (the default: a sheet read
// ahead is decoded as it arrives, a page's later looks run side by side).
//
// Per sheet: the wall time of the run, the time the session waited in ScanStation::acquire (each
// whole scan without read-ahead; with it, only the rest of a sheet still arriving when Start
// Scan takes it over) and the time the pass waited for decodes. What is left is the station's
// own work per sheet: the day folder, the strip and its layout, the strip TIFF, turning and
// scaling, the page image, the filing and the lists. The longest stall of the GUI thread is the
// greatest lateness of a 2 ms timer during the run. Times per sheet are over the whole run, up
// to the empty feeder's answer: N sheets take N + 1 scanner starts. interval_ms is the steady
// pace without the run's ends: from the first page's arrival in the strip to the last one's, over
// the N - 1 sheets between. ms_per_unread_sheet is the time from an unread page's picture to its
// counters (the pass's reading of it, decodes included); decodes_per_sheet counts the decodes
// asked of the helpers (decodes_alone of them made again alone after a look beside another;
// decodes_given_way counts the decodes of pages on their way stopped for one of the pass's),
// pages_decoded_on_arrival the pages whose first look the pass took from
// a decode made as the sheet arrived.
//
// The scanner's own pace (ScannerPace...): the same scanner through the same station, sheet
// after sheet with no reading at all, ScanStation::acquire in a loop into a bare strip until the
// feeder is empty. It is the scanner's time per sheet as the station drives it: the pause the
// station keeps between sheets (FeederQuirks::kPauseBetweenSheets, 100 ms from the end of one
// sheet to the start of the next), the scanner's own delay, the page's transfer and assembly,
// and the page put into the strip. No reading can make continuous mode faster than this:
// vs_scanner_alone is a run's wall time per sheet over the scanner's, measured once in the same
// process before the first run of that scanner.
#include "QtBenchmarkMain.h"
#include "support/WaitForDiscovery.h"
#include "base/MessageSink.h"
#include "reading/BlockingDecode.h"
#include "reading/SampleTicket.h"
#include "scan/FolderScanDevice.h"
#include "scan/ScanStation.h"
#include "station/StationController.h"
#include "support/CountingHelpers.h"
#include "support/FolderFeeder.h"
#include "support/ForwardingScanDevice.h"
#include "support/ImagingSamples.h"
#include "support/RecordingFolderOpener.h"
#include "support/SaneTestConfig.h"
#include "support/SymbolFactory.h"
#include "support/TicketFactory.h"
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

enum class Decoding { ReadAheadOff = 0, OneDecoder = 1, TwoDecoders = 2 };

class RunMessages : public MessageSink
{
  public:
    std::function<void(const QString &)> shown;
    QStringList errors;
    void open(Box box, const QString &text, std::function<void()> closed) override
    {
        if (box == Box::Error)
            errors.append(text);
        else if (shown)
            shown(text);
        if (closed)
            closed();
    }
    // Each station starts in a home of its own, with no work held from a run before: a question
    // (to take such work back) is a fault of the run.
    void ask(const QString &text, const QString &, const QString &, std::function<void(bool)> answered) override
    {
        errors.append(QStringLiteral("asked: ") + text);
        answered(false);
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
    int decodedOnArrival = 0;
    int decodes = 0;
    int decodesAlone = 0;
    int givenWay = 0;
    int unread = 0;
    double unreadMs = 0;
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
    Station(Decoding decoding, const QStringList &folderSources, const QString &source = {})
    {
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("TMPDIR", m_home.path().toUtf8());
        auto runner = std::make_unique<CountingHelpers>(decoding == Decoding::TwoDecoders ? 2 : 1);
        m_runner = runner.get();
        m_station = std::make_unique<StationController>(
            m_messages, m_opener, std::move(runner),
            std::make_unique<ScanStation>(folderSources, decoding == Decoding::ReadAheadOff
                                                             ? ScanStation::ReadAhead::Off
                                                             : ScanStation::ReadAhead::On));
        ScanStation &scan = m_station->scanStation();
        scan.requestDiscovery();
        WaitForDiscovery(scan);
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
        m_runner->waited = {};
        m_runner->decodes = 0;
        m_runner->alone = 0;
        const int givenWayBefore = m_runner->givenWay();
        ScanStation &station = m_station->scanStation();
        const int readAheadBefore = station.pagesReadAhead();
        const int onArrivalBefore = m_station->arrivalDecodes().taken();
        // An unread page's reading: from its picture to the counters that count it.
        std::optional<SteadyClock::time_point> pageShown;
        int notReadBefore = 0;
        const auto shown = QObject::connect(m_station.get(), &StationController::pictureShown, [&] {
            pageShown = SteadyClock::now();
            notReadBefore = m_station->ledger().counters().notRead;
        });
        const auto counted = QObject::connect(m_station.get(), &StationController::readStatusChanged, [&] {
            if (!pageShown)
                return;
            if (m_station->ledger().counters().notRead > notReadBefore) {
                ++figures.unread;
                figures.unreadMs += Ms(SteadyClock::now() - *pageShown);
            }
            pageShown.reset();
        });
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
        QObject::disconnect(shown);
        QObject::disconnect(counted);
        m_messages.shown = nullptr;

        if (ended == SteadyClock::time_point{})
            ended = SteadyClock::now();
        figures.wallMs = Ms(ended - started);
        figures.intervalMs = Ms(lastPage - firstPage);
        figures.decodeMs = Ms(m_runner->waited);
        figures.decodes = m_runner->decodes;
        figures.decodesAlone = m_runner->alone;
        figures.givenWay = m_runner->givenWay() - givenWayBefore;
        figures.readAhead = station.pagesReadAhead() - readAheadBefore;
        figures.decodedOnArrival = m_station->arrivalDecodes().taken() - onArrivalBefore;
        return figures;
    }

  private:
    QTemporaryDir m_home;
    RunMessages m_messages;
    RecordingFolderOpener m_opener;
    std::unique_ptr<StationController> m_station;
    CountingHelpers *m_runner = nullptr;
};

// A scan source that takes its sheets from the station's own device for the source.
std::unique_ptr<ScanDevice> Paced(const ScanSource &source, std::chrono::milliseconds delay)
{
    return std::make_unique<PacedDevice>(ScanStation::OwnDevice(source), delay);
}

// SANE's test backend at 150 sheets a minute through the station, as the program finds it; its
// blank sheets carry no symbol.
class SaneScanner
{
  public:
    static constexpr int kSheets = 10;
    static constexpr int kUnread = kSheets;
    static constexpr const char *kName = "SaneTestBackend";
    SaneTestConfig config{"br_x 80.0\nbr_y 100.0\nread-delay true\nread-delay-duration 37500\n"};
    static QString source() { return QStringLiteral("test:0"); }
    static QStringList folders() { return {}; }
    void use(ScanStation &) const {}
};

// Ticket files in a folder source, each sheet delivered after a 0.3 s delay.
class PacedFolder
{
  public:
    QString source() const { return m_folder.path(); }
    QStringList folders() const { return {m_folder.path()}; }
    void use(ScanStation &station) const
    {
        station.setDeviceFactory([](const ScanSource &source) { return Paced(source, std::chrono::milliseconds(300)); });
    }

  protected:
    FolderFeeder m_folder;
};

// The twelve sample tickets.
class SampleTickets : public PacedFolder
{
  public:
    static constexpr int kSheets = 12;
    static constexpr int kUnread = 0;
    static constexpr const char *kName = "SampleTickets";
    SampleTickets()
    {
        for (const SampleTicket::Design &design : SampleTicket::Set())
            m_folder.add(SampleTicket::draw(design), SampleTicket::fileName(design));
    }
};

// Twenty generated tickets, every fifth sheet a scanned page without a symbol.
class TicketsWithUnread : public PacedFolder
{
  public:
    static constexpr int kSheets = 20;
    static constexpr int kUnread = 4;
    static constexpr const char *kName = "TicketsEveryFifthUnread";
    TicketsWithUnread()
    {
        for (int i = 1; i <= kSheets; ++i)
            m_folder.add(i % 5 == 0 ? ScanLikePage(1000, 650)
                                    : TicketFactory::draw(TicketFactory::randomDesign(std::uint32_t(7000 + i), false)));
    }
};

// The scanner alone, through the station as Start Scan drives it (200 dpi, the feeder), until
// the feeder is empty, from a freshly opened device: wall time per sheet and the steady interval.
struct Pace {
    int sheets = 0;
    bool endedEmpty = false;
    QString last;
    double wallMs = 0;
    double intervalMs = 0;
};

template <typename Scanner> Pace ScannerAlone(const Scanner &scanner)
{
    ScanStation station(scanner.folders());
    scanner.use(station);
    station.requestDiscovery();
    WaitForDiscovery(station);
    station.selectSource(scanner.source());
    ScanSettings settings = station.settings();
    settings.resolution = 200;
    settings.useFeeder = true;
    station.setSettings(settings);
    Pace pace;
    StripPages pages;
    SteadyClock::time_point firstPage;
    const auto started = SteadyClock::now();
    const auto acquired = [&station, &pages] {
        std::optional<bool> added;
        station.acquire(pages, [&added](bool page) { added = page; });
        WaitUntil([&added] { return added.has_value(); });
        return *added;
    };
    QObject::connect(&station, &ScanStation::statusReported, &station,
                     [&pace](const QString &text) { pace.last = text; });
    while (acquired()) {
        if (pace.sheets++ == 0)
            firstPage = SteadyClock::now();
        pace.intervalMs = Ms(SteadyClock::now() - firstPage);
    }
    pace.wallMs = Ms(SteadyClock::now() - started);
    pace.endedEmpty = pace.last.startsWith(QStringLiteral("Feeder empty"));
    return pace;
}

// The scanner's pace, measured once per scanner in this process.
template <typename Scanner> double ScannerMsPerSheet()
{
    static const double ms = [] {
        const Scanner scanner;
        const Pace pace = ScannerAlone(scanner);
        return pace.sheets > 0 ? pace.wallMs / pace.sheets : 0.0;
    }();
    return ms;
}

template <typename Scanner> void Continuous(benchmark::State &state)
{
    const double scannerMs = ScannerMsPerSheet<Scanner>();
    const Scanner scanner;
    Station station(Decoding(state.range(0)), scanner.folders(), scanner.source());
    scanner.use(station.session().scanStation());
    RunFigures figures;
    int filed = 0;
    for (auto _ : state) {
        const auto before = station.session().codes().size();
        figures = station.run();
        filed = int(station.session().codes().size() - before);
    }
    const QString source = station.session().source();
    const int expectedFiled = Scanner::kSheets - Scanner::kUnread;
    if (figures.sheets != Scanner::kSheets || !figures.endedEmpty || !station.errors().isEmpty() ||
        filed != expectedFiled || figures.unread != Scanner::kUnread) {
        state.SkipWithError(QStringLiteral("run read %1 of %2 sheets, filed %3 of %4, %5 of %6 unread%7 %8")
                                .arg(figures.sheets)
                                .arg(Scanner::kSheets)
                                .arg(filed)
                                .arg(expectedFiled)
                                .arg(figures.unread)
                                .arg(Scanner::kUnread)
                                .arg(figures.endedEmpty ? QString() : QStringLiteral(", did not end at an empty feeder"))
                                .arg(station.errors().join(QLatin1Char(' ')))
                                .toStdString()
                                .c_str());
        return;
    }
    const double sheets = figures.sheets;
    state.SetIterationTime(figures.wallMs / 1000.0 / sheets);
    state.counters["sheets"] = sheets;
    state.counters["wall_ms_per_sheet"] = figures.wallMs / sheets;
    state.counters["vs_scanner_alone"] = scannerMs > 0 ? figures.wallMs / sheets / scannerMs : 0;
    state.counters["interval_ms"] = figures.intervalMs / (sheets - 1);
    state.counters["scan_ms_per_sheet"] = figures.scanMs / sheets;
    state.counters["decode_wait_ms_per_sheet"] = figures.decodeMs / sheets;
    state.counters["own_ms_per_sheet"] = (figures.wallMs - figures.scanMs - figures.decodeMs) / sheets;
    state.counters["longest_gui_stall_ms"] = figures.longestStallMs;
    state.counters["pages_read_ahead"] = figures.readAhead;
    state.counters["pages_decoded_on_arrival"] = figures.decodedOnArrival;
    state.counters["decodes_per_sheet"] = figures.decodes / sheets;
    state.counters["decodes_alone"] = figures.decodesAlone;
    state.counters["decodes_given_way"] = figures.givenWay;
    if (figures.unread > 0)
        state.counters["ms_per_unread_sheet"] = figures.unreadMs / figures.unread;
}

template <typename Scanner> void ScannerPace(benchmark::State &state)
{
    const Scanner scanner;
    Pace pace;
    for (auto _ : state)
        pace = ScannerAlone(scanner);
    if (pace.sheets != Scanner::kSheets || !pace.endedEmpty) {
        state.SkipWithError(
            QStringLiteral("%1 of %2 sheets, then %3").arg(pace.sheets).arg(Scanner::kSheets).arg(pace.last).toStdString().c_str());
        return;
    }
    state.SetIterationTime(pace.wallMs / 1000.0 / pace.sheets);
    state.counters["sheets"] = pace.sheets;
    state.counters["wall_ms_per_sheet"] = pace.wallMs / pace.sheets;
    state.counters["interval_ms"] = pace.intervalMs / (pace.sheets - 1);
}

void OneRunEach(benchmark::internal::Benchmark *bench)
{
    bench->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);
}

void EachWay(benchmark::internal::Benchmark *bench)
{
    bench->ArgName("decoding")->Arg(int(Decoding::ReadAheadOff))->Arg(int(Decoding::OneDecoder))
        ->Arg(int(Decoding::TwoDecoders))->Apply(OneRunEach);
}

template <typename Scanner> void Register()
{
    benchmark::RegisterBenchmark((std::string("Continuous") + Scanner::kName).c_str(), Continuous<Scanner>)
        ->Apply(EachWay);
    benchmark::RegisterBenchmark((std::string("ScannerPace") + Scanner::kName).c_str(), ScannerPace<Scanner>)
        ->Apply(OneRunEach);
}

} // namespace

int main(int argc, char **argv)
{
    // Only the scanners a benchmark sets up: no probing of the machine's own.
    UseNoSaneBackends();
    qunsetenv("QUORVEL_FOLDER_SOURCES");
    Register<SaneScanner>();
    Register<SampleTickets>();
    Register<TicketsWithUnread>();
    return RunBenchmarksInGuiApplication(argc, argv, [] { SymbolFactory::UseSystemLibdmtx(); });
}
