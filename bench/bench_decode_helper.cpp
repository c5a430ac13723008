// The cost of decoding a page in the window's helper process (quorvel-decode) over decoding it
// in-process: the page crossing the pipe, the answer coming back, the wait in the event loop.
// Both decode the same 740 x 480 clean card with the window's options; the helper's extra time
// per page must stay under 5 ms. Wall time: the work happens in another process.

#include "QtBenchmarkMain.h"
#include "dmtx/DataMatrixBarcode.h"
#include "reading/DecodeRunner.h"
#include "reading/ProcessDecodeRunner.h"
#include "reading/TicketReader.h"
#include "support/CleanCard.h"
#include "support/SymbolFactory.h"

#include <benchmark/benchmark.h>

namespace {

const QImage &Page()
{
    static const QImage page = [] {
        SymbolFactory::UseSystemLibdmtx();
        return CleanCard({"QV2024031500017"});
    }();
    return page;
}

void DecodeWith(benchmark::State &state, DecodeRunner &runner)
{
    const QImage &page = Page();
    const TDecodeOptions options = TicketDecodeOptions();
    QStringList lines;
    runner.decode(page, options, lines); // a helper starts outside the timed loop
    for (auto _ : state) {
        lines.clear();
        runner.decode(page, options, lines);
        benchmark::DoNotOptimize(lines);
    }
    if (lines.size() != 1)
        state.SkipWithError("the card did not decode");
}

void BM_DecodeInProcess(benchmark::State &state)
{
    DecodeRunner here;
    DecodeWith(state, here);
}
BENCHMARK(BM_DecodeInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeInHelper(benchmark::State &state)
{
    ProcessDecodeRunner helper(QStringLiteral(QUORVEL_BINARY_DIR "/quorvel-decode"));
    DecodeWith(state, helper);
}
BENCHMARK(BM_DecodeInHelper)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The helper's answers arrive through the event loop, which needs an application.
    return RunBenchmarksWithWidgets(argc, argv);
}
