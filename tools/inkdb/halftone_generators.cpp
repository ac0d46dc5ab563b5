// Generators of halftone table values: tone curves (identity, gamma, points)
// and matrices (constant, ramp, white noise, blue noise).
#include <stdexcept>

#include "array_generator.h"
#include "halftone_tables.h"
#include "json_fields.h"
#include "section.h"

namespace inkdb {

namespace {

// Presence is tested before at(), so a missing key gives the same DescriptionError as a value of
// the wrong type. Whole numbers pass too, so a gamma of 2 need not be written 2.0.
double NumberField(const json &recipe, const char *key, const std::string &where) {
    if (!recipe.contains(key) || !recipe.at(key).is_number()) {
        throw DescriptionError(where + "." + key + ": expected a number");
    }
    return recipe.at(key).get<double>();
}

struct MatrixShape {
    int32_t width, height;
    int16_t low, high;
};

// Reads the four fields that both noise generators share. `allowed` comes from the caller because
// it also names "seed", which the caller reads itself. The bounds given for each field match or
// lie within its type, so the narrowing casts lose nothing.
MatrixShape ShapeOf(const json &recipe, const std::string &where,
                    std::initializer_list<const char *> allowed) {
    RequireObject(recipe, where, allowed);
    MatrixShape shape;
    shape.width = static_cast<int32_t>(RequiredIntField(recipe, "width", 1, 4096, where));
    shape.height = static_cast<int32_t>(RequiredIntField(recipe, "height", 1, 4096, where));
    shape.low = static_cast<int16_t>(RequiredIntField(recipe, "low", INT16_MIN, INT16_MAX, where));
    shape.high =
        static_cast<int16_t>(RequiredIntField(recipe, "high", INT16_MIN, INT16_MAX, where));
    return shape;
}

std::vector<int64_t> LinearCurve(const json &recipe, const std::string &where) {
    RequireObject(recipe, where, {"generator"});
    // Widen gives the curve the 64-bit element type that the generators here return.
    return Widen(dbw::LinearToneCurve());
}

std::vector<int64_t> GammaCurve(const json &recipe, const std::string &where) {
    RequireObject(recipe, where, {"generator", "gamma"});
    const double gamma = NumberField(recipe, "gamma", where);
    // The number is passed on as read; its range is not tested here.
    return Guarded(where, [&] { return dbw::GammaToneCurve(gamma); });
}

// {"points": [[input, value], ...]}: input levels 0..255, values in
// sixteenths of a level.
std::vector<int64_t> CurvePoints(const json &recipe, const std::string &where) {
    RequireObject(recipe, where, {"generator", "points"});
    const json &points = ArrayField(recipe, "points", where);
    std::vector<std::pair<int32_t, int32_t>> pairs;
    // Points are passed on in the order written, and the first malformed one stops the loop with
    // its index in the message.
    for (size_t i = 0; i < points.size(); ++i) {
        const json &p = points[i];
        // The size is tested before p[0] and p[1] are touched, since indexing a constant JSON
        // array past its end is undefined. A value written 128.0 counts as a float and is refused.
        if (!p.is_array() || p.size() != 2 || !p[0].is_number_integer() ||
            !p[1].is_number_integer()) {
            throw DescriptionError(Indexed(where, "points", i) + ": expected [input, value]");
        }
        pairs.emplace_back(p[0].get<int32_t>(), p[1].get<int32_t>());
    }
    return Guarded(where, [&] { return dbw::ToneCurveFromPoints(pairs); });
}

std::vector<int64_t> Constant(const json &recipe, const std::string &where) {
    RequireObject(recipe, where, {"generator", "count", "value"});
    const int64_t count = RequiredIntField(recipe, "count", 0, 1 << 24, where);
    // The bounds span both signed and unsigned 32-bit values, from INT32_MIN to UINT32_MAX.
    const int64_t value = RequiredIntField(recipe, "value", INT32_MIN, UINT32_MAX, where);
    // Parentheses matter here: braces would build a vector of the two numbers instead of `count`
    // copies. A count of 0 gives an empty array.
    return std::vector<int64_t>(static_cast<size_t>(count), value);
}

std::vector<int64_t> Ramp(const json &recipe, const std::string &where) {
    RequireObject(recipe, where, {"generator", "count", "start", "step"});
    const int64_t count = RequiredIntField(recipe, "count", 0, 1 << 24, where);
    const int64_t start = RequiredIntField(recipe, "start", INT32_MIN, INT32_MAX, where);
    const int64_t step = IntField(recipe, "step", -65536, 65536, 1, where);
    std::vector<int64_t> values;
    // Start 10, step -2 and count 4 give 10, 8, 6, 4. The index is 64-bit, so even 1 << 24 steps
    // of 65536, about 2^40, cannot overflow the sum.
    for (int64_t i = 0; i < count; ++i) values.push_back(start + i * step);
    return values;
}

std::vector<int64_t> WhiteNoise(const json &recipe, const std::string &where) {
    const MatrixShape s =
        ShapeOf(recipe, where, {"generator", "width", "height", "low", "high", "seed"});
    // A recipe without a seed gets seed 1, the same as one that writes it out.
    const auto seed = static_cast<uint32_t>(IntField(recipe, "seed", 0, UINT32_MAX, 1, where));
    return Guarded(where,
                   [&] { return dbw::WhiteNoiseMatrix(s.width, s.height, seed, s.low, s.high); });
}

std::vector<int64_t> BlueNoise(const json &recipe, const std::string &where) {
    const MatrixShape s =
        ShapeOf(recipe, where, {"generator", "width", "height", "low", "high", "seed"});
    // Stricter than ShapeOf, which lets each side reach 4096. The limit is on cells, not sides:
    // 512 x 128 is exactly 65536 and passes, while 512 x 129 is refused before any generation
    // starts.
    if (int64_t{s.width} * s.height > 256 * 256) {
        throw DescriptionError(where + ": blue noise tiles are at most 65536 cells");
    }
    const auto seed = static_cast<uint32_t>(IntField(recipe, "seed", 0, UINT32_MAX, 1, where));
    return Guarded(where,
                   [&] { return dbw::BlueNoiseMatrix(s.width, s.height, seed, s.low, s.high); });
}

}  // namespace

// The functions above have internal linkage, so other sources reach them only through these pairs
// of recipe name and function. A new generator needs such a pair as well as its function.
ArrayGenerator LinearCurveGenerator() { return {"linearCurve", LinearCurve}; }
ArrayGenerator GammaCurveGenerator() { return {"gammaCurve", GammaCurve}; }
ArrayGenerator CurvePointsGenerator() { return {"curvePoints", CurvePoints}; }
ArrayGenerator ConstantGenerator() { return {"constant", Constant}; }
ArrayGenerator RampGenerator() { return {"ramp", Ramp}; }
ArrayGenerator WhiteNoiseGenerator() { return {"whiteNoise", WhiteNoise}; }
ArrayGenerator BlueNoiseGenerator() { return {"blueNoise", BlueNoise}; }

}  // namespace inkdb
