// Published halftones to measure the tables against, written from their
// papers: serpentine Floyd–Steinberg, the 8 × 8 Bayer matrix, and the
// variable-coefficient error diffusions of Ostromoukhov (2001) and of Zhou
// and Fang (2003), whose per-level tables are read from a JSON file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "field.h"

namespace quality {

struct DiffusionTables {
    // Per grey level: weights right, down-left, down and their sum.
    std::array<std::array<int, 4>, 256> ostromoukhov{};
    // Per grey level 0 .. 127, mirrored above: weights right, down-left, down.
    std::array<std::array<int, 3>, 128> zhouFang{};
    std::array<int, 128> zhouFangStrength{};  // threshold modulation, percent
};

// Reads {"ostromoukhov2001": [[r, dl, d, sum] × 256], "zhou_fang2003":
// {"coefficients": [[r, dl, d] × 128], "strength_percent": [128 values]}}.
// Throws std::runtime_error naming the file and what is wrong.
DiffusionTables LoadDiffusionTables(const std::string &path);

enum class Reference { kFloydSteinberg, kBayer, kOstromoukhov, kZhouFang };

const std::vector<Reference> &AllReferences();
const char *ReferenceName(Reference reference);  // "floyd-steinberg", "bayer-8x8", ...

// `input` in grey terms (0 black, 1 white) to dots of 0 (black) or 1
// (white). The diffusions run serpentine, left to right on row 0; `seed`
// drives Zhou–Fang's threshold noise.
Field HalftoneReference(Reference reference, const Field &input, const DiffusionTables &tables,
                        uint32_t seed);

// The seed the program and its tests give Zhou–Fang.
constexpr uint32_t kReferenceSeed = 1;

// Figures published for the diffusions on 576 × 576 patches measured on
// their central 512 × 512: RMS at σ = 2 and anisotropy over 64 tiles, by
// grey level. They depend on the start direction and the noise, so an
// implementation lands near them rather than on them.
struct PublishedFigures {
    Reference reference;
    int grey;
    double rms, anisotropyDb;
};
const std::vector<PublishedFigures> &PublishedComparison();

}  // namespace quality
