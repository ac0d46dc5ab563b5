/*
 * Collects the coefficient tables that a description's print modes use, one family per dot depth,
 * and writes changed entries back into the description's text. Reading walks the parsed JSON from
 * print mode to record to plane and follows each plane's table ids to weights, thresholds, noise
 * and tone curve. Writing never goes through the parser: it finds three lines of one table by
 * searching the raw text and swaps them, so formatting elsewhere survives. A table or node that
 * cannot be found ends either path with an exception carrying the table's id.
 */
#include "coefficient_description.h"

#include <map>
#include <sstream>
#include <stdexcept>

#include "array_generator.h"
#include "inkscreen.h"

namespace quality {

namespace {

using nlohmann::json;

// Being [[noreturn]], it lets the lookups below end in a call to it without a return value after
// their loops.
[[noreturn]] void Fail(const std::string &what) { throw std::runtime_error(what); }

// The reference points into `description`, which must outlive its use.
const json &TableById(const json &description, int id) {
    for (const json &table : description.at("halftoneTables"))
        if (table.at("id").get<int>() == id) return table;
    Fail("no halftone table " + std::to_string(id));
}

// The items of the child of `node` named `name`.
const json &ChildItems(const json &node, const std::string &name, int id) {
    for (const json &item : node.at("items"))
        if (item.contains("child") && item.at("child").at("name") == name)
            return item.at("child").at("items");
    Fail("halftone table " + std::to_string(id) + " has no " + name);
}

// Width, height and samples are taken by position: items 0, 1 and 3 of the noise node.
NoiseTile TileOf(const json &table, int id) {
    const json &items = ChildItems(table.at("node"), "HTNOISE000", id);
    NoiseTile tile;
    tile.width = items.at(0).at("int").get<int>();
    tile.height = items.at(1).at("int").get<int>();
    tile.values.clear();
    for (int64_t v :
         inkdb::ArrayValues(items.at(3).at("i8"), "noise of table " + std::to_string(id)))
        tile.values.push_back(static_cast<int8_t>(v));
    return tile;
}

// Weights are stored as shared sets of four, and a second list names the set of each level. Both
// are expanded here into one entry per level, so levels that shared a set get their own copies.
void ReadEntries(const json &table, int id, CoefficientFamily &family) {
    const std::string where = "halftone table " + std::to_string(id);
    const json &weights = ChildItems(table.at("node"), "HTEDCOF000", id);
    family.shift = weights.at(3).at("u8").at("shift").get<int>();
    const std::vector<int64_t> sets = inkdb::ArrayValues(weights.at(3).at("u8"), where);
    const std::vector<int64_t> setOf = inkdb::ArrayValues(weights.at(4).at("u8"), where);
    const std::vector<int64_t> thresholds = inkdb::ArrayValues(
        ChildItems(table.at("node"), "HTTHRESHOLD001", id).at(1).at("i8"), where);
    for (size_t level = 0; level < 256; ++level) {
        LevelEntry &entry = family.entries[level];
        // A level mapped to set 2 reads values 8 to 11 of `sets`; at() throws when the set list is
        // too short for the index.
        for (size_t k = 0; k < 4; ++k)
            entry.weights[k] = static_cast<uint8_t>(sets.at(size_t(setOf.at(level)) * 4 + k));
        entry.threshold = static_cast<int>(thresholds.at(level));
    }
}

// `plane` is the plane's position in its record, which is also the index into the common table's
// curves.
std::vector<int16_t> CurveOf(const json &description, int commonId, size_t plane) {
    const json &curves = TableById(description, commonId).at("curves");
    std::vector<int16_t> curve;
    for (int64_t v :
         inkdb::ArrayValues(curves.at(plane), "curve " + std::to_string(plane) + " of table " +
                                                  std::to_string(commonId)))
        curve.push_back(static_cast<int16_t>(v));
    return curve;
}

// The tile index of table `id` in the family, read the first time a plane names it.
size_t TileIndex(const json &description, int id, CoefficientFamily &family) {
    for (size_t i = 0; i < family.tableIds.size(); ++i)
        if (family.tableIds[i] == id) return i;
    const json &table = TableById(description, id);
    // An empty id list marks the first table of the family, so this test has to come before the
    // push below. Later tables add a noise tile, and their weights and thresholds are not read.
    if (family.tableIds.empty()) ReadEntries(table, id, family);
    // Ids and tiles grow together, so an index found in one is valid in the other.
    family.tableIds.push_back(id);
    family.tiles.push_back(TileOf(table, id));
    return family.tiles.size() - 1;
}

std::string PlaneName(const json &mode, const json &record, size_t plane) {
    return "model " + std::to_string(mode.at("model").get<int>()) + " mode " +
           std::to_string(record.value("modeSelect1", 0)) + " plane " + std::to_string(plane);
}

// Line bounds [begin, end) of the first line at or after `from` holding `key`, before `limit`.
std::pair<size_t, size_t> LineWith(const std::string &text, const std::string &key, size_t from,
                                   size_t limit, int id) {
    const size_t at = text.find(key, from);
    if (at == std::string::npos || at >= limit)
        Fail("halftone table " + std::to_string(id) + ": no line with " + key);
    // On the first line of the text rfind gives npos, and adding 1 wraps it to 0, the right start.
    const size_t begin = text.rfind('\n', at) + 1;
    const size_t end = text.find('\n', at);
    return {begin, end == std::string::npos ? text.size() : end};
}

std::string Indent(const std::string &text, std::pair<size_t, size_t> line) {
    const size_t first = text.find_first_not_of(' ', line.first);
    return text.substr(line.first, first - line.first);
}

}  // namespace

std::vector<CoefficientFamily> ReadFamilies(const json &description) {
    // The map is ordered by level count, so families come out from the fewest dot levels to the
    // most.
    std::map<int, CoefficientFamily> byLevels;
    for (const json &mode : description.at("printModes")) {
        for (const json &record : mode.at("records")) {
            const json &planes = record.at("planes");
            for (size_t p = 0; p < planes.size(); ++p) {
                const json &plane = planes[p];
                // A plane without a halftoneType reads as -1 and is passed over like one that uses
                // another method.
                if (plane.value("halftoneType", -1) != INK_HALFTONE_COEFFICIENT_TABLE) continue;
                const int levels = plane.at("levels").get<int>();
                CoefficientFamily &family = byLevels[levels];
                family.dotLevels = levels;
                const size_t tile = TileIndex(description, plane.at("tableId").get<int>(), family);
                family.planes.push_back(
                    {PlaneName(mode, record, p),
                     CurveOf(description, record.at("commonTableId").get<int>(), p), tile});
            }
        }
    }
    std::vector<CoefficientFamily> families;
    for (auto &entry : byLevels) families.push_back(std::move(entry.second));
    return families;
}

// An entry for level 0 reads [0, [112, 80, 48, 16]]. The int casts matter because a uint8_t would
// stream as a character.
std::string PointsText(const std::array<LevelEntry, 256> &entries) {
    std::ostringstream out;
    out << '[';
    for (size_t level = 0; level < entries.size(); ++level) {
        const dbw::WeightSet &w = entries[level].weights;
        out << (level ? ", " : "") << '[' << level << ", [" << int(w[0]) << ", " << int(w[1])
            << ", " << int(w[2]) << ", " << int(w[3]) << "]]";
    }
    out << ']';
    return out.str();
}

std::string ThresholdsText(const std::array<LevelEntry, 256> &entries) {
    std::ostringstream out;
    out << '[';
    for (size_t level = 0; level < entries.size(); ++level)
        out << (level ? ", " : "") << entries[level].threshold;
    out << ']';
    return out.str();
}

std::string ReplaceEntries(const std::string &text, int id,
                           const std::array<LevelEntry, 256> &entries) {
    // The closing comma keeps id 1 from matching id 12. The first match in the text is taken as
    // the table.
    const std::string key = "\"id\": " + std::to_string(id) + ",";
    const size_t start = text.find(key);
    if (start == std::string::npos) Fail("no halftone table " + std::to_string(id));
    // The next "id" of whatever value bounds the searches, so a list missing here is reported
    // instead of being taken from a following table.
    const size_t next = text.find("\"id\": ", start + key.size());
    const size_t limit = next == std::string::npos ? text.size() : next;
    std::string result = text;
    // Later lines first, so that the bounds found before stay valid.
    const auto weights = LineWith(text, "\"points\": ", start, limit, id);
    // Starting at the end of the first "points" line makes this find the second one.
    const auto sets = LineWith(text, "\"points\": ", weights.second, limit, id);
    const auto thresholdName = LineWith(text, "\"HTTHRESHOLD001\"", start, limit, id);
    const auto thresholds = LineWith(text, "\"items\": ", thresholdName.second, limit, id);
    // Whole lines are replaced and no trailing comma is written, so each list must be the last
    // member of its object.
    const std::string itemsLine = Indent(text, thresholds) +
                                  "\"items\": [{\"int\": 0}, {\"i8\": " + ThresholdsText(entries) +
                                  "}]";
    const std::string points = PointsText(entries);
    // All bounds were measured in the unchanged `text`. Replacing from the bottom up requires the
    // threshold lines to lie below both "points" lines.
    result.replace(thresholds.first, thresholds.second - thresholds.first, itemsLine);
    result.replace(sets.first, sets.second - sets.first,
                   Indent(text, sets) + "\"points\": " + points);
    result.replace(weights.first, weights.second - weights.first,
                   Indent(text, weights) + "\"points\": " + points);
    return result;
}

}  // namespace quality
