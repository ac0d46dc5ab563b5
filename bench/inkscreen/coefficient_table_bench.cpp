// Coefficient-table diffusion (method 5) per dot width on the shared A4 page,
// with a weight set per tone band and an 8 x 8 noise tile.
#include <benchmark/benchmark.h>

#include <vector>

#include "coefficient_tables.h"
#include "diffusion_page.h"
#include "halftone_tables.h"
#include "methods/coefficient_table.h"

namespace {

constexpr int32_t kDoubled = 0;  // "bits" argument for doubled-width output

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

class CoefficientPlane {
  public:
    explicit CoefficientPlane(int32_t bits)
        : common_(dbw::ToneCurveSetNode({dbw::GammaToneCurve(1.4)}).Serialize()),
          table_(dbw::CoefficientTableNode(BenchTable()).Serialize()) {
        args_.inputResolutionX = args_.inputResolutionY = 600;
        args_.outputResolutionX = bits == kDoubled ? 1200 : 600;
        args_.outputResolutionY = 600;
        args_.bitsPerDot = bits == kDoubled ? 2 : bits;
        args_.levels = 1 << args_.bitsPerDot;
        args_.maxWidth = diffbench::kLinePixels;
        args_.commonTables = common_.data();
        args_.planeTables = table_.data();
        args_.planeStates = states_;
        ok_ = CoefficientTableInit(&args_, &states_[0]) == 0;
    }
    ~CoefficientPlane() { CoefficientTableClose(&states_[0]); }
    bool Ok() const { return ok_; }
    int32_t Line(const uint8_t *src, uint8_t *dst, int32_t y) {
        return CoefficientTableBinarize(src, dst, diffbench::kLinePixels, 0, y, 1, &states_[0]);
    }

  private:
    dbw::Bytes common_;
    dbw::Bytes table_;
    MethodInitArgs args_{};
    MemBlock states_[kHalftonePlanes]{};
    bool ok_ = false;
};

void BM_CoefficientTable(benchmark::State &state) {
    CoefficientPlane plane(static_cast<int32_t>(state.range(0)));
    if (!plane.Ok()) {
        state.SkipWithError("coefficient-table init failed");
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

BENCHMARK(BM_CoefficientTable)->ArgName("bits")->Arg(1)->Arg(2)->Arg(4)->Arg(kDoubled);

}  // namespace
