// Generators of ordered-dither threshold matrices, in sixteenths of a level
// (0..4080) as "HTDTM000" holds them:
//
//   {"generator": "bayerMatrix", "size": 8}
//   {"generator": "voidAndClusterMatrix", "width": 8, "height": 8, "seed": 3, "sigma": 1.5}
//   {"generator": "isotropicDitherMatrix", "width": 8, "height": 8, "seed": 3, "sweeps": 100}
//   {"generator": "clusteredDotMatrix", "size": 8, "clusters": 2, "shift": [0, 0]}
//
// Each cell's threshold is the middle of its rank's share of the range, so
// input 0 prints no cell and input 255 every cell.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <tuple>

#include "array_generator.h"
#include "dither_tables.h"
#include "isotropic_dither.h"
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

std::vector<int64_t> IsotropicDitherMatrix(const json &recipe, const std::string &where) {
    RequireObject(recipe, where, {"generator", "width", "height", "seed", "sweeps"});
    DitherOrderRecipe order;
    order.width = static_cast<int32_t>(IntField(recipe, "width", 1, 64, 8, where));
    order.height = static_cast<int32_t>(IntField(recipe, "height", 1, 64, 8, where));
    order.seed = static_cast<uint32_t>(IntField(recipe, "seed", 0, UINT32_MAX, 1, where));
    order.sweeps = static_cast<int32_t>(IntField(recipe, "sweeps", 0, 10000, 100, where));
    return Thresholds(FromWriter(where, [&] { return IsotropicDitherRanks(order); }), where);
}

// Squared distance on the torus of side `size` between cell (x, y) and a
// centre at (cx, cy).
double TorusDistance(int x, int y, double cx, double cy, int size) {
    double dx = std::fabs(x - cx), dy = std::fabs(y - cy);
    dx = std::min(dx, size - dx);
    dy = std::min(dy, size - dy);
    return std::sqrt(dx * dx + dy * dy);
}

// Dots grow from their centres and the paper shrinks towards the hole
// centres: a cell's key is its distance to the nearest dot centre less its
// distance to the nearest hole centre. Equal keys in the two clusters of a
// 45° screen are taken together, so both dots grow in step.
std::vector<int32_t> ClusteredRanks(int size, int clusters, int shiftX, int shiftY) {
    const double q = size / 4.0, h = size / 2.0;
    std::vector<std::pair<double, double>> dots, holes;
    if (clusters == 1) {
        dots = {{h, h}};
        holes = {{0, 0}};
    } else {
        dots = {{q, q}, {q + h, q + h}};
        holes = {{q, q + h}, {q + h, q}};
    }
    const auto nearest = [&](int x, int y, const std::vector<std::pair<double, double>> &centres) {
        double best = 1e9;
        for (const auto &[cx, cy] : centres)
            best = std::min(best, TorusDistance(x, y, cx, cy, size));
        return best;
    };
    const int cells = size * size;
    std::vector<std::tuple<double, int, int, int>> keys;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double key = nearest(x, y, dots) - nearest(x, y, holes);
            const int half = clusters == 2 ? y / (size / 2) : 0;
            const int partner = (y % (size / clusters)) * size + (x + half * size / 2) % size;
            keys.emplace_back(key, partner, half, y * size + x);
        }
    }
    std::sort(keys.begin(), keys.end());
    std::vector<int32_t> ranks(static_cast<size_t>(cells));
    for (int r = 0; r < cells; ++r) {
        const int cell = std::get<3>(keys[size_t(r)]);
        const int x = (cell % size + shiftX) % size, y = (cell / size + shiftY) % size;
        ranks[size_t(y * size + x)] = r;
    }
    return ranks;
}

std::vector<int64_t> ClusteredDotMatrix(const json &recipe, const std::string &where) {
    RequireObject(recipe, where, {"generator", "size", "clusters", "shift"});
    const int64_t size = RequiredIntField(recipe, "size", 4, 64, where);
    if (size % 4 != 0)
        throw DescriptionError(where + ".size: a clustered-dot matrix side is a multiple of 4");
    const int64_t clusters = IntField(recipe, "clusters", 1, 2, 2, where);
    int64_t shift[2] = {0, 0};
    if (recipe.contains("shift")) {
        const json &s = recipe.at("shift");
        if (!s.is_array() || s.size() != 2 || !s[0].is_number_integer() ||
            !s[1].is_number_integer())
            throw DescriptionError(where + ".shift: expected [columns, rows]");
        for (int i = 0; i < 2; ++i) shift[i] = ((s[size_t(i)].get<int64_t>() % size) + size) % size;
    }
    return Thresholds(ClusteredRanks(int(size), int(clusters), int(shift[0]), int(shift[1])),
                      where);
}

}  // namespace

ArrayGenerator IsotropicDitherMatrixGenerator() {
    return {"isotropicDitherMatrix", IsotropicDitherMatrix};
}
ArrayGenerator ClusteredDotMatrixGenerator() { return {"clusteredDotMatrix", ClusteredDotMatrix}; }
ArrayGenerator BayerMatrixGenerator() { return {"bayerMatrix", BayerMatrix}; }
ArrayGenerator VoidAndClusterMatrixGenerator() {
    return {"voidAndClusterMatrix", VoidAndClusterMatrix};
}

}  // namespace inkdb
