// Conversion kernels on A4 600 dpi lines (4960 pixels): photographic content
// (almost every pixel a new colour), flat content (long runs of one colour)
// and a colour pair that keeps evicting each other from one cache slot. The
// kernels with a vector form run both ways: "kernels" 0 is the portable
// loop, 1 the fastest this processor has.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "color_grid.h"
#include "color_table_writer.h"
#include "curves.h"
#include "formats/pixel_layouts.h"
#include "inkcolor_tooling.h"
#include "kernels.h"

namespace {

constexpr int kLineWidth = 4960;
constexpr int kLines = 64;  // photo lines cycle through more colours than the cache holds

// A context built by hand: default input curve, identity balance curves
// and a formula grid in slot 0, converting through the kernels asked for.
class BenchContext {
  public:
    // The formula must be a name that FindFormula knows, since its result is used at once. There
    // must be at least 2 nodes, because the spacing divides by nodes - 1, and at most 255, because
    // the count is passed on as a byte.
    BenchContext(const char *formula, int nodes, ColorKernels kernels = ColorKernels::kPortable) {
        ctx_ = static_cast<ColorContext *>(ContextAlloc(sizeof(ColorContext)));
        ctx_->keyShifts = kKeyShifts;
        std::memcpy(ctx_->inputCurve, DefaultInputCurve(), kCurveSize);
        // Each entry maps to itself, so these curves leave the ink values as the grid gives them.
        for (int i = 0; i < kCurveSize; ++i) {
            for (auto &curve : ctx_->componentCurves) curve[i] = static_cast<uint8_t>(i);
            ctx_->greyCurve[i] = static_cast<uint8_t>(i);
        }
        std::vector<uint8_t> positions;
        // Spreads the nodes over 0 to 255 with the division rounding down: 17 nodes land on 0, 15,
        // 31, 47 and so on up to 239 and 255, which makes the first cell 15 wide and the others
        // 16. The end nodes fall exactly on 0 and 255.
        for (int i = 0; i < nodes; ++i)
            positions.push_back(static_cast<uint8_t>(i * 255 / (nodes - 1)));
        const dbw::NamedFormula *f = dbw::FindFormula(formula);
        // The formula is evaluated at the same positions that GridBuild receives below; with two
        // different lists the node values would belong to other colours than the grid assumes.
        const dbw::Bytes planar = dbw::FormulaNodes(f->channels, positions, f->formula);
        GridBuild(ctx_, kGridSlotConversion, static_cast<uint8_t>(f->channels),
                  static_cast<uint8_t>(nodes), positions.data(), planar.data());
        ColorContextUseKernels(ctx_, kernels);
    }
    // The object owns the context and closes it here, so the pointer from Get is only borrowed and
    // ends with the object. Keep one BenchContext for each benchmark and do not copy it, as each
    // copy would close the same context.
    ~BenchContext() { WC4Close(ctx_); }
    ColorContext *Get() const { return ctx_; }

