/*
 * Turns tone curves, noise matrices and dot-history tables into named nodes of a halftone tree,
 * and computes contents for them. The node builders test sizes where the types do not fix them,
 * then append integers and arrays in the order in which they are to be stored; larger nodes nest
 * what the smaller builders return. The generators hand back plain vectors that fit those builders
 * and keep no state between calls. Input that fails a test throws std::invalid_argument before a
 * node or vector is returned.
 */
#include "halftone_tables.h"

#include <cmath>
#include <stdexcept>

#include "dither_tables.h"

namespace dbw {

namespace {

void RequireCurve(const ToneCurve &curve) {
    if (curve.size() != 256) throw std::invalid_argument("a tone curve has 256 values");
}

void RequireMatrix(int32_t width, int32_t height, size_t values) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("matrix sides must be positive");
    // Both sides are positive by now, so the casts keep their values, and the 64-bit product of
    // two 31-bit numbers cannot overflow.
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) != values) {
        throw std::invalid_argument("matrix values do not match width x height");
    }
}

std::vector<int16_t> Values(const Table256 &table) { return {table.begin(), table.end()}; }

HtNode TablePairNode(const char *name, const Table256 &leftToRight, const Table256 &rightToLeft) {
    HtNode node(name);
    node.Int(0).ArrayI16(Values(leftToRight)).ArrayI16(Values(rightToLeft));
    return node;
}

// splitmix64: a fixed generator, so a seed gives the same matrix everywhere.
uint64_t NextRandom(uint64_t &state) {
    // The state moves on through the reference, so successive calls walk one sequence. The step is
    // added before mixing, and unsigned overflow simply wraps modulo 2^64.
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void RequireRange(int16_t low, int16_t high) {
    if (low > high) throw std::invalid_argument("noise range: low above high");
}

}  // namespace

HtNode ToneCurveNode(int32_t plane, const ToneCurve &curve) {
    RequireCurve(curve);
    HtNode node("HTTRC000");
    node.Int(plane).Int(0).Int(0).Int(kToneCurveHighest).ArrayI16(curve);
    return node;
}

HtNode ToneCurveSetNode(const std::vector<ToneCurve> &curves) {
    std::vector<std::pair<int32_t, ToneCurve>> planeCurves;
    for (size_t plane = 0; plane < curves.size(); ++plane) {
        planeCurves.emplace_back(static_cast<int32_t>(plane), curves[plane]);
    }
    return ToneCurveSetNode(planeCurves);
}

HtNode ToneCurveSetNode(const std::vector<std::pair<int32_t, ToneCurve>> &planeCurves) {
    HtNode set("HTTCS000");
    set.Int(static_cast<int32_t>(planeCurves.size()));
    // ToneCurveNode tests each curve's length, so one bad curve throws and no partial set is
    // returned. An empty list gives a count of 0 and no children.
    for (const auto &[plane, curve] : planeCurves) set.Child(ToneCurveNode(plane, curve));
    return set;
}

HtNode NoiseNode16(int32_t width, int32_t height, const std::vector<int16_t> &values) {
    RequireMatrix(width, height, values.size());
    HtNode node("HTNOISE000");
    node.Int(width).Int(height).Int(0).ArrayI16(values);
    return node;
}

HtNode HistoryThresholdNode(const Table256 &leftToRight, const Table256 &rightToLeft) {
    return TablePairNode("HTTHRESHOLD000", leftToRight, rightToLeft);
}

HtNode HistoryNoiseGateNode(const Table256 &leftToRight, const Table256 &rightToLeft) {
    return TablePairNode("HTERRISZERO000", leftToRight, rightToLeft);
}

HtNode HistoryDiffusionNode(const HistoryTables &tables) {
    HtNode node("HTMDTBL000");
    node.Child(NoiseNode16(tables.noiseWidth, tables.noiseHeight, tables.noise))
        .Child(HistoryThresholdNode(tables.thresholdLeftToRight, tables.thresholdRightToLeft))
        .Child(HistoryNoiseGateNode(tables.gateLeftToRight, tables.gateRightToLeft));
    return node;
}

