/*
 * Produces the reference halftones and loads the coefficient tables that two of them need.
 * HalftoneReference picks the method. Floyd–Steinberg, Ostromoukhov and Zhou–Fang share
 * DiffuseSerpentine and differ in the weights and thresholds they pass to it, while Bayer compares
 * each dot with a fixed matrix and carries no error. Input and output are paper fractions, so an
 * output of 1 is a dot left white.
 */
#include "references.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>

namespace quality {

namespace {

// Shares of the error for the pixel ahead, and below behind, below and below
// ahead (ahead in the row's direction of travel).
struct Weights {
    double ahead = 0, belowBehind = 0, below = 0, belowAhead = 0;
};

// The clamp keeps the result within 0 to 255, so it can index the 256-entry tables even when an
// input strays outside [0, 1].
int GreyLevel(double value) { return int(std::lround(std::clamp(value, 0.0, 1.0) * 255)); }

Weights Normalised(double ahead, double belowBehind, double below, double belowAhead) {
    // Shares that sum to 1 pass the whole error on, so the mean tone holds apart from what drops
    // at the edges. The sum must not be 0. 7, 3, 5 and 1 become 0.4375, 0.1875, 0.3125 and 0.0625.
    const double sum = ahead + belowBehind + below + belowAhead;
    return {ahead / sum, belowBehind / sum, below / sum, belowAhead / sum};
}

// Error diffusion over rows that alternate direction. `weightsOf(level)` and
// `thresholdOf(level)` are asked once per pixel, in scan order, with the
// pixel's input grey level.
template <typename WeightsOf, typename ThresholdOf>
Field DiffuseSerpentine(const Field &input, WeightsOf weightsOf, ThresholdOf thresholdOf) {
    const int width = input.width;
    Field out(width, input.height);
    // Pixel x lives in cell x + 1, which leaves cell 0 and the last cell to catch errors that run
    // past the edges.
    std::vector<double> line(size_t(width) + 2, 0.0), next(size_t(width) + 2, 0.0);
    for (int y = 0; y < input.height; ++y) {
        const bool forward = y % 2 == 0;
        // Ahead is x + step and behind is x − step, so the weights mirror themselves on the rows
        // that run right to left.
        const int step = forward ? 1 : -1;
        for (int i = 0; i < width; ++i) {
            const int x = forward ? i : width - 1 - i;
            // Taken from the input without the carried error, so the table entry depends on the
            // asked tone and not on the neighbours' dots.
            const int level = GreyLevel(input.At(x, y));
            const double value = input.At(x, y) + line[size_t(x) + 1];
            const double dot = value > thresholdOf(level) ? 1.0 : 0.0;
            out.At(x, y) = dot;
            // A value of 0.7 over a threshold of 0.5 prints 1 and leaves −0.3; with
            // Floyd–Steinberg weights the pixel ahead then receives about −0.13.
            const double error = value - dot;
            const Weights w = weightsOf(level);
            // The buffers have one spare cell each side; errors past an edge drop there.
            line[size_t(x + step) + 1] += error * w.ahead;
            next[size_t(x - step) + 1] += error * w.belowBehind;
            next[size_t(x) + 1] += error * w.below;
            next[size_t(x + step) + 1] += error * w.belowAhead;
        }
        // The errors gathered for the row below become the current line, and the old line is wiped
        // for reuse. Without the wipe, errors already spent would be added again.
        line.swap(next);
        std::fill(next.begin(), next.end(), 0.0);
    }
    return out;
}

Field FloydSteinberg(const Field &input) {
    const Weights weights = Normalised(7, 3, 5, 1);
    return DiffuseSerpentine(
        input, [&](int) { return weights; }, [](int) { return 0.5; });
}

Field Ostromoukhov(const Field &input, const DiffusionTables &tables) {
    std::array<Weights, 256> weights;
    for (int level = 0; level < 256; ++level) {
        const auto &row = tables.ostromoukhov[size_t(level)];
        // The tables give three coefficients, for ahead, below behind and below; nothing goes to
        // the pixel below ahead.
        weights[size_t(level)] = Normalised(row[0], row[1], row[2], 0);
    }
    return DiffuseSerpentine(
        input, [&](int level) { return weights[size_t(level)]; }, [](int) { return 0.5; });
}

// The tables cover the dark half, and a light level borrows its mirror image: 200 reads entry 55,
// and both 127 and 128 read entry 127.
int MirroredLevel(int level) { return level < 128 ? level : 255 - level; }

// The threshold is raised by a uniform 0 .. 127 grey levels, scaled by the
// level's modulation strength.
Field ZhouFang(const Field &input, const DiffusionTables &tables, uint32_t seed) {
    std::array<Weights, 128> weights;
    for (int level = 0; level < 128; ++level) {
        const auto &row = tables.zhouFang[size_t(level)];
        weights[size_t(level)] = Normalised(row[0], row[1], row[2], 0);
    }
    // Local to the call and seeded from the argument, so a repeated call prints the same dots and
    // parallel sets share no generator state.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(0, 127);
    return DiffuseSerpentine(
        input, [&](int level) { return weights[size_t(MirroredLevel(level))]; },
        [&](int level) {
            const double strength = tables.zhouFangStrength[size_t(MirroredLevel(level))] / 100.0;
            // At strength 0 the threshold is fixed at 128 / 255, about 0.502. At 50 percent a draw
            // of 100 gives (128 + 50) / 255, about 0.698, and at 100 percent the highest draw of
            // 127 reaches exactly 1.
            return (128 + noise(random) * strength) / 255;
        });
}

// Recursive Bayer index matrix M(2n) = [4M, 4M + 2; 4M + 3, 4M + 1]: the
// finest 2 × 2 position is the most significant digit, so consecutive
// indices fall far apart.
int BayerIndex(int x, int y) {
    // Three base-4 digits make an index from 0 to 63. For x = 1, y = 0 the digits are 2, 0, 0, so
    // the index is 32; for x = 1, y = 1 they are 1, 0, 0, which is 16.
    int index = 0;
    for (int bit = 0; bit <= 2; ++bit) {
        const int qx = (x >> bit) & 1, qy = (y >> bit) & 1;
        const int quadrant = qy == 0 ? (qx == 0 ? 0 : 2) : (qx == 0 ? 3 : 1);
        index = 4 * index + quadrant;
    }
    return index;
}

Field Bayer(const Field &input) {
    // The half step keeps the thresholds between 0.5 / 64 and 63.5 / 64, so 0 prints no white dot
    // and 1 prints nothing but white. An input of 0.5 passes indices 0 to 31, exactly half of the
    // tile.
    Field out(input.width, input.height);
    for (int y = 0; y < input.height; ++y)
        for (int x = 0; x < input.width; ++x)
            out.At(x, y) = input.At(x, y) > (BayerIndex(x % 8, y % 8) + 0.5) / 64 ? 1.0 : 0.0;
    return out;
}

template <size_t N, size_t M>
void ReadRows(const nlohmann::json &rows, std::array<std::array<int, M>, N> &into) {
    // The shape must match exactly, since the halftones index these arrays by level without a
    // further check.
    if (rows.size() != N) throw std::runtime_error("expected " + std::to_string(N) + " rows");
    for (size_t i = 0; i < N; ++i) {
        if (rows.at(i).size() != M)
            throw std::runtime_error("row " + std::to_string(i) + " needs " + std::to_string(M) +
                                     " values");
        for (size_t j = 0; j < M; ++j) into[i][j] = rows.at(i).at(j).get<int>();
    }
}

}  // namespace

DiffusionTables LoadDiffusionTables(const std::string &path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open the diffusion tables " + path);
    DiffusionTables tables;
    // Parse, lookup, type and shape errors are all caught here and rethrown with the path in
    // front, so the message names the file at fault.
    try {
        const nlohmann::json document = nlohmann::json::parse(in);
        ReadRows(document.at("ostromoukhov2001"), tables.ostromoukhov);
        const nlohmann::json &zhouFang = document.at("zhou_fang2003");
        ReadRows(zhouFang.at("coefficients"), tables.zhouFang);
        const nlohmann::json &strength = zhouFang.at("strength_percent");
        if (strength.size() != tables.zhouFangStrength.size())
            throw std::runtime_error("strength_percent needs 128 values");
        for (size_t i = 0; i < tables.zhouFangStrength.size(); ++i)
            tables.zhouFangStrength[i] = strength.at(i).get<int>();
    } catch (const std::exception &e) {
        throw std::runtime_error(path + ": " + e.what());
    }
    return tables;
}

const std::vector<Reference> &AllReferences() {
    // This order is also the order of the planes in the references set.
    static const std::vector<Reference> all = {Reference::kFloydSteinberg, Reference::kBayer,
                                               Reference::kOstromoukhov, Reference::kZhouFang};
    return all;
}

const char *ReferenceName(Reference reference) {
    switch (reference) {
        case Reference::kFloydSteinberg:
            return "floyd-steinberg";
        case Reference::kBayer:
            return "bayer-8x8";
        case Reference::kOstromoukhov:
            return "ostromoukhov";
        case Reference::kZhouFang:
            return "zhou-fang";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

const std::vector<PublishedFigures> &PublishedComparison() {
    // Bayer has no entry, so CheckPublished does not cover it. The second value is a grey level
    // out of 255.
    static const std::vector<PublishedFigures> published = {
        {Reference::kFloydSteinberg, 16, 1.17, -3.0}, {Reference::kFloydSteinberg, 64, 2.57, 2.2},
        {Reference::kFloydSteinberg, 128, 1.23, 2.3}, {Reference::kFloydSteinberg, 192, 2.55, -5.3},
        {Reference::kOstromoukhov, 16, 1.12, -9.3},   {Reference::kOstromoukhov, 64, 1.23, -6.0},
        {Reference::kOstromoukhov, 128, 1.04, -0.7},  {Reference::kOstromoukhov, 192, 1.26, -6.5},
        {Reference::kZhouFang, 16, 1.32, -13.0},      {Reference::kZhouFang, 64, 1.74, -12.5},
        {Reference::kZhouFang, 128, 2.20, -12.7},     {Reference::kZhouFang, 192, 1.66, -13.1},
    };
    return published;
}

Field HalftoneReference(Reference reference, const Field &input, const DiffusionTables &tables,
                        uint32_t seed) {
    // The tables matter to Ostromoukhov and Zhou–Fang alone, and the seed to Zhou–Fang alone, so
    // the other methods may be given empty tables.
    switch (reference) {
        case Reference::kFloydSteinberg:
            return FloydSteinberg(input);
        case Reference::kBayer:
            return Bayer(input);
        case Reference::kOstromoukhov:
            return Ostromoukhov(input, tables);
        case Reference::kZhouFang:
            return ZhouFang(input, tables, seed);
    }
    throw std::invalid_argument("unknown reference halftone");
}

}  // namespace quality
