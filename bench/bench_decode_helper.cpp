// The cost of decoding a page in the window's helper process (quorvel-decode) over decoding it
// in-process: the page crossing the pipe, the answer coming back, the wait in the event loop.
// Both decode the same 740 x 480 clean card with the window's options, and a blank page of the
// same size with the search bounded to its corner, where it ends at once, so that the helper's
// extra time (the whole page still crosses the pipe) stands out of the decode's own spread. That extra time per page must stay under 5 ms. Wall time: the work happens
// in another process.

#include "QtBenchmarkMain.h"
#include "dmtx/DataMatrixBarcode.h"
#include "reading/DecodeRunner.h"
#include "reading/ProcessDecodeRunner.h"
#include "reading/TicketReader.h"
#include "support/CleanCard.h"
#include "support/DecodeHelperPath.h"
#include "support/SymbolFactory.h"

#include <benchmark/benchmark.h>

namespace {

QImage BlankPage()
{
    QImage page(740, 480, QImage::Format_RGB888);
    page.fill(Qt::white);
    return page;
}

const QImage &Page()
{
    static const QImage page = CleanCard({"QV2024031500017"});
    return page;
}

void DecodeWith(benchmark::State &state, DecodeRunner &runner, bool blank)
{
    const QImage page = blank ? BlankPage() : Page();
    TDecodeOptions options = TicketDecodeOptions();
    if (blank) {
        options.rangeInPercent = true;
        options.xMin = options.yMin = 0;
        options.xMax = options.yMax = 2;
    }
    QStringList lines;
    bool cut = false;
    runner.decode(page, options, lines, cut); // a helper starts outside the timed loop
    for (auto _ : state) {
        lines.clear();
        runner.decode(page, options, lines, cut);
        benchmark::DoNotOptimize(lines);
    }
    if (lines.size() != (blank ? 0 : 1))
        state.SkipWithError("the card did not decode");
}

void BM_DecodeInProcess(benchmark::State &state)
{
    DecodeRunner here;
    DecodeWith(state, here, state.range(0) != 0);
}
BENCHMARK(BM_DecodeInProcess)->ArgName("blank")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeInHelper(benchmark::State &state)
{
    ProcessDecodeRunner helper(DecodeHelperPath());
    DecodeWith(state, helper, state.range(0) != 0);
}
BENCHMARK(BM_DecodeInHelper)->ArgName("blank")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The helper's answers arrive through the event loop, which needs an application.
    return RunBenchmarksWithWidgets(argc, argv, [] { SymbolFactory::UseSystemLibdmtx(); });
}
