// Named generators of table values for descriptions: instead of listing
// values, an array may say {"generator": "<name>", ...parameters}. Each
// generator lives with the table kind that uses it; array_generators.cpp
// lists them all, one line each.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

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

}  // namespace inkdb
