// The page and the plane harness the error-diffusion benchmarks share: A4 at
// 600 dpi (4960-pixel lines), smooth gradients with a little grain, one byte
// per pixel, binarised line by line through a method's own operations.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "container_writer.h"
#include "method.h"

namespace diffbench {

constexpr int32_t kLinePixels = 4960;
constexpr int32_t kLineSet = 64;  // lines cycled through
constexpr int32_t kDoubled = 0;   // "bits" argument for doubled-width output

inline std::vector<uint8_t> SmoothPage() {
    std::mt19937 rng(9);
    std::vector<uint8_t> page(static_cast<size_t>(kLineSet) * kLinePixels);
    for (int32_t y = 0; y < kLineSet; ++y) {
        for (int32_t x = 0; x < kLinePixels; ++x) {
            const int32_t base = (x * 255 / kLinePixels + y * 3) % 256;
            const int32_t grain = static_cast<int32_t>(rng() % 17) - 8;
            page[static_cast<size_t>(y) * kLinePixels + x] =
                static_cast<uint8_t>(std::min(255, std::max(0, base + grain)));
        }
    }
    return page;
}

inline const uint8_t *PageLine(const std::vector<uint8_t> &page, int32_t y) {
    return page.data() + static_cast<size_t>(y % kLineSet) * kLinePixels;
}

// One plane of a per-plane method set up for a whole line at `bits` per dot
// (kDoubled: 2-bit sub-dots at twice the horizontal resolution).
class DiffusionPlane {
  public:
    DiffusionPlane(const MethodDescriptor &method, int32_t methodIndex, int32_t bits,
                   dbw::Bytes commonTable, dbw::Bytes planeTable)
        : method_(method), common_(std::move(commonTable)), table_(std::move(planeTable)) {
        args_.methodIndex = methodIndex;
        args_.inputResolutionX = args_.inputResolutionY = 600;
        args_.outputResolutionX = bits == kDoubled ? 1200 : 600;
        args_.outputResolutionY = 600;
        args_.bitsPerDot = bits == kDoubled ? 2 : bits;
        args_.levels = 1 << args_.bitsPerDot;
        args_.maxWidth = kLinePixels;
        args_.commonTables = common_.data();
        args_.planeTables = table_.empty() ? nullptr : table_.data();
        args_.planeStates = states_;
        ok_ = method_.init(&args_, &states_[0]) == 0;
    }
    ~DiffusionPlane() { method_.close(&states_[0]); }
    DiffusionPlane(const DiffusionPlane &) = delete;
    DiffusionPlane &operator=(const DiffusionPlane &) = delete;

    bool Ok() const { return ok_; }
    int32_t Line(const uint8_t *src, uint8_t *dst, int32_t y) {
        return method_.binarize(src, dst, kLinePixels, 0, y, 1, &states_[0]);
    }

  private:
    const MethodDescriptor &method_;
    dbw::Bytes common_;
    dbw::Bytes table_;
    MethodInitArgs args_{};
    MemBlock states_[kHalftonePlanes]{};
    bool ok_ = false;
};

// Binarises the page line by line and reports pixels per second and
// nanoseconds per pixel.
inline void RunPage(benchmark::State &state, DiffusionPlane &plane) {
    if (!plane.Ok()) {
        state.SkipWithError("method init failed");
        return;
    }
    const std::vector<uint8_t> page = SmoothPage();
    std::vector<uint8_t> out(kLinePixels / 2 + 1);
    int32_t y = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(plane.Line(PageLine(page, y), out.data(), y));
        benchmark::ClobberMemory();
        ++y;
    }
    const double pixels = static_cast<double>(state.iterations()) * kLinePixels;
    state.counters["pixels/s"] = benchmark::Counter(pixels, benchmark::Counter::kIsRate);
    state.counters["ns/pixel"] =
        benchmark::Counter(pixels / 1e9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace diffbench
