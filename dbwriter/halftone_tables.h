// Builders of the named halftone table nodes that the framework and the
// dot-history method read, and generators of their typical contents.
// Tone-curve values are input levels in sixteenths (0..4080 for 0..255).
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "halftone_node_writer.h"

namespace dbw {

constexpr int32_t kToneCurveHighest = 4080;

using ToneCurve = std::vector<int16_t>;  // 256 values
using Table256 = std::array<int16_t, 256>;

// "HTTRC000": plane id, 0, 0, 4080, the 256 curve values.
HtNode ToneCurveNode(int32_t plane, const ToneCurve &curve);
// "HTTCS000" with curve j for plane j.
HtNode ToneCurveSetNode(const std::vector<ToneCurve> &curves);
// "HTTCS000" with the curves in the order given, each with its plane id.
HtNode ToneCurveSetNode(const std::vector<std::pair<int32_t, ToneCurve>> &planeCurves);

// "HTNOISE000" of signed 16-bit values, row after row.
HtNode NoiseNode16(int32_t width, int32_t height, const std::vector<int16_t> &values);

// Tables of dot-history diffusion. Index: the dot history byte. A gate of 0
// adds noise to the threshold for that history.
struct HistoryTables {
    int32_t noiseWidth = 1;
    int32_t noiseHeight = 1;
    std::vector<int16_t> noise = {0};
    Table256 thresholdLeftToRight{};
    Table256 thresholdRightToLeft{};
    Table256 gateLeftToRight = Filled(1);
    Table256 gateRightToLeft = Filled(1);

    static Table256 Filled(int16_t value) {
        Table256 table;
        table.fill(value);
        return table;
    }
};

// "HTTHRESHOLD000" / "HTERRISZERO000": 0, the left-to-right array, the
// right-to-left array.
HtNode HistoryThresholdNode(const Table256 &leftToRight, const Table256 &rightToLeft);
HtNode HistoryNoiseGateNode(const Table256 &leftToRight, const Table256 &rightToLeft);
// "HTMDTBL000" with "HTNOISE000", "HTTHRESHOLD000" and "HTERRISZERO000".
HtNode HistoryDiffusionNode(const HistoryTables &tables);
// The same tables as a compact MD table blob.
Bytes CompactHistoryTables(const HistoryTables &tables);

// --- Generators ----------------------------------------------------------

// Identity: level i maps to 16 i.
ToneCurve LinearToneCurve();
// 4080 (i / 255)^gamma, rounded; gamma > 0.
ToneCurve GammaToneCurve(double gamma);
// Piecewise linear through (input level, value) points with increasing
// inputs covering 0 and 255; values in sixteenths.
ToneCurve ToneCurveFromPoints(const std::vector<std::pair<int32_t, int32_t>> &points);

// width x height values uniformly spread over [low, high] from `seed`.
std::vector<int16_t> WhiteNoiseMatrix(int32_t width, int32_t height, uint32_t seed, int16_t low,
                                      int16_t high);
// A blue-noise tile (void and cluster ranks) mapped evenly onto [low, high].
std::vector<int16_t> BlueNoiseMatrix(int32_t width, int32_t height, uint32_t seed, int16_t low,
                                     int16_t high);

}  // namespace dbw
