// The search for the weights and threshold of every level of a
// coefficient-table diffusion: level by level, on flat fields through the
// library's own method, each candidate judged on several noise tiles by the
// figures inkquality reports (texture at σ = 2 and anisotropy), so that no
// entry fits one tile.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "coefficient_tables.h"

namespace quality {

// What one level of the table holds.
struct LevelEntry {
    dbw::WeightSet weights{};  // next pixel, below, below-back, two below-back
    int threshold = 0;
};

struct NoiseTile {
    int width = 1, height = 1;
    std::vector<int8_t> values = {0};
};

struct SearchSettings {
    int shift = 7;      // every set sums to 2^shift
    int dotLevels = 2;  // of the plane
    int thresholdMax = 32;
    int randomCandidates = 64;      // per level, on one field
    int climbSteps = 80;            // local moves tried per level
    int finalists = 3;              // judged on every field at the end
    int searchTiles = 2;            // the tiles the climb is judged on, at two tones
    double anisotropyGoal = -13;    // dB; a margin under the -12 dB target
    double anisotropyWeight = 0.3;  // per dB over the goal
    double overCapWeight = 1;       // per unit of texture over the cap
    double textureCap = 1.3;        // lowered to the yardstick's texture where that is lower
    uint32_t seed = 1;
};

// The figures of an entry at a level over the fields (tone and tile) it was
// judged on.
struct LevelFigures {
    double score = 0;
    double texture = 0;  // RMS less mean at σ = 2, mean over the fields
    double worstTexture = 0;
    double anisotropy = 0;  // dB, worst field; -60 where nothing prints
    double tone = 0;        // largest |tone error|, levels
    double paper = 0;       // printed paper fraction, mean over the fields
};

// Entry t serves the tones 16 t .. 16 t + 15 sixteenths. A tone curve can
// send a plane to any of them, and each prints its own pattern, so an entry
// is judged at several: the middle one, and three across the level.
int16_t MiddleTone(int level);
std::vector<int16_t> TonesAcross(int level);

// Figures of `entry` on flat fields of each tone over each tile.
LevelFigures JudgeEntry(const LevelEntry &entry, const std::vector<int16_t> &tones,
                        const std::vector<NoiseTile> &tiles, const SearchSettings &settings,
                        double textureCap);

// Floyd–Steinberg's texture and anisotropy on a flat field of the paper
// fraction `paper`: the yardstick of a one-bit plane at that coverage.
struct Yardstick {
    double texture = 0, anisotropy = 0;
};
Yardstick FloydSteinbergAt(double paper);

// The best entry found for `level`; `starts` are tried first (the entries of
// neighbouring levels, or of an earlier pass). Deterministic for a seed.
struct LevelResult {
    LevelEntry entry;
    LevelFigures figures;  // at TonesAcross(level) on every tile
    bool searched = false;
};
LevelResult SearchLevel(int level, const std::vector<LevelEntry> &starts,
                        const std::vector<NoiseTile> &tiles, const SearchSettings &settings);

}  // namespace quality
