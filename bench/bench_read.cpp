// Reading one page as the reading pass does: normalise the scanned page, decode it, file it.
// Set against the library's own search and decode of the same prepared image, so the share of
// the read spent outside libdmtx shows; and the peak heap of one read against the page's size.
//
//   ./build-rel/bench_read
//
// BM_ReadPage/...: whole read; BM_LibraryOnly/...: libdmtx alone on the normalised page;
// BM_OutsideLibrary/...: the rest of the read alone.
#include "base/Clock.h"
#include "dmtx/DataMatrixBarcode.h"
#include "dmtx/DmtxLibrary.h"
#include "imaging/PageNormalizer.h"
#include "reading/TicketReader.h"
#include "support/CleanCard.h"
#include "support/SymbolFactory.h"

#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <malloc.h>
#include <new>

// ---------------------------------------------------------------------------------------------
// Heap accounting for this process: every malloc family call goes through here, libdmtx's and
// Qt's included, so the peak of one read can be read off.
extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
extern "C" void __libc_free(void *);
extern "C" void *__libc_memalign(size_t, size_t);

namespace {
std::atomic<long long> g_current{0};
std::atomic<long long> g_peak{0};

void account(long long delta)
{
    const long long now = g_current.fetch_add(delta) + delta;
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}
} // namespace

extern "C" {
void *malloc(size_t size)
{
    void *p = __libc_malloc(size);
    if (p)
        account(static_cast<long long>(malloc_usable_size(p)));
    return p;
}
void *calloc(size_t n, size_t size)
{
    void *p = __libc_calloc(n, size);
    if (p)
        account(static_cast<long long>(malloc_usable_size(p)));
    return p;
}
void *realloc(void *old, size_t size)
{
    const long long before = old ? static_cast<long long>(malloc_usable_size(old)) : 0;
    void *p = __libc_realloc(old, size);
    if (p)
        account(static_cast<long long>(malloc_usable_size(p)) - before);
    else if (size == 0)
        account(-before);
    return p;
}
void free(void *p)
{
    if (p)
        account(-static_cast<long long>(malloc_usable_size(p)));
    __libc_free(p);
}
int posix_memalign(void **out, size_t alignment, size_t size)
{
    void *p = __libc_memalign(alignment, size);
    if (!p)
        return ENOMEM;
    account(static_cast<long long>(malloc_usable_size(p)));
    *out = p;
    return 0;
}
void *aligned_alloc(size_t alignment, size_t size)
{
    void *p = __libc_memalign(alignment, size);
    if (p)
        account(static_cast<long long>(malloc_usable_size(p)));
    return p;
}
void *memalign(size_t alignment, size_t size)
{
    return aligned_alloc(alignment, size);
}
}

