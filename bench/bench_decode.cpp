// DecodeDataMatrix on a ticket page, next to libdmtx's own search and decode of the same
// prepared image, and the binding's own work alone (conversion to packed blue-green-red, the
// library image, clean-up). The binding's cost must stay under 2% of the library's time.
// The page is one 740 x 480 ticket with one symbol and scan noise; no time limit, so every
// run does the whole search.

#include "dmtx/DataMatrixBarcode.h"
#include "support/SymbolFactory.h"
#include "support/TicketFactory.h"

#include <benchmark/benchmark.h>

namespace {

const QImage &Page()
{
    static const QImage page = [] {
        SymbolFactory::UseSystemLibdmtx();
        TicketFactory::Design design;
        design.symbols = {{"QV2024031500017", {560, 240}, 6, 2}};
        design.noise = 4;
        return TicketFactory::draw(design);
    }();
    return page;
}

TDecodeOptions Defaults()
{
    TDecodeOptions options;
    InitDecodeOptions(options);
    return options;
}

void BM_DecodeDataMatrix(benchmark::State &state)
{
    const QImage &page = Page();
    QStringList lines;
    for (auto _ : state) {
        DecodeDataMatrix(page, lines, Defaults());
        benchmark::DoNotOptimize(lines);
    }
    if (lines != QStringList{"QV2024031500017"})
        state.SkipWithError("the page did not decode");
}

// What the library does with the image the binding prepared: the decoder, the same three
// properties, the search, the region decodes and the releases.
void BM_LibrarySearchAndDecode(benchmark::State &state)
{
    const DmtxPixelImage image = BitmapToDmtxImage(Page());
    const DmtxEntryPoints &api = DmtxApi();
    int found = 0;
    for (auto _ : state) {
        const DmtxDecodePtr decoder(api.dmtxDecodeCreate(image.image.get(), 1));
        api.dmtxDecodeSetProp(decoder.get(), DmtxPropScanGap, 2);
        api.dmtxDecodeSetProp(decoder.get(), DmtxPropSymbolSize, DmtxSymbolShapeAuto);
        api.dmtxDecodeSetProp(decoder.get(), DmtxPropEdgeThresh, 5);
        found = 0;
        while (const DmtxRegionPtr region{api.dmtxRegionFindNext(decoder.get(), nullptr)}) {
            const DmtxMessagePtr message(api.dmtxDecodeMatrixRegion(decoder.get(), region.get(), DmtxUndefined));
            found += message != nullptr;
        }
    }
    if (found != 1)
        state.SkipWithError("the page did not decode");
}

// The binding's own work per request: conversion, the library image over the buffer, flip
// property, and their release.
void BM_BindingOwnWork(benchmark::State &state)
{
    const QImage &page = Page();
    for (auto _ : state) {
        DmtxPixelImage image = BitmapToDmtxImage(page);
        DmtxApi().dmtxImageSetProp(image.image.get(), DmtxPropImageFlip, DmtxFlipNone);
        benchmark::DoNotOptimize(image.pixels.get());
    }
}

BENCHMARK(BM_DecodeDataMatrix)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_LibrarySearchAndDecode)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_BindingOwnWork)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
