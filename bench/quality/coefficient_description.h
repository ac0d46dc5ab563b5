// The coefficient tables of a database description (data/default.json):
// read by the print modes that use them, and their per-level entries
// written back in the description's own form, in place, leaving every
// other byte of the file as it was.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "coefficient_search.h"

namespace quality {

// A plane of a print mode that halftones by coefficient table.
struct CoefficientPlaneUse {
    std::string name;            // "model 1 mode 6 plane 0"
    std::vector<int16_t> curve;  // its tone curve, 256 values in sixteenths
    size_t tile = 0;             // index into CoefficientFamily::tiles
};

// The tables of one dot depth: they share their weights and thresholds and
// differ in their noise tile, a tile for each plane of a mode.
struct CoefficientFamily {
    int dotLevels = 2;
    int shift = 7;
    std::vector<int> tableIds;
    std::vector<NoiseTile> tiles;           // of tableIds, in order
    std::array<LevelEntry, 256> entries{};  // as the first table has them
    std::vector<CoefficientPlaneUse> planes;
};

// Every family of the description, by dot depth; model paths already
// resolved (inkdb::ResolvePrinterModelPaths). Throws std::runtime_error
// naming the table that cannot be read.
std::vector<CoefficientFamily> ReadFamilies(const nlohmann::json &description);

// The entries as a "points" list of coefficientWeights, one point a level.
std::string PointsText(const std::array<LevelEntry, 256> &entries);
// The thresholds as the i8 list of HTTHRESHOLD001.
std::string ThresholdsText(const std::array<LevelEntry, 256> &entries);

// `text` with the weights (both "points" lines) and the thresholds line of
// table `id` replaced. Throws std::runtime_error when the table is not laid
// out one list a line as the description keeps it.
std::string ReplaceEntries(const std::string &text, int id,
                           const std::array<LevelEntry, 256> &entries);

}  // namespace quality
