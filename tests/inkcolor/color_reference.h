// Shared pieces of the colour library tests: databases with a print mode and
// colour tables, contexts filled by hand, and a plain reference computation
// of the conversion arithmetic to compare the library against.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "color_context.h"
#include "color_grid.h"
#include "color_table_writer.h"
#include "container_writer.h"
#include "mode_table_writer.h"

namespace colortest {

// --- Databases -------------------------------------------------------------

struct ColorDbRecipe {
    int inks = 4;  // planes with a dot depth: the print mode's active ink count
    uint32_t version = 1;
    uint32_t formatFlags = 0;
    int32_t correctionTable = 0;
    int32_t correctionTable2 = 0;
    int32_t correctionTable3 = 0;
    int32_t inkTable = 0;
    int32_t screenOption = 0;                             // part of the record's key
    std::vector<std::pair<uint16_t, dbw::Bytes>> tables;  // colour tables by id
};

inline dbw::DatabaseWriter ColorDatabase(const ColorDbRecipe &recipe) {
    dbw::ModeTableRecipe table;
    table.version = recipe.version;
    table.formatFlags = recipe.formatFlags;
    dbw::ModeRecordRecipe record;
    record.correctionTable = recipe.correctionTable;
    record.correctionTable2 = recipe.correctionTable2;
    record.correctionTable3 = recipe.correctionTable3;
    record.inkTable = recipe.inkTable;
    record.key.screenOption = recipe.screenOption;
    for (int i = 0; i < recipe.inks && i < 8; ++i) {
        record.planes[i].bitsPerDot = 1;
        record.planes[i].levels = 2;
    }
    table.records.push_back(record);
    dbw::DatabaseWriter writer;
    writer.Add(8, 1000, dbw::WriteModeTable(table));
    for (const auto &t : recipe.tables) writer.Add(dbw::kColorTableType, t.first, t.second);
    return writer;
}

// Plain tables of the named formulas on the default grid.
inline dbw::Bytes FormulaTable(const char *name) {
    const dbw::NamedFormula *f = dbw::FindFormula(name);
    dbw::ColorTableRecipe recipe;
    recipe.nodes = dbw::FormulaNodes(f->channels, dbw::DefaultColorPositions(), f->formula);
    return dbw::WriteColorTable(recipe);
}

// A four-ink print mode with a cmyk ink table (id 20) and, when asked, an
// identity correction table (id 10).
inline ColorDbRecipe BasicRecipe(bool correction = false) {
    ColorDbRecipe recipe;
    recipe.inkTable = 20;
    recipe.tables.push_back({20, FormulaTable("cmyk")});
    if (correction) {
        recipe.correctionTable = 10;
        recipe.tables.push_back({10, FormulaTable("identity")});
    }
    return recipe;
}

inline dbw::Bytes RandomBytes(size_t count, std::mt19937 &rng) {
    std::uniform_int_distribution<int> byte(0, 255);
    dbw::Bytes bytes(count);
    for (uint8_t &b : bytes) b = static_cast<uint8_t>(byte(rng));
    return bytes;
}

// n strictly rising positions from 0 to 255.
inline std::vector<uint8_t> RandomPositions(int n, std::mt19937 &rng) {
    std::vector<int> inner(254);
    for (int i = 0; i < 254; ++i) inner[i] = i + 1;
    std::shuffle(inner.begin(), inner.end(), rng);
    std::vector<uint8_t> positions = {0, 255};
    for (int i = 0; i < n - 2; ++i) positions.push_back(static_cast<uint8_t>(inner[i]));
    std::sort(positions.begin(), positions.end());
    return positions;
}

// --- Reference arithmetic --------------------------------------------------

// A grid as a plain node table: planar data, positions along every axis.
struct RefGrid {
    int channels;
    std::vector<uint8_t> positions;
    dbw::Bytes planar;

    int Nodes() const { return static_cast<int>(positions.size()); }
    // Channel k of node (a, b, c); nodes beyond the last read as 0 (they only
    // ever carry weight zero).
    int Node(int a, int b, int c, int k) const {
        const int n = Nodes();
        if (a >= n || b >= n || c >= n) return 0;
        return planar[static_cast<size_t>(k) * n * n * n + (a * n + b) * n + c];
    }
};

struct RefAxis {
    int cell;
    uint32_t fraction;  // 16.16, rounded to nearest
};

inline RefAxis RefAxisOf(const std::vector<uint8_t> &positions, int v) {
    const int n = static_cast<int>(positions.size());
    int j = 0;
    while (j + 1 < n && positions[j + 1] <= v) ++j;
    if (j == n - 1) return {j, 0};
    const double t = double(v - positions[j]) * 65536.0 / double(positions[j + 1] - positions[j]);
    return {j, static_cast<uint32_t>(std::floor(t + 0.5))};
}

// Tetrahedral interpolation written from scratch: walk from the cell's low
// corner along the axes in order of falling fraction (equal fractions: the
// third axis first, then the second, then the first).
inline std::vector<int> RefInterpolate(const RefGrid &grid, int vA, int vB, int vC) {
    const RefAxis axis[3] = {RefAxisOf(grid.positions, vA), RefAxisOf(grid.positions, vB),
                             RefAxisOf(grid.positions, vC)};
    std::array<int, 3> order = {2, 1, 0};
    std::stable_sort(order.begin(), order.end(),
                     [&](int x, int y) { return axis[x].fraction > axis[y].fraction; });
    int64_t weight[4];
    weight[0] = 65536 - int64_t(axis[order[0]].fraction);
    weight[1] = int64_t(axis[order[0]].fraction) - axis[order[1]].fraction;
    weight[2] = int64_t(axis[order[1]].fraction) - axis[order[2]].fraction;
    weight[3] = axis[order[2]].fraction;
    std::vector<int> out(grid.channels);
    for (int k = 0; k < grid.channels; ++k) {
        int step[3] = {0, 0, 0};
        int64_t sum = 0;
        for (int vertex = 0; vertex < 4; ++vertex) {
            if (vertex > 0) step[order[vertex - 1]] = 1;
            sum += weight[vertex] * grid.Node(axis[0].cell + step[0], axis[1].cell + step[1],
                                              axis[2].cell + step[2], k);
        }
        out[k] = static_cast<int>((sum + 32768) >> 16);
    }
    return out;
}

// The curves of a context as plain tables.
struct RefCurves {
    std::array<uint8_t, 256> input{}, cyan{}, magenta{}, yellow{}, grey{};

