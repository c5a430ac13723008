// Page normalisation and Lanczos3 resampling, with Pillow's LANCZOS timed on the same images in
// the same run for comparison: the counters "ours_ms" and "pillow_ms" are processor time per
// resize, and "vs_pillow" is their ratio, above 1 when this resampler is faster. The unsharp
// mask of the sharpened look likewise beside Pillow's UnsharpMask on a mode "L" page, what an
// unread sheet costs in all (its three looks, decodes included), and the lossless copy of it
// kept in the review folder, which the pass writes while the operator waits.
#include "imaging/Lanczos3Resampler.h"
#include "imaging/PageNormalizer.h"
#include "imaging/UnsharpMask.h"
#include "dmtx/DmtxLibrary.h"
#include "reading/DecodeRunner.h"
#include "reading/ReviewFolder.h"
#include "reading/TicketReader.h"
#include "support/ImagingSamples.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <ctime>
#include <map>

namespace {

const QImage &Page(int width, int height)
{
    static std::map<std::pair<int, int>, QImage> pages;
    auto found = pages.find({width, height});
    if (found == pages.end())
        found = pages.emplace(std::make_pair(width, height), ScanLikePage(width, height)).first;
    return found->second;
}

// Pillow's time for the same resize, measured once per case by a python3 child.
double PillowMilliseconds(int width, int height, int targetWidth, int targetHeight)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("page_%1x%2.png").arg(width).arg(height));
    if (!QFile::exists(path))
        Page(width, height).save(path, "PNG");
    const int runs = width * height > 1'000'000 ? 10 : 40;
    return 1000 * PillowLanczosSeconds(path, targetWidth, targetHeight, runs);
}

void NormalizePageBench(benchmark::State &state)
{
    const QImage &page = Page(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(NormalizePage(page));
    state.counters["pages_per_s"] = benchmark::Counter(double(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(NormalizePageBench)
    ->Name("NormalizePage/ticket_480x740")
    ->Args({480, 740})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(NormalizePageBench)
    ->Name("NormalizePage/a4_200dpi_1654x2339")
    ->Args({1654, 2339})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(NormalizePageBench)
    ->Name("NormalizePage/small_400x300")
    ->Args({400, 300})
    ->Unit(benchmark::kMillisecond);

void Lanczos3Bench(benchmark::State &state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    const int targetWidth = int(state.range(2)), targetHeight = int(state.range(3));
    const QImage &page = Page(width, height);
    // Processor time on both sides, as Pillow's figure is: the machine may be shared.
    const std::clock_t start = std::clock();
    for (auto _ : state)
        benchmark::DoNotOptimize(ResampleLanczos3(page, targetWidth, targetHeight));
    const double ours =
        1000.0 * double(std::clock() - start) / CLOCKS_PER_SEC / double(state.iterations());
    const double pillow = PillowMilliseconds(width, height, targetWidth, targetHeight);
    state.counters["ours_ms"] = ours;
    state.counters["pillow_ms"] = pillow;
    state.counters["vs_pillow"] = pillow > 0 ? pillow / ours : 0;
}
BENCHMARK(Lanczos3Bench)
    ->Name("Lanczos3/a4_1654x2339_to_740x480")
    ->Args({1654, 2339, 740, 480})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Lanczos3Bench)
    ->Name("Lanczos3/scan_1700x1100_to_740x480")
    ->Args({1700, 1100, 740, 480})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Lanczos3Bench)
    ->Name("Lanczos3/grow_300x400_to_740x480")
    ->Args({300, 400, 740, 480})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Lanczos3Bench)
    ->Name("Lanczos3/a4_1654x2339_to_827x1170")
    ->Args({1654, 2339, 827, 1170})
    ->Unit(benchmark::kMillisecond);

void UnsharpMaskBench(benchmark::State &state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    const QImage page = Page(width, height).convertToFormat(QImage::Format_Grayscale8);
    const UnsharpMask mask(kSharpenRadius, kSharpenAmount);
    const std::clock_t start = std::clock();
    for (auto _ : state)
        benchmark::DoNotOptimize(mask.apply(page));
    const double ours =
        1000.0 * double(std::clock() - start) / CLOCKS_PER_SEC / double(state.iterations());
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("grey_%1x%2.png").arg(width).arg(height));
    if (!QFile::exists(path))
        page.save(path, "PNG");
    const double pillow =
        1000 * PillowUnsharpSeconds(path, kSharpenRadius, int(kSharpenAmount * 100), 10);
    state.counters["ours_ms"] = ours;
    state.counters["pillow_ms"] = pillow;
    state.counters["vs_pillow"] = pillow > 0 ? pillow / ours : 0;
}
BENCHMARK(UnsharpMaskBench)
    ->Name("UnsharpMask/a4_200dpi_1654x2339_grey")
    ->Args({1654, 2339})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(UnsharpMaskBench)
    ->Name("UnsharpMask/sheet_1000x650_grey")
    ->Args({1000, 650})
    ->Unit(benchmark::kMillisecond);

// A sheet without a symbol, read as the window reads it (the page image, the page as scanned,
// the sharpened page; decoded here with the reader's 500 ms limit): the wall time per unread
// sheet, and for comparison with the looks before the sharpened one.
void UnreadSheetBench(benchmark::State &state)
{
    LoadDmtxLibrary();
    const QImage &scanned = Page(int(state.range(0)), int(state.range(1)));
    const QImage pageImage = NormalizePage(scanned);
    const PageReadOptions options =
        state.range(2) ? PageReadOptions(TicketDecodeOptions())
                       : PageReadOptions(TicketDecodeOptions(),
                                         {PageLook::Normalised, PageLook::AsScanned});
    DecodeRunner here;
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodePage(pageImage, scanned, options, here));
}
BENCHMARK(UnreadSheetBench)
    ->Name("UnreadSheet/a4_1654x2339_three_looks")
    ->Args({1654, 2339, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(UnreadSheetBench)
    ->Name("UnreadSheet/a4_1654x2339_two_looks")
    ->Args({1654, 2339, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(UnreadSheetBench)
    ->Name("UnreadSheet/sheet_1000x650_three_looks")
    ->Args({1000, 650, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void KeepUnreadBench(benchmark::State &state)
{
    const QImage &scanned = Page(int(state.range(0)), int(state.range(1)));
    QTemporaryDir exportFolder;
    const ReviewFolder review(exportFolder.path(), QDateTime::currentDateTime());
    qint64 bytes = 0;
    for (auto _ : state)
        bytes = QFileInfo(review.keepUnread(scanned)).size();
    state.counters["png_kb"] = double(bytes) / 1024;
}
BENCHMARK(KeepUnreadBench)
    ->Name("KeepUnreadForReview/a4_1654x2339")
    ->Args({1654, 2339})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(KeepUnreadBench)
    ->Name("KeepUnreadForReview/sheet_1000x650")
    ->Args({1000, 650})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
