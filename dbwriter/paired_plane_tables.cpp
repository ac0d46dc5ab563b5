/*
 * Builds the nodes for error diffusion on a pair of ink planes, and generates a joint code grid
 * and noise for a dark and a light ink. DarkLightPairTables goes from a recipe to two plane tables
 * that hold copies of one grid, and PairedPlaneTableNode turns a table into a node tree. The code
 * values link the two steps: their nominal entries choose the codes in the grid, and the same list
 * is stored in the node. Input that fails a size, order or range test throws
 * std::invalid_argument.
 */
#include "paired_plane_tables.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "dither_tables.h"

namespace dbw {
namespace {

constexpr int32_t kLowestTarget = -128;
constexpr int32_t kHighestTarget = 383;

void RequireIncreasing(const std::vector<int16_t> &values, const char *what) {
    for (size_t i = 1; i < values.size(); ++i) {
        if (values[i] <= values[i - 1])
            throw std::invalid_argument(std::string(what) + " must increase");
    }
}

// Nominal values of the codes, entries 1, 3, 5, ... of the code values.
std::vector<int32_t> Nominals(const std::vector<int16_t> &codeValues) {
    // {-128, 0, 128, 255, 383} yields the nominal values {0, 255}. At least two codes come out, so
    // NearestCode has a list to start from.
    if (codeValues.size() < 5 || codeValues.size() % 2 == 0) {
        throw std::invalid_argument("code values are 2b + 1 entries with b >= 2");
    }
    std::vector<int32_t> nominals;
    for (size_t i = 1; i < codeValues.size(); i += 2) nominals.push_back(codeValues[i]);
    return nominals;
}

// The code whose nominal value is nearest to `target`, ties to the higher.
int32_t NearestCode(const std::vector<int32_t> &nominals, int32_t target) {
    int32_t best = 0;
    for (int32_t c = 1; c < static_cast<int32_t>(nominals.size()); ++c) {
        // The <= lets a later code win a tie: between nominal values 0 and 128, a target of 64
        // takes the code of 128. Later means higher only while the nominal values rise.
        if (std::abs(nominals[c] - target) <= std::abs(nominals[best] - target)) best = c;
    }
    return best;
}

// Levels L × 255 / (n − 1), rounded, for as long as they stay within 383.
std::vector<int16_t> ToneLevels(int32_t perTone) {
    if (perTone < 2) throw std::invalid_argument("a grid needs at least 2 levels per tone");
    std::vector<int16_t> levels;
    for (int32_t i = 0;; ++i) {
        // Adding half the divisor rounds to nearest. With 17 levels per tone, i = 1 gives 526 / 32
        // = 16, i = 16 gives 255 and i = 24 gives 383, the last one kept, so the list has 25
        // entries.
        const int32_t v = (2 * i * 255 + perTone - 1) / (2 * (perTone - 1));
        if (v > kHighestTarget) break;
        if (!levels.empty() && v <= levels.back()) continue;
        levels.push_back(static_cast<int16_t>(v));
    }
    // PairGridNode stores the counts as single bytes. 170 levels per tone give just 255 entries;
    // 171 give 256 and throw.
    if (levels.size() > 255) throw std::invalid_argument("a grid has at most 255 levels per plane");
    return levels;
}

}  // namespace

HtNode CodeValuesNode(const std::vector<int16_t> &codeValues) {
    // Called for its length test alone.
    Nominals(codeValues);
    HtNode node("HTTHANDE0000");
    node.Int(static_cast<int32_t>(codeValues.size() / 2)).Int(0).ArrayI16(codeValues);
    return node;
}

HtNode PairThresholdNode(const std::vector<int8_t> &thresholds) {
    if (thresholds.empty() || thresholds.size() % 256 != 0) {
        throw std::invalid_argument("a pair threshold table holds n × 256 values");
    }
    HtNode node("HTTHRESHOLD002");
    node.Int(static_cast<int32_t>(thresholds.size() / 256)).Int(0).ArrayI8(thresholds);
    return node;
}

HtNode PairGridNode(const PairGrid &grid) {
    const size_t q0 = grid.firstLevels.size();
    const size_t q1 = grid.secondLevels.size();
    if (q0 == 0 || q1 == 0 || q0 > 255 || q1 > 255 || grid.cells.size() != 2 * q0 * q1) {
        throw std::invalid_argument("a pair grid has 1..255 levels a plane and 2 × q0 × q1 codes");
    }
    RequireIncreasing(grid.firstLevels, "grid levels");
    RequireIncreasing(grid.secondLevels, "grid levels");
    std::vector<int16_t> levels = grid.firstLevels;
    levels.insert(levels.end(), grid.secondLevels.begin(), grid.secondLevels.end());
    HtNode node("HTBINGRID000");
    node.Int(2).Int(0).ArrayU8({static_cast<uint8_t>(q0), static_cast<uint8_t>(q1)});
    node.ArrayI16(levels).ArrayU8(grid.cells);
    return node;
}

HtNode DummyGridNode() { return HtNode("HTBINGRIDDUM000"); }

HtNode ScaledToneCurveNode(int32_t planeId, int32_t fullScale,
                           const std::vector<uint16_t> &samples) {
    HtNode node("HTTRC000");
    node.Int(planeId).Int(0).Int(0).Int(fullScale).ArrayU16(samples, true);
    return node;
}

HtNode ScaledCurveSetNode(const std::vector<HtNode> &curves) {
    HtNode node("HTTCS000");
    node.Int(static_cast<int32_t>(curves.size()));
    for (const HtNode &curve : curves) node.Child(curve);
    return node;
}

HtNode PairedPlaneTableNode(const PairedPlaneTable &table) {
    if (table.form != 0 && table.form != 1)
        throw std::invalid_argument("paired-plane form is 0 or 1");
    // The children are built before the form is looked at, so the code values and a real grid are
    // tested in both forms. pairThreshold is tested in form 1 only, and table.grid is not touched
    // when dummyGrid is set.
    HtNode noise = ByteNoiseNode(table.noiseWidth, table.noiseHeight, table.noise);
    HtNode weights = CoefficientWeightsNode(table.weightSets, table.levelToSet);
    HtNode codes = CodeValuesNode(table.codeValues);
    HtNode grid = table.dummyGrid ? DummyGridNode() : PairGridNode(table.grid);
    const std::vector<uint8_t> pair(table.pair.begin(), table.pair.end());
    if (table.form == 0) {
        HtNode node("HTEDSEPTBL000");
        // The order of calls differs by form: here a level threshold child comes before the codes,
        // while form 1 has an extra 0 after the pair and puts its pair thresholds after the codes.
        node.ArrayU8(pair).Child(noise).Child(weights);
        node.Child(LevelThresholdNode({})).Child(codes).Child(grid);
        return node;
    }
    HtNode node("HTEDSEPTBL001");
    node.ArrayU8(pair).Int(0).Child(noise).Child(weights).Child(codes);
    node.Child(PairThresholdNode(table.pairThreshold)).Child(grid);
    return node;
}

std::vector<int16_t> EvenCodeValues(int32_t levels) {
    if (levels < 2 || levels > 16) throw std::invalid_argument("2 to 16 dot levels");
    std::vector<int16_t> values = {static_cast<int16_t>(kLowestTarget)};
    int32_t previous = 0;
    for (int32_t l = 0; l < levels; ++l) {
        const int32_t nominal = (2 * l * 255 + levels - 1) / (2 * (levels - 1));
        // The first level has no predecessor and so adds no half-way point. Three levels have
        // nominal values 0, 128 and 255, with 64 and 192 (191.5 rounded up) between them.
        if (l > 0) values.push_back(static_cast<int16_t>((previous + nominal + 1) / 2));
        values.push_back(static_cast<int16_t>(nominal));
        previous = nominal;
    }
    values.push_back(static_cast<int16_t>(kHighestTarget));
    RequireIncreasing(values, "code values");
    return values;
}

PairGrid DarkLightGrid(const DarkLightGridRecipe &recipe) {
    const std::vector<int32_t> dark = Nominals(recipe.darkCodes);
    const std::vector<int32_t> light = Nominals(recipe.lightCodes);
    PairGrid grid;
    grid.firstLevels = ToneLevels(recipe.levelsPerTone);
    grid.secondLevels = grid.firstLevels;
    const size_t q = grid.firstLevels.size();
    grid.cells.resize(2 * q * q);
    for (size_t i1 = 0; i1 < q; ++i1) {
        for (size_t i0 = 0; i0 < q; ++i0) {
            const int32_t first = grid.firstLevels[i0];
            const int32_t second = grid.secondLevels[i1];
            const int32_t d = recipe.darkFirst ? first : second;
            const int32_t l = recipe.darkFirst ? second : first;
            int32_t cd = NearestCode(dark, d);
            int32_t cl = NearestCode(light, l);
            // A pixel takes both inks beyond the limit only when its joint
            // target asks for that much.
            const int32_t allowed = std::max(recipe.stackLimit, d + l);
            // d is fixed, so the same ink steps down each time, and the loop ends at the latest
            // when its code is 0. With dark values 0, 128, 255, light values 0, 255 and the
            // default limits, d = 96 and l = 191 start at codes 1 and 1; 128 + 255 = 383 exceeds
            // 287, so dark drops to 0. At d = l = 255 the target asks for 510 and both inks stay.
            while (cd > 0 && cl > 0 && dark[cd] + light[cl] > allowed) {
                if (d < recipe.takeover) {
                    --cd;
                } else {
                    --cl;
                }
            }
            // The first plane's index runs fastest, and the two codes go in plane order, whichever
            // ink is dark.
            const size_t at = 2 * (i1 * q + i0);
            grid.cells[at] = static_cast<uint8_t>(recipe.darkFirst ? cd : cl);
            grid.cells[at + 1] = static_cast<uint8_t>(recipe.darkFirst ? cl : cd);
        }
    }
    return grid;
}

std::vector<int8_t> PairNoise(int32_t width, int32_t height, int32_t amplitude, uint32_t seed) {
    if (amplitude < 0 || amplitude > 127) throw std::invalid_argument("noise amplitude 0..127");
    const std::vector<int32_t> ranks = VoidAndClusterRanks(width, height, seed);
    const int64_t n = static_cast<int64_t>(ranks.size());
    std::vector<int8_t> noise;
    noise.reserve(ranks.size());
    for (int32_t rank : ranks) {
        // The middle of the rank's share of [-amplitude, amplitude].
        const int64_t v = ((2 * rank + 1) * 2 * amplitude) / (2 * n) - amplitude;
        // The cast keeps the value, since v stays within the amplitude. With amplitude 24 and 256
        // ranks, rank 0 gives 0 - 24 = -24 and rank 255 gives 47 - 24 = 23.
        noise.push_back(static_cast<int8_t>(v));
    }
    return noise;
}

std::array<PairedPlaneTable, 2> DarkLightPairTables(const DarkLightPairRecipe &recipe) {
    const PairGrid grid = DarkLightGrid(recipe.grid);
    std::array<PairedPlaneTable, 2> tables;
    for (int k = 0; k < 2; ++k) {
        PairedPlaneTable &t = tables[k];
        t.form = recipe.form;
        t.pair = recipe.pair;
        t.noiseWidth = t.noiseHeight = recipe.noiseSide;
        t.noise =
            PairNoise(recipe.noiseSide, recipe.noiseSide, recipe.noiseAmplitude, recipe.seed + k);
        // With darkFirst false, k = 0 compares true with false and takes the light codes, and k =
        // 1 takes the dark ones.
        const bool dark = (k == 0) == recipe.grid.darkFirst;
        t.codeValues = dark ? recipe.grid.darkCodes : recipe.grid.lightCodes;
        t.grid = grid;
    }
    return tables;
}

}  // namespace dbw
