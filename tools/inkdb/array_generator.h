// Named generators of table values for descriptions: instead of listing
// values, an array may say {"generator": "<name>", ...parameters}. Each
// generator lives with the table kind that uses it; array_generators.cpp
// lists them all, one line each.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "section.h"

namespace inkdb {

struct ArrayGenerator {
    const char *name;
    // Values from the parameters (the whole object, "generator" included);
    // throws DescriptionError naming `where`.
    std::vector<int64_t> (*generate)(const nlohmann::json &recipe, const std::string &where);
};

const std::vector<ArrayGenerator> &ArrayGenerators();

// Values of an array description: a list of integers, or a generator object.
std::vector<int64_t> ArrayValues(const nlohmann::json &recipe, const std::string &where);

// Widens integer values of any width to what a generator returns.
template <typename Values>
std::vector<int64_t> Widen(const Values &values) {
    return {values.begin(), values.end()};
}

// Runs a table writer for a generator: its argument faults become
// description errors at `where`.
template <typename Make>
auto FromWriter(const std::string &where, Make make) -> decltype(make()) {
    try {
        return make();
    } catch (const std::invalid_argument &e) {
        throw DescriptionError(where + ": " + e.what());
    }
}

// A writer's values, widened, with its faults reported at `where`.
template <typename Make>
std::vector<int64_t> Guarded(const std::string &where, Make make) {
    return Widen(FromWriter(where, make));
}

}  // namespace inkdb
