// Generators of ordered-dither threshold matrices, in sixteenths of a level
// (0..4080) as "HTDTM000" holds them:
//
//   {"generator": "bayerMatrix", "size": 8}
//   {"generator": "voidAndClusterMatrix", "width": 8, "height": 8, "seed": 3, "sigma": 1.5}
//
// Each cell's threshold is the middle of its rank's share of the range, so
// input 0 prints no cell and input 255 every cell.
#include <stdexcept>

#include "array_generator.h"
#include "dither_tables.h"
#include "json_fields.h"
#include "section.h"

namespace inkdb {

namespace {

// The search cost grows with the square of the cell count.
constexpr int64_t kMaxVoidAndClusterCells = 128 * 128;

std::vector<int64_t> Thresholds(const std::vector<int32_t> &ranks, const std::string &where) {
    return Guarded(where, [&] { return dbw::ThresholdsFromRanks(ranks); });
}

std::vector<int64_t> BayerMatrix(const json &recipe, const std::string &where) {
    RequireObject(recipe, where, {"generator", "size"});
    const int64_t size = RequiredIntField(recipe, "size", 1, 256, where);
    if ((size & (size - 1)) != 0)
        throw DescriptionError(where + ".size: a Bayer matrix side is a power of two");
    return Thresholds(dbw::BayerRanks(static_cast<int32_t>(size)), where);
}

std::vector<int64_t> VoidAndClusterMatrix(const json &recipe, const std::string &where) {
    RequireObject(recipe, where, {"generator", "width", "height", "seed", "sigma"});
    const int64_t width = RequiredIntField(recipe, "width", 1, 256, where);
    const int64_t height = RequiredIntField(recipe, "height", 1, 256, where);
    if (width * height > kMaxVoidAndClusterCells)
        throw DescriptionError(where + ": void-and-cluster matrices are at most " +
                               std::to_string(kMaxVoidAndClusterCells) + " cells");
    const auto seed = static_cast<uint32_t>(IntField(recipe, "seed", 0, UINT32_MAX, 1, where));
    double sigma = 1.5;
    if (recipe.contains("sigma")) {
        if (!recipe.at("sigma").is_number() || !(recipe.at("sigma").get<double>() > 0))
            throw DescriptionError(where + ".sigma: expected a positive number");
        sigma = recipe.at("sigma").get<double>();
    }
    return Thresholds(dbw::VoidAndClusterRanks(static_cast<int32_t>(width),
                                               static_cast<int32_t>(height), seed, sigma),
                      where);
}

}  // namespace

ArrayGenerator BayerMatrixGenerator() { return {"bayerMatrix", BayerMatrix}; }
ArrayGenerator VoidAndClusterMatrixGenerator() {
    return {"voidAndClusterMatrix", VoidAndClusterMatrix};
}

}  // namespace inkdb
