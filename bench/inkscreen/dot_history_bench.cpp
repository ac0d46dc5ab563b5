// Dot-history diffusion (method 4) per dot width on the shared A4 page, line
// by line, with noise gated on for a third of the dot histories. Two and four
// levels and the doubled width run the step kernels, sixteen levels (4 bits)
// the quantiser-table kernels.
#include <benchmark/benchmark.h>

#include "diffusion_page.h"
#include "halftone_tables.h"

namespace {

dbw::HistoryTables BenchTables() {
    dbw::HistoryTables tables;
    tables.noiseWidth = 32;
    tables.noiseHeight = 16;
    tables.noise = dbw::WhiteNoiseMatrix(32, 16, 5, -24, 24);
    for (int32_t h = 0; h < 256; ++h) {
        tables.thresholdLeftToRight[h] = static_cast<int16_t>((h % 7) * 3 - 9);
        tables.thresholdRightToLeft[h] = static_cast<int16_t>((h % 5) * 4 - 8);
        tables.gateLeftToRight[h] = static_cast<int16_t>(h % 3);
        tables.gateRightToLeft[h] = static_cast<int16_t>((h + 1) % 3);
    }
    return tables;
}

void BM_DotHistory(benchmark::State &state) {
    diffbench::DiffusionPlane plane(kMethodTable[4], 4, static_cast<int32_t>(state.range(0)),
                                    dbw::ToneCurveSetNode({dbw::GammaToneCurve(1.2)}).Serialize(),
                                    dbw::HistoryDiffusionNode(BenchTables()).Serialize());
    diffbench::RunPage(state, plane);
}

BENCHMARK(BM_DotHistory)->ArgName("bits")->Arg(1)->Arg(2)->Arg(4)->Arg(diffbench::kDoubled);

}  // namespace