    static RefCurves Of(const ColorContext *ctx) {
        RefCurves c;
        std::copy_n(ctx->inputCurve, 256, c.input.begin());
        std::copy_n(ctx->componentCurves[0], 256, c.cyan.begin());
        std::copy_n(ctx->componentCurves[1], 256, c.magenta.begin());
        std::copy_n(ctx->componentCurves[2], 256, c.yellow.begin());
        std::copy_n(ctx->greyCurve, 256, c.grey.begin());
        return c;
    }
    // Axis values on the light-is-255 scale.
    std::array<int, 3> Axes(int r, int g, int b) const {
        const int a = input[r], bb = input[g], c = input[b];
        const int m = std::min({a, bb, c});
        const int sums[3] = {cyan[a - m] + grey[m], magenta[bb - m] + grey[m],
                             yellow[c - m] + grey[m]};
        return {255 - std::min(sums[0], 255), 255 - std::min(sums[1], 255),
                255 - std::min(sums[2], 255)};
    }
};

// The result cache as the conversion sees it: a previous-pixel short cut per
// call and 4096 direct-mapped slots that persist between calls.
class RefCache {
  public:
    RefCache(int channels, uint8_t emptyValue) : empty_(channels, emptyValue) {}

    template <typename Compute>
    std::vector<int> Lookup(int r, int g, int b, Compute compute) {
        const uint32_t key = uint32_t(r) << 8 | uint32_t(g) << 16 | uint32_t(b) << 24;
        if (key == previousKey_) return previous_;
        previousKey_ = key;
        const int slot = (g & 15) * 256 + (b & 15) * 16 + (r & 15);
        auto found = slots_.find(slot);
        const bool initial = found == slots_.end();
        if (initial && key == kWhite) {
            previous_ = empty_;
        } else if (!initial && found->second.first == key) {
            previous_ = found->second.second;
        } else {
            previous_ = compute();
            slots_[slot] = {key, previous_};
        }
        return previous_;
    }
    void StartCall(const std::vector<int> &startResult) {
        previousKey_ = kWhite;
        previous_ = startResult;
    }

  private:
    static constexpr uint32_t kWhite = 0xFFFFFF00u;
    std::vector<int> empty_;
    uint32_t previousKey_ = kWhite;
    std::vector<int> previous_;
    std::map<int, std::pair<uint32_t, std::vector<int>>> slots_;
};

// --- Contexts filled by hand -----------------------------------------------

// A zeroed context with random curves and a random grid in slot 0, made
// without a database so the kernels can be driven directly.
class HandContext {
  public:
    HandContext() : ctx_(static_cast<ColorContext *>(ContextAlloc(sizeof(ColorContext)))) {
        ctx_->keyShifts = kKeyShifts;
    }
    ~HandContext() { WC4Close(ctx_); }
    HandContext(const HandContext &) = delete;
    HandContext &operator=(const HandContext &) = delete;

    ColorContext *Get() { return ctx_; }

    void RandomCurves(std::mt19937 &rng) {
        for (uint8_t *curve : {ctx_->inputCurve, ctx_->componentCurves[0], ctx_->componentCurves[1],
                               ctx_->componentCurves[2], ctx_->greyCurve}) {
            const dbw::Bytes bytes = RandomBytes(256, rng);
            std::copy(bytes.begin(), bytes.end(), curve);
        }
    }
    // Input curve 255 − i and identity curves: axis value = input value.
    void PlainCurves() {
        for (int i = 0; i < 256; ++i) {
            ctx_->inputCurve[i] = static_cast<uint8_t>(255 - i);
            for (auto &curve : ctx_->componentCurves) curve[i] = static_cast<uint8_t>(i);
            ctx_->greyCurve[i] = static_cast<uint8_t>(i);
        }
    }
    int16_t Build(int slot, const RefGrid &grid) {
        const bool defaultGrid = grid.positions == dbw::DefaultColorPositions();
        return GridBuild(ctx_, slot, static_cast<uint8_t>(grid.channels),
                         defaultGrid ? 0 : static_cast<uint8_t>(grid.positions.size()),
                         grid.positions.data(), grid.planar.data());
    }

  private:
    ColorContext *ctx_;
};

inline RefGrid RandomGrid(int channels, int nodes, std::mt19937 &rng) {
    RefGrid grid{channels, RandomPositions(nodes, rng), {}};
    grid.planar = RandomBytes(static_cast<size_t>(channels) * nodes * nodes * nodes, rng);
    return grid;
}

}  // namespace colortest