Bytes CompactHistoryTables(const HistoryTables &tables) {
    RequireMatrix(tables.noiseWidth, tables.noiseHeight, tables.noise.size());
    // This test must come before the casts to int16_t below, where a side of 40000 would otherwise
    // change its value silently.
    if (tables.noiseWidth > INT16_MAX || tables.noiseHeight > INT16_MAX) {
        throw std::invalid_argument("compact noise sides must fit 16 bits");
    }
    std::vector<int16_t> thresholds = Values(tables.thresholdLeftToRight);
    const std::vector<int16_t> rtl = Values(tables.thresholdRightToLeft);
    thresholds.insert(thresholds.end(), rtl.begin(), rtl.end());
    std::vector<int16_t> gates = Values(tables.gateLeftToRight);
    const std::vector<int16_t> gatesRtl = Values(tables.gateRightToLeft);
    gates.insert(gates.end(), gatesRtl.begin(), gatesRtl.end());
    return CompactMdTable(static_cast<int16_t>(tables.noiseWidth),
                          static_cast<int16_t>(tables.noiseHeight), tables.noise, thresholds,
                          gates);
}

ToneCurve LinearToneCurve() {
    ToneCurve curve(256);
    for (int i = 0; i < 256; ++i) curve[i] = static_cast<int16_t>(16 * i);
    return curve;
}

ToneCurve GammaToneCurve(double gamma) {
    // Written as a negated test so that NaN, which fails any comparison, is refused too.
    if (!(gamma > 0)) throw std::invalid_argument("gamma must be positive");
    ToneCurve curve(256);
    for (int i = 0; i < 256; ++i) {
        curve[i] =
            static_cast<int16_t>(std::lround(kToneCurveHighest * std::pow(i / 255.0, gamma)));
    }
    return curve;
}

ToneCurve ToneCurveFromPoints(const std::vector<std::pair<int32_t, int32_t>> &points) {
    if (points.size() < 2 || points.front().first != 0 || points.back().first != 255) {
        throw std::invalid_argument("tone-curve points must run from input 0 to input 255");
    }
    for (size_t k = 1; k < points.size(); ++k) {
        if (points[k].first <= points[k - 1].first) {
            throw std::invalid_argument("tone-curve point inputs must increase");
        }
    }
    for (const auto &point : points) {
        if (point.second < INT16_MIN || point.second > INT16_MAX) {
            throw std::invalid_argument("tone-curve point value out of 16-bit range");
        }
    }
    ToneCurve curve(256);
    // k is the right end of the current segment and only moves forward; it cannot pass the last
    // point, whose input is 255. An input equal to a point uses the segment ending there: with (0,
    // 0), (128, 1000), (255, 4080), i = 64 has t = 0.5 and gives 500, i = 128 has t = 1 and gives
    // 1000.
    size_t k = 1;
    for (int32_t i = 0; i < 256; ++i) {
        while (points[k].first < i) ++k;
        const auto [x0, y0] = points[k - 1];
        const auto [x1, y1] = points[k];
        // The strictly increasing inputs tested above keep this divisor above 0.
        const double t = static_cast<double>(i - x0) / (x1 - x0);
        curve[i] = static_cast<int16_t>(std::lround(y0 + t * (y1 - y0)));
    }
    return curve;
}

std::vector<int16_t> WhiteNoiseMatrix(int32_t width, int32_t height, uint32_t seed, int16_t low,
                                      int16_t high) {
    RequireMatrix(width, height, static_cast<size_t>(width) * static_cast<size_t>(height));
    RequireRange(low, high);
    // The subtraction is done in int, so the full 16-bit range gives 65535 + 1 = 65536 without
    // overflow. Equal bounds give 1, so the modulo below never divides by 0.
    const uint64_t span = static_cast<uint64_t>(high - low) + 1;
    uint64_t state = seed;
    std::vector<int16_t> values(static_cast<size_t>(width) * height);
    for (int16_t &v : values)
        v = static_cast<int16_t>(low + static_cast<int64_t>(NextRandom(state) % span));
    return values;
}

std::vector<int16_t> BlueNoiseMatrix(int32_t width, int32_t height, uint32_t seed, int16_t low,
                                     int16_t high) {
    RequireMatrix(width, height, static_cast<size_t>(width) * static_cast<size_t>(height));
    RequireRange(low, high);
    const std::vector<int32_t> ranks = VoidAndClusterRanks(width, height, seed);
    const int64_t last = static_cast<int64_t>(ranks.size()) - 1;
    std::vector<int16_t> values(ranks.size());
    for (size_t i = 0; i < ranks.size(); ++i) {
        // Integer form of rank × (high - low) / last, rounded to nearest; a 1 x 1 tile has last =
        // 0 and is split off to avoid dividing by it. For low 0, high 10 and four ranks, rank 1
        // gives (20 + 3) / 6 = 3 and rank 2 gives (40 + 3) / 6 = 7.
        const int64_t scaled =
            last == 0 ? 0 : (int64_t{ranks[i]} * (high - low) * 2 + last) / (2 * last);
        values[i] = static_cast<int16_t>(low + scaled);
    }
    return values;
}

}  // namespace dbw
