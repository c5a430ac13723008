// Continuous mode in the main window, offscreen, as the station runs it: one Start Scan with
// "scan continuously" checked, then scan and reading pass in turn until the feeder is empty.
//
// Two scanners:
//  - SANE's test backend as a 60-sheets-per-minute scanner: grey, 200 dpi, 80 x 100 mm, a read
//    delay of 125000 us (about 1.0 s per sheet). Its feeder holds 10 sheets; clear reopens it
//    before each run.
//  - The twelve sample tickets in a folder source, each sheet delivered after a 1 s delay as a
//    scanner at that pace would.
//
// Per sheet: the wall time of the run, the time the sheet took in the scan (the window waiting
// in ScanStation::acquire) and in libdmtx (the decode job on the worker thread). What is left is
// the station's own work per sheet: the day folder, the strip and its layout, the strip TIFF,
// turning and scaling, the page image, the filing and the lists. The longest stall of the GUI
// thread is the greatest lateness of a 2 ms timer during the run.
#include "QtBenchmarkMain.h"
#include "app/MessageSink.h"
#include "app/start_u.h"
#include "reading/SampleTicket.h"
#include "reading/ThreadDecodeRunner.h"
#include "scan/FolderScanDevice.h"
#include "scan/ScanStation.h"
#include "support/FolderFeeder.h"
#include "support/SaneTestConfig.h"
#include "support/SymbolFactory.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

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
class PacedDevice : public ScanDevice
{
  public:
    PacedDevice(std::unique_ptr<ScanDevice> inner, std::chrono::milliseconds delay)
        : m_inner(std::move(inner)), m_delay(delay)
    {
    }
    ScanStatus open() override { return m_inner->open(); }
    void close() override { m_inner->close(); }
    bool isOpen() const override { return m_inner->isOpen(); }
    ScanOptionSnapshot options() override { return m_inner->options(); }
    ScanStatus setOption(const QString &name, const QVariant &value) override
    {
        return m_inner->setOption(name, value);
    }
    ScanStatus start() override
    {
        std::this_thread::sleep_for(m_delay);
        return m_inner->start();
    }
    ScanStatus parameters(ScanFrameParameters &parameters) override
    {
        return m_inner->parameters(parameters);
    }
    ScanStatus read(unsigned char *buffer, int maxLength, int &length) override
    {
        return m_inner->read(buffer, maxLength, length);
    }
    void cancel() override { m_inner->cancel(); }
    QStringList takeNotices() override { return m_inner->takeNotices(); }

  private:
    std::unique_ptr<ScanDevice> m_inner;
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
};

struct RunFigures {
    int sheets = 0; // pages scanned, each read by the pass that follows
    double wallMs = 0;
    double scanMs = 0;
    double decodeMs = 0;
    double longestStallMs = 0;
    bool endedEmpty = false;
};

// The window with its own home, work folder and export folder; the scan source is the first
// one listed, or `source`.
class Station
{
  public:
    explicit Station(const QString &source = {})
    {
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("TMPDIR", m_home.path().toUtf8());
        m_window =
            std::make_unique<Tstart_f>(m_messages, m_home.filePath(QStringLiteral("Quorvel.ini")),
                                       QStringLiteral(QUORVEL_BINARY_DIR));
        auto runner = std::make_unique<TimedRunner>();
        runner->setWaitFilter(m_window.get());
        m_runner = runner.get();
        m_window->setDecodeRunner(std::move(runner));
        m_window->show();
        for (int waited = 0; !m_window->windowHandle()->isExposed() && waited < 100; ++waited)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        m_window->scanStation().waitForDiscovery();
        QCoreApplication::processEvents();
        const int index = source.isEmpty() ? 0 : m_window->ComboBox1->findData(source);
        if (index >= 0 && index < m_window->ComboBox1->count()) {
            m_window->ComboBox1->setCurrentIndex(index);
            emit m_window->ComboBox1->activated(index);
        }
        m_window->patch_export->setText(m_home.filePath(QStringLiteral("export")));
        m_window->scan_auto_feed->setChecked(true);
    }
    ~Station() { m_window.reset(); }

    Tstart_f &window() { return *m_window; }
    const QStringList &errors() const { return m_messages.errors; }

