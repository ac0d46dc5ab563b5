// A small database with one print mode per ink set (1, 4, 6 and 7 inks),
// 5-node ink grids of scattered values and a correction grid, and colour
// contexts opened on it. The white corner of every ink grid is zero, so a
// white pixel gives no ink whether or not it is interpolated.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "color_context.h"
#include "color_table_writer.h"
#include "container_writer.h"
#include "inkcolor.h"
#include "mode_table_writer.h"
#include "temp_database.h"

namespace fixture {

enum class Inks { kOne, kFour, kSix, kSeven, kCurveOnly };

constexpr uint16_t kInkTableBase = 100;  // + channel count
constexpr uint16_t kCorrectionTableId = 30;

inline int16_t ModelOf(Inks inks) {
    switch (inks) {
        case Inks::kOne:
            return 1;
        case Inks::kSix:
            return 6;
        case Inks::kSeven:
            return 7;
        default:
            return 4;
    }
}

inline int InkCount(Inks inks) { return ModelOf(inks); }

inline uint8_t Scatter(uint32_t a, uint32_t b, uint32_t c, uint32_t k) {
    uint32_t h = a * 73856093u ^ b * 19349663u ^ c * 83492791u ^ (k + 1) * 2654435761u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return static_cast<uint8_t>(h >> 24);
}

inline dbw::Bytes ScatteredTable(int channels, bool whiteIsEmpty) {
    dbw::ColorTableRecipe recipe;
    recipe.form = dbw::ColorTableForm::kFormat1;
    recipe.positions = {{0, 60, 128, 200, 255}};
    recipe.nodes = dbw::FormulaNodes(
        channels, recipe.positions[0], [=](uint8_t r, uint8_t g, uint8_t b, uint8_t *out) {
            const bool white = r == 255 && g == 255 && b == 255;
            for (int k = 0; k < channels; ++k) {
                out[k] = white && whiteIsEmpty ? 0 : Scatter(r, g, b, k);
            }
        });
    return dbw::WriteColorTable(recipe);
}

inline dbw::Bytes ModeTable(int inks) {
    dbw::ModeTableRecipe table;
    dbw::ModeRecordRecipe record;
    record.correctionTable = kCorrectionTableId;
    record.correctionTable2 = kCorrectionTableId;
    record.correctionTable3 = kCorrectionTableId;
    record.inkTable = kInkTableBase + inks;
    for (int p = 0; p < inks; ++p) record.planes[p].bitsPerDot = 1;
    table.records.push_back(record);
    return dbw::WriteModeTable(table);
}

inline dbw::DatabaseWriter ConversionDatabase(bool whiteIsEmpty = true) {
    dbw::DatabaseWriter writer;
    for (int inks : {1, 4, 6, 7}) writer.Add(kBlobTypeModes, 1000 + inks, ModeTable(inks));
    for (int inks : {4, 6, 7}) {
        writer.Add(kBlobTypeColor, kInkTableBase + inks, ScatteredTable(inks, whiteIsEmpty));
    }
    writer.Add(kBlobTypeColor, kCorrectionTableId, ScatteredTable(3, false));
    return writer;
}

inline const testdb::TempDatabase &SharedDatabase() {
    static const testdb::TempDatabase db(ConversionDatabase());
    return db;
}

// An initialised context, closed when it goes out of scope.
class Context {
  public:
    explicit Context(Inks inks, int16_t colorAdjust = 0,
                     const testdb::TempDatabase &db = SharedDatabase()) {
        DriverParams params = db.Params(ModelOf(inks));
        params.colorAdjust = colorAdjust;
        params.rgbOutputMode = inks == Inks::kCurveOnly ? 1 : 0;
        status_ = WC4Init(&ctx_, &params);
    }
    ~Context() { WC4Close(ctx_); }
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;

    ColorContext *get() const { return ctx_; }
    int16_t status() const { return status_; }

  private:
    ColorContext *ctx_ = nullptr;
    int16_t status_ = 0;
};

inline std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(n);
    for (auto &b : bytes) b = static_cast<uint8_t>(rng());
    return bytes;
}

// A 256-entry palette of blue, green, red, unused.
inline std::vector<uint8_t> RandomPalette(uint32_t seed) { return RandomBytes(256 * 4, seed); }

// The ink channels of one RGB colour: a one-pixel conversion in layout
// order 13, 16 or 19 (channel k at byte k).
inline std::vector<uint8_t> InksOfColor(ColorContext *ctx, int inks, uint8_t r, uint8_t g,
                                        uint8_t b) {
    const uint8_t rgb[3] = {r, g, b};
    std::vector<uint8_t> out(static_cast<size_t>(inks));
    const int32_t layout = inks == 4 ? 13 : inks == 6 ? 16 : 19;
    EXPECT_EQ(WC4BitmapColorConversion(3, layout, rgb, out.data(), 1, 0, 0, 0, ctx), 0);
    return out;
}

// Channel k's byte offset in the ink layouts.
inline std::vector<int> InkOffsets(int32_t layout) {
    switch (layout) {
        case 13:
            return {0, 1, 2, 3};
        case 15:
            return {3, 2, 1, 0};
        case 16:
            return {0, 1, 2, 3, 4, 5};
        case 18:
            return {3, 2, 1, 0, 5, 4};
        case 19:
            return {0, 1, 2, 3, 4, 5, 6};
        case 21:
            return {3, 2, 1, 0, 6, 5, 4};
        default:
            return {};
    }
}

}  // namespace fixture
