// Paired-plane kernels on A4 lines at 600 dpi (4960 pixels), both planes of
// a dark/light pair read from six-ink pixels (stride 6): every dot width and
// direction, on photographic and flat content. Reports pixels per second and
// ns per pixel for the pair (one pixel = one column of both planes).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "methods/paired_plane.h"
#include "paired_plane_tables.h"

namespace {

constexpr int32_t kLinePixels = 4960;
constexpr int32_t kLineSet = 64;
constexpr int32_t kStride = 6;
constexpr int kFirst = 0, kSecond = 4;

enum Content { kPhoto, kFlat };

class Block {
  public:
    explicit Block(const dbw::Bytes &bytes) {
        if (MemBlockAlloc(static_cast<int32_t>(bytes.size()), &block_) == 0) {
            std::memcpy(MemBlockLock(&block_), bytes.data(), bytes.size());
        }
    }
    ~Block() { MemBlockFree(&block_); }
    const MemBlock &Get() const { return block_; }

  private:
    MemBlock block_{};
};

dbw::Bytes Curves() {
    std::vector<dbw::HtNode> curves;
    for (int plane : {kFirst, kSecond}) {
        std::vector<uint16_t> samples;
        for (int t = 0; t < 256; ++t) samples.push_back(static_cast<uint16_t>(16 * t));
        curves.push_back(dbw::ScaledToneCurveNode(plane, 4080, samples));
    }
    return dbw::ScaledCurveSetNode(curves).Serialize();
}

std::array<dbw::Bytes, 2> PairTables(int32_t bits) {
    dbw::DarkLightPairRecipe recipe;
    recipe.pair = {kFirst, kSecond};
    recipe.grid.darkCodes = recipe.grid.lightCodes = dbw::EvenCodeValues(1 << bits);
    const auto tables = dbw::DarkLightPairTables(recipe);
    return {dbw::PairedPlaneTableNode(tables[0]).Serialize(),
            dbw::PairedPlaneTableNode(tables[1]).Serialize()};
}

// The pair set up through the method's own set-up, its error lines never
// cleared (plain export mode), so every line keeps one direction.
class Pair {
  public:
    explicit Pair(int32_t bits)
        : curves_(Curves()), tables_(PairTables(bits)), first_(tables_[0]), second_(tables_[1]) {
        common_.activePlanes = 6;
        common_.inputResolutionX = common_.inputResolutionY = 600;
        common_.outputResolutionX = common_.outputResolutionY = 600;
        common_.sampleBits = 8;
        common_.maxWidth = kLinePixels;
        common_.commonTable = curves_.Get();
        for (int p : {kFirst, kSecond}) {
            setups_[p].bitsPerDot = bits;
            setups_[p].levels = 1 << bits;
            setups_[p].planeTable = p == kFirst ? first_.Get() : second_.Get();
        }
        setups_[kFirst].planeFlags = kPlaneFlagExportPlain;
        ok_ = PairedPlaneInitComponent(kFirst, &common_, setups_, &state_) == 0;
    }
    ~Pair() { PairedPlaneClose(&state_); }
    bool Ok() const { return ok_; }
    int32_t Line(const uint8_t *pixels, uint8_t *first, uint8_t *second, int32_t y) {
        const uint8_t *sources[8] = {};
        uint8_t *destinations[8] = {};
        int32_t starts[8] = {}, ends[8] = {};
        sources[kFirst] = pixels + kFirst;
        sources[kSecond] = pixels + kSecond;
        destinations[kFirst] = first;
        destinations[kSecond] = second;
        ends[kFirst] = ends[kSecond] = kLinePixels;
        return PairedPlaneBinarizeComponent(sources, destinations, ends, starts, y, kStride,
                                            &state_);
    }

  private:
    Block curves_;
    std::array<dbw::Bytes, 2> tables_;
    Block first_, second_;
    HalftoneCommon common_{};
    PlaneSetup setups_[8]{};
    MemBlock state_{};
    bool ok_ = false;
};

// Six-ink pixels: the dark ink ramps up across the line, the light ink
// falls, both with grain; or one flat tone of each.
std::vector<uint8_t> PageLines(Content content) {
    std::mt19937 rng(9);
    std::vector<uint8_t> page(static_cast<size_t>(kLineSet) * kLinePixels * kStride);
    for (int32_t y = 0; y < kLineSet; ++y) {
        for (int32_t x = 0; x < kLinePixels; ++x) {
            uint8_t *pixel = &page[(static_cast<size_t>(y) * kLinePixels + x) * kStride];
            const int32_t ramp = (x * 255 / kLinePixels + y * 3) % 256;
            const int32_t grain = static_cast<int32_t>(rng() % 17) - 8;
            pixel[kFirst] =
                static_cast<uint8_t>(content == kFlat ? 64 : std::clamp(ramp + grain, 0, 255));
            pixel[kSecond] = static_cast<uint8_t>(
                content == kFlat ? 112 : std::clamp(255 - ramp + grain, 0, 255));
        }
    }
    return page;
}

void BM_PairedPlane(benchmark::State &state) {
    const auto bits = static_cast<int32_t>(state.range(0));
    const bool leftToRight = state.range(1) != 0;
    const auto content = static_cast<Content>(state.range(2));
    Pair pair(bits);
    if (!pair.Ok()) {
        state.SkipWithError("paired-plane set-up failed");
        return;
    }
    const std::vector<uint8_t> page = PageLines(content);
    std::vector<uint8_t> first(kLinePixels * bits / 8 + 1), second(first.size());
    // Plane 0 runs right to left on lines 0 and 1 (mod 4), left to right on 2 and 3.
    int32_t y = leftToRight ? 2 : 0;
    for (auto _ : state) {
        const uint8_t *line =
            page.data() + static_cast<size_t>(y / 4 % kLineSet) * kLinePixels * kStride;
        benchmark::DoNotOptimize(pair.Line(line, first.data(), second.data(), y));
        benchmark::ClobberMemory();
        y += 4;
    }
    const double pixels = static_cast<double>(state.iterations()) * kLinePixels;
    state.counters["pixels/s"] = benchmark::Counter(pixels, benchmark::Counter::kIsRate);
    state.counters["ns/pixel"] =
        benchmark::Counter(pixels / 1e9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void PairCases(benchmark::internal::Benchmark *b) {
    b->ArgNames({"bits", "ltr", "flat"});
    for (int bits : {1, 2, 4})
        for (int ltr : {0, 1})
            for (int content : {kPhoto, kFlat}) b->Args({bits, ltr, content});
}

BENCHMARK(BM_PairedPlane)->Apply(PairCases);

}  // namespace
