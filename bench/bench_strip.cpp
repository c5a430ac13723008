// The thumbnail strip as the window shows it (1112 x 362, the designed size): laying it out in
// another column count and painting what is in sight, repainting with every thumbnail already
// made, and scrolling through the whole strip after a new layout (every page's thumbnail made
// once). Two strips: 500 ticket-size colour pages (480 x 740, as a ticket comes from the
// scanner) and 100 grey A4 pages at 200 dpi (1654 x 2339, 8-bit grey).
#include "QtBenchmarkMain.h"
#include "support/ImagingSamples.h"
#include "view/ThumbnailLayout.h"
#include "view/ThumbnailStrip.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kStripWidth = 1112;
constexpr int kStripHeight = 362;

// A strip of `count` distinct pages (each its own image, as scanned pages are), shown offscreen.
std::unique_ptr<ThumbnailStrip> MakeStrip(int count, const QImage &scanned)
{
    auto strip = std::make_unique<ThumbnailStrip>();
    strip->resize(kStripWidth, kStripHeight);
    strip->show();
    // A window that is not exposed yet does not paint.
    QElapsedTimer waited;
    waited.start();
    while (!strip->windowHandle()->isExposed() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    strip->lockUpdate();
    for (int i = 0; i < count; ++i)
        strip->pages().appendImage(scanned.copy());
    strip->unlockUpdate();
    ApplyThumbnailLayout(*strip, 3);
    strip->viewport()->repaint();
    return strip;
}

const QImage &TicketPage()
{
    static const QImage page = ScanLikePage(480, 740);
    return page;
}

const QImage &GreyA4Page()
{
    static const QImage page = ScanLikePage(1654, 2339).convertToFormat(QImage::Format_Grayscale8);
    return page;
}

const QImage &PageFor(const benchmark::State &state)
{
    return state.range(1) ? GreyA4Page() : TicketPage();
}

void Report(benchmark::State &state, ThumbnailStrip &strip, int madeBefore)
{
    state.counters["thumbnails_made_per_iteration"] =
        double(strip.thumbnailsMade() - madeBefore) / double(state.iterations());
}

// A new column count, then one paint of what is in sight: the thumbnails in sight are made anew.
void LayoutAndPaint(benchmark::State &state)
{
    const auto strip = MakeStrip(int(state.range(0)), PageFor(state));
    const int made = strip->thumbnailsMade();
    int columns = 3;
    for (auto _ : state) {
        columns = columns == 3 ? 4 : 3;
        ApplyThumbnailLayout(*strip, columns);
        strip->viewport()->repaint();
    }
    Report(state, *strip, made);
}

// A paint with every thumbnail in sight already made.
void Repaint(benchmark::State &state)
{
    const auto strip = MakeStrip(int(state.range(0)), PageFor(state));
    const int made = strip->thumbnailsMade();
    for (auto _ : state)
        strip->viewport()->repaint();
    Report(state, *strip, made);
}

// A new column count, then scrolling through the whole strip a screen at a time.
void LayoutAndScrollThrough(benchmark::State &state)
{
    const auto strip = MakeStrip(int(state.range(0)), PageFor(state));
    const int made = strip->thumbnailsMade();
    QScrollBar *scroll = strip->verticalScrollBar();
    int columns = 3;
    for (auto _ : state) {
        columns = columns == 3 ? 4 : 3;
        ApplyThumbnailLayout(*strip, columns);
        for (int top = 0;; top += scroll->pageStep()) {
            scroll->setValue(top);
            strip->viewport()->repaint();
            if (top >= scroll->maximum())
                break;
        }
        scroll->setValue(0);
    }
    Report(state, *strip, made);
}

// Qt scales large images on worker threads: the processor time counts the whole process.
void Cases(benchmark::internal::Benchmark *bench)
{
    bench->ArgNames({"pages", "grey_a4"})
        ->Args({500, 0})
        ->Args({100, 1})
        ->MeasureProcessCPUTime()
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

BENCHMARK(LayoutAndPaint)->Apply(Cases);
BENCHMARK(Repaint)->Apply(Cases);
BENCHMARK(LayoutAndScrollThrough)->Apply(Cases)->Iterations(2);

} // namespace

int main(int argc, char **argv) { return RunBenchmarksWithWidgets(argc, argv); }
