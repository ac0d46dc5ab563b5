// Ordered-dither kernels on A4 lines at 600 dpi (4960 pixels): the plain
// 1-bit kernel and the two doubled-width 2-bit kernels, reading a separate
// plane (stride 1) or one plane of four-ink pixels (stride 4), on
// photographic and flat content. Reports pixels per second and ns per pixel.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "dither_tables.h"
#include "halftone_tables.h"
#include "methods/ordered_dither.h"

namespace {

// Each case sets up a DitherPlane from a serialised tone curve and an 8 x 8 Bayer matrix, prepares
// kLineSet source lines, then binarises one line per iteration into a single reused output buffer.
// OrderedDitherInit fills the state that every later Line call passes on, so BM_OrderedDither
// checks Ok before it starts the loop. DitherCases crosses kernel, stride and content.
constexpr int32_t kLinePixels = 4960;
constexpr int32_t kLineSet = 64;

// The values pass through the benchmark's integer arguments and are cast back, so their order
// fixes the numbers shown in case names.
enum Kernel { kPlain, kSingleSubDot, kPaired };
enum Content { kPhoto, kFlat };

// One plane set up through the method's own init.
class DitherPlane {
  public:
    // args_ points into common_ and table_, which are members so that they outlive the init call
    // and are destroyed only after the destructor has closed state_.
    explicit DitherPlane(Kernel kernel)
        : common_(dbw::ToneCurveSetNode({dbw::GammaToneCurve(1.4)}).Serialize()),
          table_(dbw::DitherMatrixNode(8, 8, {dbw::ThresholdsFromRanks(dbw::BayerRanks(8))},
                                       dbw::kDitherAdjustUpperHalf)
                     .Serialize()) {
        args_.inputResolutionX = args_.inputResolutionY = 600;
        args_.outputResolutionX = kernel == kPlain ? 600 : 1200;
        args_.outputResolutionY = 600;
        args_.bitsPerDot = kernel == kPlain ? 1 : 2;
        args_.levels = 2;
        // Both doubled-width kernels use the same resolutions and dot width; planeFlags alone
        // tells them apart.
        args_.planeFlags = kernel == kSingleSubDot ? kPlaneFlagSingleSubDot : 0;
        if (kernel == kPaired) args_.planeFlags |= 1 << 16;  // 16 x 8 matrix
        args_.commonTables = common_.data();
        args_.planeTables = table_.data();
        args_.planeStates = states_;
        ok_ = OrderedDitherInit(&args_, &state_) == 0;
    }
    ~DitherPlane() { OrderedDitherClose(&state_); }
    bool Ok() const { return ok_; }
    int32_t Line(const uint8_t *src, uint8_t *dst, int32_t y, int32_t stride) {
        return OrderedDitherBinarize(src, dst, kLinePixels, 0, y, stride, &state_);
    }

  private:
    dbw::Bytes common_;
    dbw::Bytes table_;
    MethodInitArgs args_{};
    MemBlock states_[kHalftonePlanes]{};
    MemBlock state_{};
    bool ok_ = false;
};

// kLineSet lines of `stride`-byte pixels: smooth gradients with grain, or
// one flat tone.
std::vector<uint8_t> PageLines(Content content, int32_t stride) {
    std::mt19937 rng(9);
    std::vector<uint8_t> page(static_cast<size_t>(kLineSet) * kLinePixels * stride);
    for (int32_t y = 0; y < kLineSet; ++y)
        for (int32_t x = 0; x < kLinePixels; ++x)
            for (int32_t c = 0; c < stride; ++c) {
                // Each channel is offset by 40 and the sum wraps at 256: x = 2480, y = 10, c = 1
                // gives 127 + 30 + 40 = 197.
                const int32_t base = (x * 255 / kLinePixels + y * 3 + c * 40) % 256;
                // Grain runs from -8 to 8. The cast comes before the subtraction because rng() is
                // unsigned and would wrap below zero.
                const int32_t grain = static_cast<int32_t>(rng() % 17) - 8;
                // base + grain can reach -8 or 263, so it is clamped before narrowing to a byte.
                const int32_t v = content == kFlat ? 96 : std::min(255, std::max(0, base + grain));
                page[(static_cast<size_t>(y) * kLinePixels + x) * stride + c] =
                    static_cast<uint8_t>(v);
            }
    return page;
}

void BM_OrderedDither(benchmark::State &state) {
    const auto kernel = static_cast<Kernel>(state.range(0));
    const auto stride = static_cast<int32_t>(state.range(1));
    const auto content = static_cast<Content>(state.range(2));
    DitherPlane plane(kernel);
    if (!plane.Ok()) {
        state.SkipWithError("ordered-dither init failed");
        return;
    }
    const std::vector<uint8_t> page = PageLines(content, stride);
    std::vector<uint8_t> out(kLinePixels / 4 + 1);
    int32_t y = 0;
    for (auto _ : state) {
        // The source wraps after 64 lines, while the y given to Line keeps counting.
        const uint8_t *line =
            page.data() + static_cast<size_t>(y % kLineSet) * kLinePixels * stride;
        benchmark::DoNotOptimize(plane.Line(line, out.data(), y, stride));
        // Makes the compiler assume the output is read, so the stores can't be dropped.
        benchmark::ClobberMemory();
        ++y;
    }
    // One plane is binarised whatever the stride, so a stride-4 line still counts 4960 pixels.
    const double pixels = static_cast<double>(state.iterations()) * kLinePixels;
    state.counters["pixels/s"] = benchmark::Counter(pixels, benchmark::Counter::kIsRate);
    // The inverted rate is seconds per 1e9 pixels, which equals ns per pixel: 2e9 pixels in 4 s
    // give 2 / 4, inverted to 2 ns.
    state.counters["ns/pixel"] =
        benchmark::Counter(pixels / 1e9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Registers 3 x 2 x 2 = 12 runs. The order in Args must match the range(0) to range(2) reads in
// BM_OrderedDither.
void DitherCases(benchmark::internal::Benchmark *b) {
    b->ArgNames({"kernel", "stride", "flat"});
    for (int kernel : {kPlain, kSingleSubDot, kPaired})
        for (int stride : {1, 4})
            for (int content : {kPhoto, kFlat}) b->Args({kernel, stride, content});
}

BENCHMARK(BM_OrderedDither)->Apply(DitherCases);

}  // namespace