  private:
    ColorContext *ctx_;
};

// The values 0, 1 and 2 are the benchmark's "content" argument, cast back in BM_InterpolateRgb, so
// reordering them changes what a reported case name means.
enum Content { kPhoto, kFlat, kThrash };

// kLines lines of 3-byte RGB pixels.
std::vector<uint8_t> MakeLines(Content content) {
    std::vector<uint8_t> pixels(static_cast<size_t>(kLines) * kLineWidth * 3);
    // The seed is fixed, so both kernel choices of a benchmark convert the same pixels.
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> noise(-6, 6), length(64, 512), byte(0, 255);
    // Takes an int because the sums leave the byte range: at x = 0 the first channel can come to
    // -6, which becomes 0, and the third to 261, which becomes 255.
    auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    uint8_t run[3] = {0, 0, 0};
    // Kept outside both loops, so a flat run carries on over the end of a line. Starting at 0
    // makes the very first pixel draw a colour.
    int left = 0;
    for (int y = 0; y < kLines; ++y) {
        for (int x = 0; x < kLineWidth; ++x) {
            uint8_t *p = &pixels[(static_cast<size_t>(y) * kLineWidth + x) * 3];
            switch (content) {
                case kPhoto:  // smooth gradients with sensor noise
                    p[0] = clamp(x * 255 / kLineWidth + noise(rng));
                    // A ramp that restarts every 700 pixels and rises by 4 a line. The first line
                    // spans about 0 to 139, while on the last one 252 is added, so most of it is
                    // clamped to 255.
                    p[1] = clamp(y * 4 + (x % 700) / 5 + noise(rng));
                    p[2] = clamp(255 - x * 200 / kLineWidth + noise(rng));
                    break;
                case kFlat:
                    // The pixel that draws the colour comes on top of the drawn length: with 64,
                    // this pixel and the next 64 share the colour, and the test succeeds again on
                    // the 65th after it. Runs are therefore 65 to 513 pixels long.
                    if (left-- == 0) {
                        for (uint8_t &v : run) v = static_cast<uint8_t>(byte(rng));
                        left = length(rng);
                    }
                    std::memcpy(p, run, 3);
                    break;
                case kThrash: {  // same low nibbles, so the same cache slot
                    // The pixels alternate between 1A 1B 1C and 8A 8B 8C in hex. The low nibbles
                    // A, B, C pick one slot for both, and neighbours differ, so neither the slot
                    // nor a comparison with the previous pixel can answer. As the line width is
                    // even, the alternation also holds from one line to the next.
                    const uint8_t high = (x & 1) ? 0x80 : 0x10;
                    p[0] = high | 0x0A, p[1] = high | 0x0B, p[2] = high | 0x0C;
                    break;
                }
            }
        }
    }
    return pixels;
}

void Report(benchmark::State &state) {
    // Assumes that one iteration converts exactly one line; a benchmark that did more or less
    // would report wrong figures.
    const auto pixels = static_cast<double>(state.iterations()) * kLineWidth;
    state.SetItemsProcessed(static_cast<int64_t>(pixels));
    // The rate is pixels per second, and inverting it gives seconds per pixel: 1000 iterations are
    // 4,960,000 pixels, which in 0.0248 s come to 5 ns each.
    state.counters["time_per_pixel"] =
        benchmark::Counter(pixels, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

ColorKernels KernelsArg(int64_t arg) {
    return arg != 0 ? ColorKernels::kFastest : ColorKernels::kPortable;
}

const ColorFormatRow &Layout(int32_t code) { return ColorFormatFind(code); }

// One line of RGB pixels, three bytes each.
SourceRun RgbLine(const uint8_t *line) { return {line, 3, kLineWidth}; }

// The grey kernels read the middle byte of each RGB pixel.
constexpr ColorFormatRow kGreyAtByte1 = {{1, 1, 1, 1, kNoChannel, kNoChannel, kNoChannel}, 3};

// Any count other than 4 or 6 falls through to the seven-ink kernel, so instantiate this for 4, 6
// and 7 only; the caller sizes its output from Channels.
template <int Channels>
void CallInterleaved(const uint8_t *src, uint8_t *dst, ColorContext *ctx) {
    if constexpr (Channels == 4) {
        InterpolateRgb4(Layout(kFormatRgb), Layout(kFormatInk4), RgbLine(src), dst, ctx);
    } else if constexpr (Channels == 6) {
        InterpolateRgb6(Layout(kFormatRgb), Layout(kFormatInk6), RgbLine(src), dst, ctx);
    } else {
        InterpolateRgb7(Layout(kFormatRgb), Layout(kFormatInk7), RgbLine(src), dst, ctx);
    }
}

// The formula's own channel count becomes the grid's, so the name returned has to belong to the
// kernel that CallInterleaved picks for the same number.
const char *FormulaFor(int channels) {
    return channels == 4 ? "cmyk" : channels == 6 ? "cmyk6" : "cmyk7";
}

template <int Channels>
void BM_InterpolateRgb(benchmark::State &state) {
    const auto content = static_cast<Content>(state.range(0));
    // The context, the lines and the output buffer are made before the loop and stay out of the
    // timing. The context lives through all iterations, so whatever it has cached carries over
    // from line to line.
    BenchContext ctx(FormulaFor(Channels), 17, KernelsArg(state.range(1)));
    const std::vector<uint8_t> lines = MakeLines(content);
    std::vector<uint8_t> out(static_cast<size_t>(kLineWidth) * Channels);
    int line = 0;
    for (auto _ : state) {
        CallInterleaved<Channels>(&lines[static_cast<size_t>(line) * kLineWidth * 3], out.data(),
                                  ctx.Get());
        benchmark::DoNotOptimize(out.data());
        // Walks the 64 lines in a circle, so 317,440 pixels go by before the content repeats.
        line = (line + 1) % kLines;
    }
    Report(state);
}

void ContentArgs(benchmark::internal::Benchmark *b) {
    b->ArgNames({"content", "kernels"});  // content 0 photo, 1 flat, 2 cache-thrashing
    for (int c : {kPhoto, kFlat, kThrash}) {
        // The content comes first and the kernel choice second, as BM_InterpolateRgb reads them
        // from range(0) and range(1). Together they make six runs for each ink count.
        for (int k : {0, 1}) b->Args({c, k});
    }
}

// Here the kernel choice is the sole argument, so RunKernel finds it at range(0), not at range(1)
// as in BM_InterpolateRgb.
void KernelArgs(benchmark::internal::Benchmark *b) { b->ArgName("kernels")->Arg(0)->Arg(1); }

BENCHMARK(BM_InterpolateRgb<4>)->Apply(ContentArgs);
BENCHMARK(BM_InterpolateRgb<6>)->Apply(ContentArgs);
BENCHMARK(BM_InterpolateRgb<7>)->Apply(ContentArgs);

// Every other kernel once, on photographic content.
struct Buffers {
    std::vector<uint8_t> lines = MakeLines(kPhoto);
    // Seven bytes a pixel is the widest interleaved output here, so one buffer size serves the
    // narrower kernels too.
    std::vector<uint8_t> out = std::vector<uint8_t>(static_cast<size_t>(kLineWidth) * 7);
    std::vector<std::vector<uint8_t>> planes =
        std::vector<std::vector<uint8_t>>(7, std::vector<uint8_t>(kLineWidth));
    const uint8_t *Line(int i) const { return &lines[static_cast<size_t>(i) * kLineWidth * 3]; }
    // Must stay below planes, which has to be filled before its addresses are taken. The pointers
    // hold only while the planes are neither resized nor replaced.
    std::vector<uint8_t *> pointers = PlanePointers();
    uint8_t *const *P() const { return pointers.data(); }

  private:
    std::vector<uint8_t *> PlanePointers() {
        std::vector<uint8_t *> p;
        for (auto &plane : planes) p.push_back(plane.data());
        return p;
    }
};

// The kernels with a vector form take the "kernels" argument.
template <typename Call>
void RunKernel(benchmark::State &state, const char *formula, Call call, bool vectorForm = true) {
    // The argument is read only for kernels with a vector form; the others are registered without
    // arguments, so there is no range(0) to ask for.
    BenchContext ctx(formula, 17,
                     vectorForm ? KernelsArg(state.range(0)) : ColorKernels::kPortable);
    Buffers b;
    int line = 0;
    for (auto _ : state) {
        call(b, b.Line(line), ctx.Get());
        benchmark::DoNotOptimize(b.out.data());
        line = (line + 1) % kLines;
    }
    Report(state);
}

// The grey kernels see only the second channel of the photo lines, so they meet at most 256
// different inputs, and on the lower lines mostly 255.
void BM_InterpolateGrey4(benchmark::State &s) {
    RunKernel(s, "cmyk", [](Buffers &b, const uint8_t *l, ColorContext *c) {
        InterpolateGrey4(kGreyAtByte1, Layout(kFormatInk4), RgbLine(l), b.out.data(), c);
    });
}
void BM_InterpolateGrey6(benchmark::State &s) {
    RunKernel(s, "cmyk6", [](Buffers &b, const uint8_t *l, ColorContext *c) {
        InterpolateGrey6(kGreyAtByte1, Layout(kFormatInk6), RgbLine(l), b.out.data(), c);
    });
}
void BM_InterpolateGrey7(benchmark::State &s) {
    RunKernel(s, "cmyk7", [](Buffers &b, const uint8_t *l, ColorContext *c) {
        InterpolateGrey7(kGreyAtByte1, Layout(kFormatInk7), RgbLine(l), b.out.data(), c);
    });
}
// The plane kernels take a list of row pointers in place of an output layout and an interleaved
// buffer.
void BM_InterpolateRgb4Planes(benchmark::State &s) {
    RunKernel(s, "cmyk", [](Buffers &b, const uint8_t *l, ColorContext *c) {
        InterpolateRgb4Planes(Layout(kFormatRgb), RgbLine(l), b.P(), c);
    });
}
void BM_InterpolateGrey4Planes(benchmark::State &s) {
    RunKernel(s, "cmyk", [](Buffers &b, const uint8_t *l, ColorContext *c) {
        InterpolateGrey4Planes(kGreyAtByte1, RgbLine(l), b.P(), c);
    });
}
void BM_InterpolateRgb6Planes(benchmark::State &s) {
    RunKernel(s, "cmyk6", [](Buffers &b, const uint8_t *l, ColorContext *c) {
        InterpolateRgb6Planes(Layout(kFormatRgb), RgbLine(l), b.P(), c);
    });
}
void BM_InterpolateGrey6Planes(benchmark::State &s) {
    RunKernel(s, "cmyk6", [](Buffers &b, const uint8_t *l, ColorContext *c) {
        InterpolateGrey6Planes(kGreyAtByte1, RgbLine(l), b.P(), c);
    });
}
void BM_InterpolateRgb7Planes(benchmark::State &s) {
    RunKernel(s, "cmyk7", [](Buffers &b, const uint8_t *l, ColorContext *c) {
        InterpolateRgb7Planes(Layout(kFormatRgb), RgbLine(l), b.P(), c);
    });
}
void BM_InterpolateGrey7Planes(benchmark::State &s) {
    RunKernel(s, "cmyk7", [](Buffers &b, const uint8_t *l, ColorContext *c) {
        InterpolateGrey7Planes(kGreyAtByte1, RgbLine(l), b.P(), c);
    });
}
// The final false keeps this kernel on the portable setting and has to go with a registration
// without arguments, as for the two benchmarks after it.
void BM_InterpolateRgbToRgb(benchmark::State &s) {
    RunKernel(
        s, "cmyk",
        [](Buffers &b, const uint8_t *l, ColorContext *c) {
            InterpolateRgbToRgb(Layout(kFormatRgb), Layout(kFormatRgb), RgbLine(l), b.out.data(),
                                c);
        },
        false);
}
void BM_InterpolateGreyToRgb(benchmark::State &s) {
    RunKernel(
        s, "cmyk",
        [](Buffers &b, const uint8_t *l, ColorContext *c) {
            InterpolateGreyToRgb(kGreyAtByte1, Layout(kFormatRgb), RgbLine(l), b.out.data(), c);
        },
        false);
}
void BM_CurveRgbToRgb(benchmark::State &s) {
    RunKernel(
        s, "cmyk",
        [](Buffers &b, const uint8_t *l, ColorContext *c) {
            CurveRgbToRgb(Layout(kFormatRgb), Layout(kFormatRgb), RgbLine(l), b.out.data(), c);
        },
        false);
}

BENCHMARK(BM_InterpolateGrey4)->Apply(KernelArgs);
BENCHMARK(BM_InterpolateGrey6)->Apply(KernelArgs);
BENCHMARK(BM_InterpolateGrey7)->Apply(KernelArgs);
BENCHMARK(BM_InterpolateRgb4Planes)->Apply(KernelArgs);
BENCHMARK(BM_InterpolateGrey4Planes)->Apply(KernelArgs);
BENCHMARK(BM_InterpolateRgb6Planes)->Apply(KernelArgs);
BENCHMARK(BM_InterpolateGrey6Planes)->Apply(KernelArgs);
BENCHMARK(BM_InterpolateRgb7Planes)->Apply(KernelArgs);
BENCHMARK(BM_InterpolateGrey7Planes)->Apply(KernelArgs);
// These three pass false for vectorForm, so they are registered without KernelArgs and run once
// each.
BENCHMARK(BM_InterpolateRgbToRgb);
BENCHMARK(BM_InterpolateGreyToRgb);
BENCHMARK(BM_CurveRgbToRgb);

}  // namespace
