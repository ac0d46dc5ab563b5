// Reading fields of a JSON description with clear errors: every message
// names the place ("printModes[0].records[2].planes[1]") and what is wrong.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>

namespace inkdb {

using nlohmann::json;

// Throws DescriptionError when `value` is not an object, or has a key
// outside `allowed`.
void RequireObject(const json &value, const std::string &where,
                   std::initializer_list<const char *> allowed);

// Integer field in [min, max]; `fallback` when the key is absent.
int64_t IntField(const json &object, const char *key, int64_t min, int64_t max, int64_t fallback,
                 const std::string &where);
// Same, but the key must be present.
int64_t RequiredIntField(const json &object, const char *key, int64_t min, int64_t max,
                         const std::string &where);
bool BoolField(const json &object, const char *key, bool fallback, const std::string &where);
// An array field; an empty array when absent.
const json &ArrayField(const json &object, const char *key, const std::string &where);

std::string Indexed(const std::string &where, const char *key, size_t index);

}  // namespace inkdb