namespace {

// A ticket whose symbol search ends by itself: a clean card with one symbol (printed text on a
// card makes libdmtx's unbounded scan take tens of seconds), scanned portrait (so the read
// turns it) or landscape, already at the page size (only resampled, which keeps its pixels).
enum PageKind { kPortraitTicket = 0, kLandscapeTicket = 1 };

QImage scannedPage(int kind)
{
    SymbolFactory::UseSystemLibdmtx();
    return CleanCard({"TCK-2026-000123"}, 6, kind == kPortraitTicket ? QSize(480, 740) : QSize(740, 480));
}

TDecodeOptions unbounded()
{
    TDecodeOptions options = TicketDecodeOptions();
    options.timeLimitMs = 0;
    return options;
}

void BM_ReadPage(benchmark::State &state)
{
    const QImage scanned = scannedPage(int(state.range(0)));
    QTemporaryDir dir;
    const QString exportFolder = dir.filePath(QStringLiteral("export"));
    QDir().mkpath(exportFolder + QLatin1Char('/') + DayStamp(CurrentLocalDateTime().date()));
    long long peakAbove = 0;
    for (auto _ : state) {
        const long long base = g_current.load();
        g_peak.store(base);
        const QImage page = NormalizePage(scanned);
        const DecodeAnswer result = DecodeTicket(page, unbounded());
        if (TicketCodeOf(result).isEmpty()) {
            state.SkipWithError("the page gave no code");
            return;
        }
        benchmark::DoNotOptimize(FileTicketImage(page, exportFolder, TicketCodeOf(result), CurrentLocalDateTime().date()));
        peakAbove = std::max(peakAbove, g_peak.load() - base);
    }
    const double pageBytes = double(scanned.sizeInBytes());
    state.counters["page_MB"] = pageBytes / 1e6;
    state.counters["peak_MB"] = double(peakAbove) / 1e6;
    state.counters["peak_pages"] = double(peakAbove) / pageBytes;
}
BENCHMARK(BM_ReadPage)->Arg(kPortraitTicket)->Arg(kLandscapeTicket)->Unit(benchmark::kMillisecond)->MinTime(3);

// Everything a read does besides the library's search and decode: the normalisation, the
// conversion into the library's image, and the filing. Its share of BM_ReadPage is the read's
// time outside libdmtx, measured without the search's own run-to-run noise.
void BM_OutsideLibrary(benchmark::State &state)
{
    const QImage scanned = scannedPage(int(state.range(0)));
    QTemporaryDir dir;
    const QString exportFolder = dir.filePath(QStringLiteral("export"));
    const QDate today = CurrentLocalDateTime().date();
    QDir().mkpath(exportFolder + QLatin1Char('/') + DayStamp(today));
    for (auto _ : state) {
        const QImage page = NormalizePage(scanned);
        DmtxPixelImage image = BitmapToDmtxImage(page);
        benchmark::DoNotOptimize(image.image.get());
        benchmark::DoNotOptimize(FileTicketImage(page, exportFolder, QStringLiteral("TCK-2026-000123"), today));
    }
}
BENCHMARK(BM_OutsideLibrary)->Arg(kPortraitTicket)->Arg(kLandscapeTicket)->Unit(benchmark::kMillisecond);

// The library alone: image over the prepared blue-green-red buffer, decoder, the three
// properties a read hands over, the search and the decodes, and the releases.
void BM_LibraryOnly(benchmark::State &state)
{
    const QImage page = NormalizePage(scannedPage(int(state.range(0))));
    QImage bgr = page.convertToFormat(QImage::Format_BGR888);
    std::vector<unsigned char> buffer(size_t(bgr.width()) * bgr.height() * 3);
    for (int y = 0; y < bgr.height(); ++y)
        std::memcpy(buffer.data() + size_t(y) * bgr.width() * 3, bgr.constScanLine(y), size_t(bgr.width()) * 3);
    const DmtxEntryPoints &api = DmtxApi();
    for (auto _ : state) {
        DmtxImage *image = api.dmtxImageCreate(buffer.data(), bgr.width(), bgr.height(), DmtxPack24bppRGB);
        api.dmtxImageSetProp(image, DmtxPropImageFlip, DmtxFlipNone);
        DmtxDecode *decoder = api.dmtxDecodeCreate(image, 1);
        api.dmtxDecodeSetProp(decoder, DmtxPropScanGap, 2);
        api.dmtxDecodeSetProp(decoder, DmtxPropSymbolSize, DmtxSymbolShapeAuto);
        api.dmtxDecodeSetProp(decoder, DmtxPropEdgeThresh, 5);
        int found = 0;
        while (DmtxRegion *region = api.dmtxRegionFindNext(decoder, nullptr)) {
            if (DmtxMessage *message = api.dmtxDecodeMatrixRegion(decoder, region, DmtxUndefined)) {
                ++found;
                api.dmtxMessageDestroy(&message);
            }
            api.dmtxRegionDestroy(&region);
        }
        api.dmtxDecodeDestroy(&decoder);
        api.dmtxImageDestroy(&image);
        if (found != 1) {
            state.SkipWithError("the library found no symbol");
            return;
        }
    }
}
BENCHMARK(BM_LibraryOnly)->Arg(kPortraitTicket)->Arg(kLandscapeTicket)->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace

BENCHMARK_MAIN();
