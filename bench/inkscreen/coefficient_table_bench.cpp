// Coefficient-table diffusion (method 5) per dot width on the shared A4 page,
// with a weight set per tone band and an 8 x 8 noise tile. One bit (two
// levels) runs the one-step kernels, the other widths the quantiser table.
#include <benchmark/benchmark.h>

#include "coefficient_tables.h"
#include "diffusion_page.h"
#include "halftone_tables.h"

namespace {

dbw::CoefficientTable BenchTable() {
    dbw::CoefficientTable table;
    table.noiseWidth = table.noiseHeight = 8;
    table.noise.clear();
    for (int32_t i = 0; i < 64; ++i) table.noise.push_back(static_cast<int8_t>((i * 37) % 21 - 10));
    table.weightSets = {{112, 80, 48, 16}, {128, 64, 64, 0}, {96, 96, 32, 32}};
    for (int32_t level = 0; level < 256; ++level) {
        table.levelToSet[level] = static_cast<uint8_t>(level * 3 / 256);
        table.thresholds[level] = static_cast<int8_t>((level % 16) - 8);
    }
    return table;
}

void BM_CoefficientTable(benchmark::State &state) {
    diffbench::DiffusionPlane plane(kMethodTable[5], 5, static_cast<int32_t>(state.range(0)),
                                    dbw::ToneCurveSetNode({dbw::GammaToneCurve(1.4)}).Serialize(),
                                    dbw::CoefficientTableNode(BenchTable()).Serialize());
    diffbench::RunPage(state, plane);
}

BENCHMARK(BM_CoefficientTable)->ArgName("bits")->Arg(1)->Arg(2)->Arg(4)->Arg(diffbench::kDoubled);

}  // namespace
