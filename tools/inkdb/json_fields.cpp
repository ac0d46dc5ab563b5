/*
 * Checks and reads fields of a parsed JSON description, throwing DescriptionError with the path of
 * the faulty value. Callers pass the path so far as `where`, and Field and Indexed extend it.
 * RequireObject belongs before the field readers: on a value that is not an object, contains() is
 * false and optional fields would quietly take their defaults.
 */
#include "json_fields.h"

#include <algorithm>
#include <cstring>

#include "section.h"

namespace inkdb {

namespace {

[[noreturn]] void Fail(const std::string &where, const std::string &what) {
    throw DescriptionError(where + ": " + what);
}

// At the top level `where` is empty and the key stands alone, without a leading dot.
std::string Field(const std::string &where, const char *key) {
    return where.empty() ? std::string(key) : where + "." + key;
}

}  // namespace

void RequireObject(const json &value, const std::string &where,
                   std::initializer_list<const char *> allowed) {
    if (!value.is_object()) Fail(where, "expected an object");
    for (const auto &item : value.items()) {
        const bool known = std::any_of(allowed.begin(), allowed.end(),
                                       [&](const char *k) { return item.key() == k; });
        if (!known) Fail(Field(where, item.key().c_str()), "unknown key");
    }
}

// The fallback is returned without a range check, so it may lie outside min..max to mark an absent
// key. A key set to null is present and fails.
int64_t IntField(const json &object, const char *key, int64_t min, int64_t max, int64_t fallback,
                 const std::string &where) {
    if (!object.contains(key)) return fallback;
    return RequiredIntField(object, key, min, max, where);
}

int64_t RequiredIntField(const json &object, const char *key, int64_t min, int64_t max,
                         const std::string &where) {
    const std::string name = Field(where, key);
    if (!object.contains(key)) Fail(name, "missing");
    const json &v = object.at(key);
    // The test is on the stored type, so 3.0 is refused as well.
    if (!v.is_number_integer()) Fail(name, "expected an integer");
    // Unsigned JSON numbers above INT64_MAX are out of every range here.
    if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
        Fail(name, "out of range");
    }
    const auto n = v.get<int64_t>();
    if (n < min || n > max) {
        Fail(name,
             std::to_string(n) + " is outside " + std::to_string(min) + ".." + std::to_string(max));
    }
    return n;
}

bool BoolField(const json &object, const char *key, bool fallback, const std::string &where) {
    if (!object.contains(key)) return fallback;
    const json &v = object.at(key);
    if (!v.is_boolean()) Fail(Field(where, key), "expected true or false");
    return v.get<bool>();
}

const json &ArrayField(const json &object, const char *key, const std::string &where) {
    // Static because a reference to it is returned; otherwise the result refers into `object` and
    // lives no longer than that.
    static const json empty = json::array();
    if (!object.contains(key)) return empty;
    const json &v = object.at(key);
    if (!v.is_array()) Fail(Field(where, key), "expected an array");
    return v;
}

std::string Indexed(const std::string &where, const char *key, size_t index) {
    return Field(where, key) + "[" + std::to_string(index) + "]";
}

}  // namespace inkdb
