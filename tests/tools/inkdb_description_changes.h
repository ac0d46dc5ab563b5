// A sound description changed at a few places, and the fault lines of the
// check on what it builds: for the tests that take a database apart one
// fault at a time.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"

namespace inkdbtest {

// JSON pointers ("/halftoneTables/3/matrices") and the values put there; a
// null value removes the array element at its place.
using DescriptionChanges = std::vector<std::pair<const char *, nlohmann::json>>;

inline nlohmann::json Changed(const char *description, const DescriptionChanges &changes) {
    nlohmann::json changed = nlohmann::json::parse(description);
    for (const auto &[place, value] : changes) {
        const nlohmann::json::json_pointer pointer(place);
        if (value.is_null()) {
            changed[pointer.parent_pointer()].erase(std::stoul(pointer.back()));
        } else {
            changed[pointer] = value;
        }
    }
    return changed;
}

inline std::vector<std::string> CheckLines(const nlohmann::json &description) {
    return inkdb::CheckDatabase(inkdb::BuildDatabase(description).Build()).Lines();
}

}  // namespace inkdbtest
