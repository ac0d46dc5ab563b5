// Builders of the plane tables of paired-plane error diffusion, in both
// forms ("HTEDSEPTBL000" and "HTEDSEPTBL001" variant 0), of their children
// ("HTTHANDE0000", "HTTHRESHOLD002", "HTBINGRID000", "HTBINGRIDDUM000"), of
// the general tone-curve set that the method reads, and a generator of the
// joint grid for a dark and a light ink of one colour.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "coefficient_tables.h"
#include "halftone_node_writer.h"

namespace dbw {

// "HTTHANDE0000": b, 0, then 2b + 1 strictly increasing values; entry 2c + 1
// is the nominal value of code c, entries 0 and 2b the lowest and highest
// target let through.
HtNode CodeValuesNode(const std::vector<int16_t> &codeValues);
// "HTTHRESHOLD002": n, 0, then n × 256 signed bytes (the method needs n = 2).
HtNode PairThresholdNode(const std::vector<int8_t> &thresholds);

// The joint code table of a pair: a level list per plane and, for every pair
// of level indices (i0, i1), the two codes at 2 × (i1 × q0 + i0).
struct PairGrid {
    std::vector<int16_t> firstLevels;
    std::vector<int16_t> secondLevels;
    std::vector<uint8_t> cells;
};
HtNode PairGridNode(const PairGrid &grid);  // "HTBINGRID000" with 2 dimensions
HtNode DummyGridNode();                     // "HTBINGRIDDUM000"

// "HTTRC000" in its general form: full scale 255 × 2^n (n fractional bits of
// the samples) and any number of never-decreasing samples over 0..255.
HtNode ScaledToneCurveNode(int32_t planeId, int32_t fullScale,
                           const std::vector<uint16_t> &samples);
// "HTTCS000" holding the given "HTTRC000" nodes.
HtNode ScaledCurveSetNode(const std::vector<HtNode> &curves);

// One plane table of the method. Both planes of a pair name the same pair;
// the grid and the pair threshold table of the second plane's table are
// the ones used.
struct PairedPlaneTable {
    int32_t form = 0;  // 0: "HTEDSEPTBL000"; 1: "HTEDSEPTBL001", variant 0
    std::array<uint8_t, 2> pair = {0, 4};
    int32_t noiseWidth = 1;
    int32_t noiseHeight = 1;
    std::vector<int8_t> noise = {0};
    std::vector<WeightSet> weightSets = std::vector<WeightSet>(1, WeightSet{7, 5, 3, 1});
    std::array<uint8_t, 256> levelToSet{};
    std::vector<int16_t> codeValues = {-128, 0, 128, 255, 383};
    std::vector<int8_t> pairThreshold = std::vector<int8_t>(512, 0);  // form 1 only
    PairGrid grid;
    bool dummyGrid = false;
};
HtNode PairedPlaneTableNode(const PairedPlaneTable &table);

// Code values of `levels` (2..16) evenly spaced dot levels over 0..255 (nominal
// L × 255 / (levels − 1), rounded), the half-way points between them, and
// the target range -128..383.
std::vector<int16_t> EvenCodeValues(int32_t levels);

// Generated joint grid for a dark and a light ink of one colour. Each plane
// gets the nearest of its own codes; when both would print and the pixel
// would take more than `stackLimit` of ink (the sum of the two nominal
// values) without its joint target asking for as much, one of them yields:
// below the dark target `takeover` the dark dot waits (the light ink prints
// first), from it on the light dot does (the dark ink takes over).
struct DarkLightGridRecipe {
    bool darkFirst = true;       // the dark ink is the pair's first plane
    int32_t levelsPerTone = 17;  // grid levels over 0..255; the same step goes on up to 383
    std::vector<int16_t> darkCodes = EvenCodeValues(2);
    std::vector<int16_t> lightCodes = EvenCodeValues(2);
    int32_t takeover = 128;
    int32_t stackLimit = 255;
};
PairGrid DarkLightGrid(const DarkLightGridRecipe &recipe);

// Signed noise of amplitude ±`amplitude` from a blue-noise order of a
// width × height tile; `seed` picks the order.
std::vector<int8_t> PairNoise(int32_t width, int32_t height, int32_t amplitude, uint32_t seed);

// The two plane tables of a dark/light pair: the light and dark codes and
// the grid of `grid`, noise of its own for each plane (seeds `seed` and
// `seed` + 1), 7-5-3-1 weights.
struct DarkLightPairRecipe {
    int32_t form = 1;
    std::array<uint8_t, 2> pair = {0, 4};
    DarkLightGridRecipe grid;
    int32_t noiseSide = 16;
    int32_t noiseAmplitude = 24;
    uint32_t seed = 1;
};
std::array<PairedPlaneTable, 2> DarkLightPairTables(const DarkLightPairRecipe &recipe);

}  // namespace dbw
