// Fixed-threshold diffusion (methods 2 and 3) per dot width on the shared A4
// page; successive lines alternate the scan direction by the plane's phase.
#include <benchmark/benchmark.h>

#include <vector>

#include "diffusion_page.h"
#include "halftone_tables.h"
#include "methods/fixed_threshold.h"

namespace {

constexpr int32_t kDoubled = 0;  // "bits" argument for doubled-width output

class FixedPlane {
  public:
    FixedPlane(int32_t method, int32_t bits)
        : common_(dbw::ToneCurveSetNode({dbw::GammaToneCurve(1.4)}).Serialize()) {
        args_.methodIndex = method;
        args_.inputResolutionX = args_.inputResolutionY = 600;
        args_.outputResolutionX = bits == kDoubled ? 1200 : 600;
        args_.outputResolutionY = 600;
        args_.bitsPerDot = bits == kDoubled ? 2 : bits;
        args_.levels = 1 << args_.bitsPerDot;
        args_.maxWidth = diffbench::kLinePixels;
        args_.commonTables = common_.data();
        args_.planeStates = states_;
        ok_ = FixedThresholdInit(&args_, &states_[0]) == 0;
    }
    ~FixedPlane() { FixedThresholdClose(&states_[0]); }
    bool Ok() const { return ok_; }
    int32_t Line(const uint8_t *src, uint8_t *dst, int32_t y) {
        return FixedThresholdBinarize(src, dst, diffbench::kLinePixels, 0, y, 1, &states_[0]);
    }

  private:
    dbw::Bytes common_;
    MethodInitArgs args_{};
    MemBlock states_[kHalftonePlanes]{};
    bool ok_ = false;
};

void BM_FixedThreshold(benchmark::State &state) {
    FixedPlane plane(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    if (!plane.Ok()) {
        state.SkipWithError("fixed-threshold init failed");
        return;
    }
    const std::vector<uint8_t> page = diffbench::SmoothPage();
    std::vector<uint8_t> out(diffbench::kLinePixels / 2 + 1);
    int32_t y = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(plane.Line(diffbench::PageLine(page, y), out.data(), y));
        benchmark::ClobberMemory();
        ++y;
    }
    const double pixels = static_cast<double>(state.iterations()) * diffbench::kLinePixels;
    state.counters["pixels/s"] = benchmark::Counter(pixels, benchmark::Counter::kIsRate);
    state.counters["ns/pixel"] =
        benchmark::Counter(pixels / 1e9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void FixedCases(benchmark::internal::Benchmark *b) {
    b->ArgNames({"method", "bits"});
    for (int method : {2, 3})
        for (int bits : {1, 2, 4, kDoubled}) b->Args({method, bits});
}

BENCHMARK(BM_FixedThreshold)->Apply(FixedCases);

}  // namespace
