// Generators of coefficient-table weights ("HTEDCOF000"): the weight sets
// and the set of each input level, made from a few breakpoints or from
// published per-level rows, scaled to sum 2^shift. Both generators take the
// same parameters, so a description names them side by side:
//   {"generator": "coefficientWeights", "shift": 4,
//    "points": [[0, [7, 5, 3, 1]], [128, [8, 4, 4, 0]], [255, [7, 5, 3, 1]]]}
//   {"generator": "coefficientLevelSets", "shift": 8, "rows": [[13, 0, 5, 18], ...]}
// A point gives real weights of the next pixel, below, below-back and two
// below-back; a row gives (right, below-left, below, divisor) per level.
#include <stdexcept>

#include "array_generator.h"
#include "coefficient_tables.h"
#include "json_fields.h"
#include "section.h"

namespace inkdb {

namespace {

std::vector<dbw::WeightPoint> PointsOf(const json &points, const std::string &where) {
    std::vector<dbw::WeightPoint> result;
    for (size_t i = 0; i < points.size(); ++i) {
        const json &p = points[i];
        const std::string at = Indexed(where, "points", i);
        if (!p.is_array() || p.size() != 2 || !p[0].is_number_integer() || !p[1].is_array() ||
            p[1].size() != 4) {
            throw DescriptionError(at + ": expected [level, [four weights]]");
        }
        dbw::WeightPoint point{p[0].get<int32_t>(), {}};
        for (size_t k = 0; k < 4; ++k) {
            if (!p[1][k].is_number()) throw DescriptionError(at + ": weights are numbers");
            point.weights[k] = p[1][k].get<double>();
        }
        result.push_back(point);
    }
    return result;
}

std::vector<std::array<int32_t, 4>> RowsOf(const json &rows, const std::string &where) {
    std::vector<std::array<int32_t, 4>> result;
    for (size_t i = 0; i < rows.size(); ++i) {
        const json &r = rows[i];
        if (!r.is_array() || r.size() != 4) {
            throw DescriptionError(Indexed(where, "rows", i) + ": expected four integers");
        }
        std::array<int32_t, 4> row{};
        for (size_t k = 0; k < 4; ++k) {
            if (!r[k].is_number_integer()) {
                throw DescriptionError(Indexed(where, "rows", i) + ": expected four integers");
            }
            row[k] = r[k].get<int32_t>();
        }
        result.push_back(row);
    }
    return result;
}

dbw::CoefficientTable WeightsOf(const json &params, const std::string &where) {
    RequireObject(params, where, {"generator", "shift", "points", "rows"});
    const auto shift = static_cast<int32_t>(RequiredIntField(params, "shift", 1, 8, where));
    if (params.contains("points") == params.contains("rows")) {
        throw DescriptionError(where + ": give exactly one of points, rows");
    }
    return FromWriter(where, [&] {
        dbw::CoefficientTable table;
        const std::vector<dbw::RealWeights> perLevel =
            params.contains("points")
                ? dbw::InterpolateWeights(PointsOf(ArrayField(params, "points", where), where))
                : dbw::WeightsFromPublishedRows(RowsOf(ArrayField(params, "rows", where), where));
        dbw::SetWeightsPerLevel(perLevel, shift, &table);
        return table;
    });
}

std::vector<int64_t> CoefficientWeights(const json &params, const std::string &where) {
    std::vector<int64_t> values;
    for (const dbw::WeightSet &set : WeightsOf(params, where).weightSets) {
        values.insert(values.end(), set.begin(), set.end());
    }
    return values;
}

std::vector<int64_t> CoefficientLevelSets(const json &params, const std::string &where) {
    const dbw::CoefficientTable table = WeightsOf(params, where);
    return {table.levelToSet.begin(), table.levelToSet.end()};
}

}  // namespace

ArrayGenerator CoefficientWeightsGenerator() { return {"coefficientWeights", CoefficientWeights}; }
ArrayGenerator CoefficientLevelSetsGenerator() {
    return {"coefficientLevelSets", CoefficientLevelSets};
}

}  // namespace inkdb
