// Dots a second through the print preview (dot gain, mixing and block
// reduction of full-width rows of an A4 page at 600 dpi, 4960 dots a row),
// and the comparison of a whole A4 preview at 150 dpi.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "compare.h"
#include "preview.h"

namespace {

// RunPreview builds every plane's packed rows before timing, then feeds one row per plane to a
// PreviewBuilder on each iteration and swaps in a new builder when a page is full. The
// BM_PreviewRow cases differ only in ink count and bits per dot. BM_ComparePrint_A4At150Dpi stands
// apart: it makes two textured images once and times ComparePrint on them. Fixed seeds give each
// case the same input on every run of one build.
constexpr int kDotsX = 4960, kDotsY = 7016;  // A4 at 600 dpi
constexpr int kDistinctRows = 64;

// Loaded on the first call, which RunPreview makes before its timed loop, so file reading stays
// out of the measurement.
const pm::PrinterModel &Model() {
    static const pm::PrinterModel model = pm::PrinterModel::LoadFile(INK_PRINTER_MODEL_PATH);
    return model;
}

// Random packed rows of about 40 % coverage a plane, codes spread over all levels.
std::vector<std::vector<uint8_t>> RandomRows(const render::PlaneDots &plane, unsigned seed) {
    std::mt19937 random(seed);
    // Codes start at 1 because 0 is a bare dot; coverage then depends on the 0.4 draw alone. At 1
    // bit the range is just 1 to 1.
    std::uniform_int_distribution<int> code(1, plane.levels - 1);
    std::bernoulli_distribution inked(0.4);
    const int perByte = 8 / plane.bitsPerDot;
    std::vector<std::vector<uint8_t>> rows(kDistinctRows);
    for (auto &row : rows) {
        // Zero fill matters, since dots are ORed in. The size rounds up to whole bytes: 620 at 1
        // bit, 2480 at 4 bits.
        row.assign(size_t((kDotsX + perByte - 1) / perByte), 0);
        // The leftmost dot takes the highest bits. At 2 bits, x = 5 lands in byte 1 with shift 8 -
        // 2 * 2 = 4, so in bits 5 and 4.
        for (int x = 0; x < kDotsX; ++x)
            if (inked(random))
                row[x / perByte] |=
                    uint8_t(code(random) << (8 - plane.bitsPerDot * (x % perByte + 1)));
    }
    return rows;
}

void RunPreview(benchmark::State &state, int inks, int bitsPerDot) {
    std::vector<render::PlaneDots> planes;
    for (int channel = 0; channel < inks; ++channel)
        planes.push_back({channel, bitsPerDot, 1 << bitsPerDot});
    std::vector<std::vector<std::vector<uint8_t>>> rows;
    for (size_t p = 0; p < planes.size(); ++p)
        rows.push_back(RandomRows(planes[p], unsigned(p + 1)));
    const render::PreviewGeometry geometry{kDotsX, kDotsY, kDotsX, 4, 4};
    auto builder =
        std::make_unique<render::PreviewBuilder>(Model(), pm::InkSet{inks}, planes, geometry);
    std::vector<const uint8_t *> pointers(planes.size());
    int y = 0;
    for (auto _ : state) {
        // Tested before the row is added, so a builder gets at most kDotsY rows and its
        // replacement is constructed off the clock.
        if (y == kDotsY) {
            state.PauseTiming();
            builder = std::make_unique<render::PreviewBuilder>(Model(), pm::InkSet{inks}, planes,
                                                               geometry);
            y = 0;
            state.ResumeTiming();
        }
        for (size_t p = 0; p < planes.size(); ++p) pointers[p] = rows[p][y % kDistinctRows].data();
        builder->AddDotRow(pointers);
        ++y;
    }
    // Items are dot columns, not dots times inks, so a six-ink row also counts as 4960.
    state.SetItemsProcessed(state.iterations() * int64_t{kDotsX});
}

void BM_PreviewRow_1Bit4Inks(benchmark::State &state) { RunPreview(state, 4, 1); }
void BM_PreviewRow_2Bit6Inks(benchmark::State &state) { RunPreview(state, 6, 2); }
void BM_PreviewRow_4Bit4Inks(benchmark::State &state) { RunPreview(state, 4, 4); }
BENCHMARK(BM_PreviewRow_1Bit4Inks);
BENCHMARK(BM_PreviewRow_2Bit6Inks);
BENCHMARK(BM_PreviewRow_4Bit4Inks);

// Smooth colour fields with fine texture on top, as a print looks.
render::XyzImage TexturedPage(unsigned seed) {
    constexpr int kWidth = 1240, kHeight = 1754;  // A4 at 150 dpi
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> texture(-0.03, 0.03);
    render::XyzImage image{kWidth, kHeight, {}};
    image.pixels.reserve(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double r = double(x) / kWidth, g = double(y) / kHeight;
            const pm::Xyz base = pm::SrgbToXyzD50(r, g, 0.5);
            // One factor scales X, Y and Z alike, so the texture changes brightness but not
            // chromaticity.
            const double t = 1 + texture(random);
            image.pixels.push_back(pm::Xyz{base.X * t, base.Y * t, base.Z * t});
        }
    return image;
}

void BM_ComparePrint_A4At150Dpi(benchmark::State &state) {
    // Both pages share the gradient; only the seeds differ, so the comparison measures texture
    // differences.
    const render::XyzImage print = TexturedPage(1), intended = TexturedPage(2);
    for (auto _ : state)
        benchmark::DoNotOptimize(render::ComparePrint(print, intended, {}).meanDeltaE);
    state.SetItemsProcessed(state.iterations() * int64_t(print.pixels.size()));
}
BENCHMARK(BM_ComparePrint_A4At150Dpi)->Unit(benchmark::kMillisecond);

}  // namespace
