// Dot-history diffusion (method 4) per dot width on the shared A4 page, line
// by line, with noise gated on for a third of the dot histories.
#include <benchmark/benchmark.h>

#include <vector>

#include "diffusion_page.h"
#include "halftone_tables.h"
#include "methods/dot_history.h"

namespace {

constexpr int32_t kDoubled = 0;  // "bits" argument for doubled-width output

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

class HistoryPlane {
  public:
    explicit HistoryPlane(int32_t bits)
        : common_(dbw::ToneCurveSetNode({dbw::GammaToneCurve(1.2)}).Serialize()),
          table_(dbw::HistoryDiffusionNode(BenchTables()).Serialize()) {
        args_.inputResolutionX = args_.inputResolutionY = 600;
        args_.outputResolutionX = bits == kDoubled ? 1200 : 600;
        args_.outputResolutionY = 600;
        args_.bitsPerDot = bits == kDoubled ? 2 : bits;
        args_.levels = 1 << args_.bitsPerDot;
        args_.maxWidth = diffbench::kLinePixels;
        args_.commonTables = common_.data();
        args_.planeTables = table_.data();
        args_.planeStates = states_;
        ok_ = HistoryDiffusionInit(&args_, &states_[0]) == 0;
    }
    ~HistoryPlane() { HistoryDiffusionClose(&states_[0]); }
    bool Ok() const { return ok_; }
    int32_t Line(const uint8_t *src, uint8_t *dst, int32_t y) {
        return HistoryDiffusionBinarize(src, dst, diffbench::kLinePixels, 0, y, 1, &states_[0]);
    }

  private:
    dbw::Bytes common_;
    dbw::Bytes table_;
    MethodInitArgs args_{};
    MemBlock states_[kHalftonePlanes]{};
    bool ok_ = false;
};

void BM_DotHistory(benchmark::State &state) {
    HistoryPlane plane(static_cast<int32_t>(state.range(0)));
    if (!plane.Ok()) {
        state.SkipWithError("dot-history init failed");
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

BENCHMARK(BM_DotHistory)->ArgName("bits")->Arg(1)->Arg(2)->Arg(4)->Arg(kDoubled);

}  // namespace
