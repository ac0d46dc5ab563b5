// The conversion front ends on an A4 page at 600 dpi (4960 pixels a line):
// bitmap and line conversion for 4, 6 and 7 inks over photographic, flat and
// cache-hostile content, the indexed lookup path, and on-dot black per line.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "color_context.h"
#include "color_table_writer.h"
#include "container_writer.h"
#include "inkcolor.h"
#include "mode_table_writer.h"

namespace {

constexpr int32_t kLineWidth = 4960;
// Line wraps its argument at this count, so the benchmarks can let their line counters grow
// without a bound check.
constexpr int32_t kLineSet = 32;  // lines cycled through, so caches see a page, not one line

dbw::Bytes InkTable(int inks) {
    // Indexed by the number of inks. Only 4, 6 and 7 name a formula, and the lookup result is used
    // without a null check, so InkTable must be called with one of those.
    static const char *const kFormula[8] = {"", "", "", "", "cmyk", "", "cmyk6", "cmyk7"};
    dbw::ColorTableRecipe recipe;
    recipe.form = dbw::ColorTableForm::kPlain;
    recipe.nodes = dbw::FormulaNodes(inks, dbw::DefaultColorPositions(),
                                     dbw::FindFormula(kFormula[inks])->formula);
    return dbw::WriteColorTable(recipe);
}

dbw::Bytes ModeTable(int inks) {
    dbw::ModeTableRecipe table;
    dbw::ModeRecordRecipe record;
    // This number has to match the id under which BenchDatabase adds the colour table: 104, 106 or
    // 107 for 4, 6 and 7 inks.
    record.inkTable = 100 + inks;
    // Only the planes the ink set uses get a bit depth; the others keep the recipe's defaults.
    for (int p = 0; p < inks; ++p) record.planes[p].bitsPerDot = 1;
    table.records.push_back(record);
    return dbw::WriteModeTable(table);
}

// A database in a temporary directory, removed at exit.
class BenchDatabase {
  public:
    // Writes one database that serves all three ink sets, each with a mode table and the colour
    // table it refers to. For 4 inks these are ids 1004 and 104.
    BenchDatabase() {
        // A writable array is needed because mkdtemp replaces the X characters in place with the
        // name it chose.
        char pattern[] = "/tmp/inkcolor-bench-XXXXXX";
        if (mkdtemp(pattern)) directory_ = pattern;
        dbw::DatabaseWriter writer;
        for (int inks : {4, 6, 7}) {
            writer.Add(kBlobTypeModes, static_cast<uint16_t>(1000 + inks), ModeTable(inks));
            writer.Add(kBlobTypeColor, static_cast<uint16_t>(100 + inks), InkTable(inks));
        }
        writer.WriteFile(Path());
    }
    ~BenchDatabase() {
        // The file has to go first, since rmdir removes only an empty directory.
        std::remove(Path().c_str());
        rmdir(directory_.c_str());
    }
    std::string Path() const { return directory_ + "/bench.db"; }

    // Opens a new context for one ink set through WC4Init, as a driver would, and returns null if
    // the status is negative. The caller owns the context and closes it with WC4Close. The file
    // name must agree with the one in Path.
    ColorContext *Open(int inks) const {
        DriverParams params;
        // Clears every field, so that those not set below reach WC4Init as zero and not as stack
        // garbage.
        std::memset(&params, 0, sizeof params);
        params.modelId = static_cast<int16_t>(inks);
        std::strcpy(params.databaseName, "bench.db");
        params.dataDirectory = directory_.c_str();
        ColorContext *ctx = nullptr;
        return WC4Init(&ctx, &params) >= 0 ? ctx : nullptr;
    }

  private:
    std::string directory_;
};

const BenchDatabase &Database() {
    // Built on the first call, which writes the file once for all benchmarks, and destroyed at
    // normal program exit, which deletes it.
    static const BenchDatabase db;
    return db;
}

enum Content { kPhoto, kFlat, kRandom };

// Layout-3 RGB lines. Photographic: smooth gradients with a little noise,
// so neighbours repeat and the cache hits often; random: every pixel new.
std::vector<uint8_t> MakeLines(Content content) {
    std::vector<uint8_t> lines(static_cast<size_t>(kLineSet) * kLineWidth * 3);
    std::mt19937 rng(1);
    for (int32_t y = 0; y < kLineSet; ++y) {
        for (int32_t x = 0; x < kLineWidth; ++x) {
            uint8_t *p = &lines[(static_cast<size_t>(y) * kLineWidth + x) * 3];
            if (content == kFlat) {
                p[0] = 200, p[1] = 120, p[2] = 40;
            } else if (content == kRandom) {
                // One draw supplies all three components from its low 24 bits.
                const uint32_t v = rng();
                p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8);
                p[2] = static_cast<uint8_t>(v >> 16);
            } else {
                // Red steps about every 19 pixels, green every 64 and blue about every 25. Between
                // steps neighbours differ only by this 0 to 2 on red, so a few colours keep
                // recurring.
                const uint32_t noise = rng() % 3;
                p[0] = static_cast<uint8_t>(x * 255 / kLineWidth + noise);
                p[1] = static_cast<uint8_t>(y * 8 + (x >> 6) % 16);
                p[2] = static_cast<uint8_t>(255 - x * 200 / kLineWidth);
            }
        }
    }
    return lines;
}

