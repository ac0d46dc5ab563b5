// Fixed-threshold diffusion (methods 2 and 3) per dot width on the shared A4
// page; successive lines alternate the scan direction by the plane's phase.
#include <benchmark/benchmark.h>

#include "diffusion_page.h"
#include "halftone_tables.h"

namespace {

void BM_FixedThreshold(benchmark::State &state) {
    const auto method = static_cast<int32_t>(state.range(0));
    diffbench::DiffusionPlane plane(
        kMethodTable[method], method, static_cast<int32_t>(state.range(1)),
        dbw::ToneCurveSetNode({dbw::GammaToneCurve(1.4)}).Serialize(), {});
    diffbench::RunPage(state, plane);
}

void FixedCases(benchmark::internal::Benchmark *b) {
    b->ArgNames({"method", "bits"});
    for (int method : {2, 3})
        for (int bits : {1, 2, 4, diffbench::kDoubled}) b->Args({method, bits});
}

BENCHMARK(BM_FixedThreshold)->Apply(FixedCases);

}  // namespace