    // One Start Scan in continuous mode, until "No Image !" or the time limit.
    RunFigures run()
    {
        RunFigures figures;
        m_window->cxButton2Click(); // clear: the feeder starts over
        m_runner->inJobs = {};
        ScanStation &station = m_window->scanStation();
        const QString source = m_window->ComboBox1->currentData().toString();
        QEventLoop loop;
        SteadyClock::time_point started, ended, scanStarted, lastTick;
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
        // Each scan ends with its outcome on the status bar, reported from the scan's end.
        const auto reported =
            QObject::connect(&station, &ScanStation::statusReported, [&](const QString &text) {
                if (!text.endsWith(" (" + source + ")") && !text.contains(" (" + source + ", "))
                    return; // a notice, not an outcome
                const auto now = SteadyClock::now();
                // A scan that ended within one tick (an empty feeder) counts as no scan time.
                if (scanning)
                    figures.scanMs += Ms(now - scanStarted);
                scanning = false;
                if (text.startsWith(QStringLiteral("Page received"))) {
                    ++figures.sheets;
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
            m_window->cxButton1->click();
        });
        loop.exec();
        tick.stop();
        QObject::disconnect(reported);
        m_messages.shown = nullptr;

        if (ended == SteadyClock::time_point{})
            ended = SteadyClock::now();
        figures.wallMs = Ms(ended - started);
        figures.decodeMs = Ms(m_runner->inJobs);
        return figures;
    }

  private:
    QTemporaryDir m_home;
    RunMessages m_messages;
    std::unique_ptr<Tstart_f> m_window;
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
    state.counters["scan_ms_per_sheet"] = figures.scanMs / sheets;
    state.counters["libdmtx_ms_per_sheet"] = figures.decodeMs / sheets;
    state.counters["own_ms_per_sheet"] =
        (figures.wallMs - figures.scanMs - figures.decodeMs) / sheets;
    state.counters["longest_gui_stall_ms"] = figures.longestStallMs;
}

// SANE's test backend at 60 sheets a minute; its blank sheets carry no symbol.
void ContinuousSaneTestBackend(benchmark::State &state)
{
    SaneTestConfig config("br_x 80.0\nbr_y 100.0\nread-delay true\nread-delay-duration 125000\n");
    Station station(QStringLiteral("test:0"));
    RunFigures figures;
    for (auto _ : state)
        figures = station.run();
    Report(state, figures, 10, station.errors());
}

// The twelve sample tickets from a folder, one a second.
void ContinuousTicketsFromAFolder(benchmark::State &state)
{
    FolderFeeder folder;
    for (const SampleTicket::Design &design : SampleTicket::Set())
        folder.add(SampleTicket::draw(design), SampleTicket::fileName(design));
    qputenv("QUORVEL_FOLDER_SOURCES", folder.path().toUtf8());
    Station station(folder.path());
    qunsetenv("QUORVEL_FOLDER_SOURCES");
    station.window().scanStation().setDeviceFactory([](const ScanSource &source) {
        return std::make_unique<PacedDevice>(std::make_unique<FolderScanDevice>(source.key),
                                             std::chrono::milliseconds(1000));
    });
    RunFigures figures;
    int filed = 0;
    for (auto _ : state) {
        const auto before = station.window().dataList().size();
        figures = station.run();
        filed = int(station.window().dataList().size() - before);
    }
    const int tickets = int(SampleTicket::Set().size());
    if (filed != tickets)
        state.SkipWithError(
            QStringLiteral("%1 of %2 tickets filed").arg(filed).arg(tickets).toStdString().c_str());
    else
        Report(state, figures, tickets, station.errors());
}

void OneRunEach(benchmark::internal::Benchmark *bench)
{
    bench->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(ContinuousSaneTestBackend)->Apply(OneRunEach);
BENCHMARK(ContinuousTicketsFromAFolder)->Apply(OneRunEach);

} // namespace

int main(int argc, char **argv)
{
    // Only the scanners a benchmark sets up: no probing of the machine's own.
    UseNoSaneBackends();
    qunsetenv("QUORVEL_FOLDER_SOURCES");
    return RunBenchmarksWithWidgets(argc, argv, [] { SymbolFactory::UseSystemLibdmtx(); });
}
