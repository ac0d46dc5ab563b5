// Colour correction on A4 600 dpi lines (4960 pixels) of photographic
// content: the byte path and the 16-bit 5-5-5 path.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "color_grid.h"
#include "color_table_writer.h"
#include "curves.h"
#include "inkcolor.h"

namespace {

constexpr int kLineWidth = 4960;
// PhotoLines makes this many lines and the timed loop cycles through them, so successive
// iterations correct different pixels.
constexpr int kLines = 64;

// A correction grid that brightens the mid tones, with the gamma 18 curve.
void Brighten(uint8_t r, uint8_t g, uint8_t b, uint8_t *out) {
    // The added term is zero at both ends, so 0 and 255 stay put; 128 gains 127 * 128 / 510 = 31
    // and becomes 159.
    auto lift = [](uint8_t v) { return static_cast<uint8_t>(v + (255 - v) * v / 510); };
    out[0] = lift(r), out[1] = lift(g), out[2] = lift(b);
}

// Owns a context filled in by hand, without opening a database: key shifts, gamma curve and the
// correction grid. The destructor hands it to WC4Close, so pointers from Get are good only while
// this object lives.
class CorrectionContext {
  public:
    CorrectionContext() {
        ctx_ = static_cast<ColorContext *>(ContextAlloc(sizeof(ColorContext)));
        ctx_->keyShifts = kKeyShifts;
        std::memcpy(ctx_->gammaCurve, GammaCurve(18), kCurveSize);
        const std::vector<uint8_t> positions = dbw::DefaultColorPositions();
        const dbw::Bytes planar = dbw::FormulaNodes(3, positions, Brighten);
        GridBuild(ctx_, kGridSlotCorrection, 3, 0, positions.data(), planar.data());
    }
    ~CorrectionContext() { WC4Close(ctx_); }
    ColorContext *Get() const { return ctx_; }

  private:
    ColorContext *ctx_;
};

std::vector<uint8_t> PhotoLines(int bytesPerPixel) {
    std::vector<uint8_t> pixels(static_cast<size_t>(kLines) * kLineWidth * bytesPerPixel);
    // The fixed seed gives the same pixels in every run, which keeps results comparable.
    std::mt19937 rng(2);
    std::uniform_int_distribution<int> noise(-6, 6);
    // Needed because the sums leave the byte range: green reaches 63 * 4 + 139 = 391 before the
    // noise is added.
    auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
    for (int y = 0; y < kLines; ++y) {
        for (int x = 0; x < kLineWidth; ++x) {
            const int r = clamp(x * 255 / kLineWidth + noise(rng));
            const int g = clamp(y * 4 + (x % 700) / 5 + noise(rng));
            const int b = clamp(255 - x * 200 / kLineWidth + noise(rng));
            uint8_t *p = &pixels[(static_cast<size_t>(y) * kLineWidth + x) * bytesPerPixel];
            if (bytesPerPixel == 3) {
                p[0] = static_cast<uint8_t>(r), p[1] = static_cast<uint8_t>(g);
                p[2] = static_cast<uint8_t>(b);
            } else {
                // Keeps the top five bits of each component, red highest, and stores the low byte
                // first. For example 200, 120, 40 become 25, 15, 5, the word 0x65E5, stored as E5
                // then 65.
                const int word = (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
                p[0] = static_cast<uint8_t>(word), p[1] = static_cast<uint8_t>(word >> 8);
            }
        }
    }
    return pixels;
}

// The format code and bytesPerPixel must describe the same layout, since the buffers are sized
// from one and the conversion reads by the other.
void RunCorrection(benchmark::State &state, int format, int bytesPerPixel) {
    CorrectionContext ctx;
    const std::vector<uint8_t> lines = PhotoLines(bytesPerPixel);
    std::vector<uint8_t> out(static_cast<size_t>(kLineWidth) * bytesPerPixel);
    int line = 0;
    for (auto _ : state) {
        // The output holds exactly one line in the same pixel size as the input, so its size
        // doubles as the stride between source lines.
        WC4BitmapColorCorrection(format, &lines[static_cast<size_t>(line) * out.size()], out.data(),
                                 kLineWidth, 0, 0, ctx.Get());
        benchmark::DoNotOptimize(out.data());
        line = (line + 1) % kLines;
    }
    const auto pixels = static_cast<double>(state.iterations()) * kLineWidth;
    state.SetItemsProcessed(static_cast<int64_t>(pixels));
    // A rate divided into one gives seconds per pixel: 496,000 pixels in 1 ms show as about 2 ns.
    state.counters["time_per_pixel"] =
        benchmark::Counter(pixels, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CorrectRgbBytes(benchmark::State &state) { RunCorrection(state, 3, 3); }
void BM_CorrectRgb555(benchmark::State &state) { RunCorrection(state, 4, 2); }

BENCHMARK(BM_CorrectRgbBytes);
BENCHMARK(BM_CorrectRgb555);

}  // namespace