// Pairs an open context with its test lines and closes the context at the end of the benchmark.
// The context can be null when opening failed, so the benchmarks check it before they convert
// anything.
struct Fixture {
    ColorContext *ctx;
    std::vector<uint8_t> lines;
    explicit Fixture(int inks, Content content)
        : ctx(Database().Open(inks)), lines(MakeLines(content)) {}
    ~Fixture() { WC4Close(ctx); }
    const uint8_t *Line(int64_t i) const {
        return &lines[static_cast<size_t>(i % kLineSet) * kLineWidth * 3];
    }
};

// The interleaved output layout that goes with the ink count. Every count other than 4 and 6 falls
// through to the 7-ink code.
int32_t InterleavedLayout(int inks) { return inks == 4 ? 13 : inks == 6 ? 16 : 19; }

void BM_BitmapConversion(benchmark::State &state) {
    const int inks = static_cast<int>(state.range(0));
    const Fixture f(inks, static_cast<Content>(state.range(1)));
    if (!f.ctx) return state.SkipWithError("no context");
    // One byte per ink and pixel, so 4 inks need 19,840 bytes; the same line buffer is overwritten
    // on every iteration.
    std::vector<uint8_t> out(static_cast<size_t>(kLineWidth) * inks);
    int64_t line = 0;
    for (auto _ : state) {
        WC4BitmapColorConversion(3, InterleavedLayout(inks), f.Line(line++), out.data(), kLineWidth,
                                 0, 0, 0, f.ctx);
        benchmark::DoNotOptimize(out.data());
    }
    // Counting pixels as items makes the reported items per second a pixel rate.
    state.SetItemsProcessed(state.iterations() * kLineWidth);
}

void BM_LineConversion(benchmark::State &state) {
    const int inks = static_cast<int>(state.range(0));
    const Fixture f(inks, static_cast<Content>(state.range(1)));
    if (!f.ctx) return state.SkipWithError("no context");
    // All seven planes exist whatever the ink count, so every pointer put into buffers below is
    // valid for the 4-ink and 6-ink contexts too.
    std::vector<std::vector<uint8_t>> planes(7, std::vector<uint8_t>(kLineWidth));
    LineBuffers buffers{};
    buffers.inputFormat = 3;
    for (int k = 0; k < 7; ++k) buffers.planes[k] = planes[k].data();
    int64_t line = 0;
    for (auto _ : state) {
        // Only the source changes from line to line; the plane pointers are set once, outside the
        // timed loop.
        buffers.source = f.Line(line++);
        WC4LineColorConversion(&buffers, kLineWidth, 0, 0, 0, f.ctx);
        benchmark::DoNotOptimize(planes[0].data());
    }
    state.SetItemsProcessed(state.iterations() * kLineWidth);
}

void BM_IndexedLookup(benchmark::State &state) {
    const Fixture f(4, kRandom);
    if (!f.ctx) return state.SkipWithError("no context");
    // The first 1024 random bytes serve as a palette of 256 entries of four bytes each.
    std::vector<uint8_t> palette(f.lines.begin(), f.lines.begin() + 256 * 4);
    // Must come before the loop: the conversions below depend on the palette, and its preparation
    // stays out of the timing.
    WC4InitColorConversion(f.ctx, 2, palette.data());
    std::vector<uint8_t> out(static_cast<size_t>(kLineWidth) * 4);
    int64_t line = 0;
    for (auto _ : state) {
        // The random RGB lines are reused here as index data, so lookups are scattered over the
        // palette and do not repeat one entry.
        WC4BitmapColorConversion(7, 13, f.Line(line++), out.data(), kLineWidth, 0, 0, 0, f.ctx);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kLineWidth);
}

void BM_OnDotBlack(benchmark::State &state) {
    ColorContext *ctx = Database().Open(4);
    if (!ctx) return state.SkipWithError("no context");
    // One bit per pixel, rounded up to whole bytes: 4960 pixels take 620 bytes.
    constexpr size_t kBytes = (kLineWidth + 7) / 8;
    std::mt19937 rng(3);
    std::vector<std::vector<uint8_t>> planes(4, std::vector<uint8_t>(kBytes));
    // The planes are filled once and not restored between iterations, so later calls see whatever
    // earlier ones left in them.
    for (auto &plane : planes) {
        for (auto &b : plane) b = static_cast<uint8_t>(rng());
    }
    // An odd start and end keep both partial end bytes in the measurement.
    for (auto _ : state) {
        WC4OnDotBlack(planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data(),
                      kLineWidth, 3, 5, 0, ctx);
        benchmark::DoNotOptimize(planes[3].data());
    }
    state.SetItemsProcessed(state.iterations() * kLineWidth);
    // No Fixture is used here, as no RGB lines are needed, so the context is closed by hand.
    WC4Close(ctx);
}

// Registers the nine combinations of ink set and content. The order in Args must stay as it is,
// because the benchmarks read range(0) as inks and range(1) as content.
void InkSetsAndContent(benchmark::internal::Benchmark *b) {
    b->ArgNames({"inks", "content"});
    for (int inks : {4, 6, 7}) {
        for (int content : {kPhoto, kFlat, kRandom}) b->Args({inks, content});
    }
}

BENCHMARK(BM_BitmapConversion)->Apply(InkSetsAndContent);
BENCHMARK(BM_LineConversion)->Apply(InkSetsAndContent);
BENCHMARK(BM_IndexedLookup);
BENCHMARK(BM_OnDotBlack);

}  // namespace
