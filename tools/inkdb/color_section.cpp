// Colour tables: blob type 16. Correction and ink-separation tables, plain
// or headed (formats 0, 1, 2), and the 88-byte extended records at ids
// 1600-1602. A description gives node data inline (hex planes or a flat
// byte list) or names a formula that generates it at the table's nodes, so
// a hand-written database stays small:
//
//   "colorTables": [
//     {"id": 10, "formula": "identity"},
//     {"id": 20, "form": "format1", "positions": [0, 64, 128, 192, 255], "formula": "cmyk"},
//     {"id": 11, "form": "format2",  // one list a gamma: 32, 10, 14 (and others), 18, 22
//      "variants": [[0, 128, 255], [0, 100, 255], [0, 128, 255], [0, 150, 255], [0, 170, 255]],
//      "planes": ["00ff...", "...", "..."]},
//     {"id": 1510, "separation": {"model": "printer-model.json", "inks": 4}},
//     {"id": 1500, "correction": {"model": "printer-model.json", "style": "vivid"}},
//     {"id": 1600, "extendedRecord": {"profileName": "Glossy", "searchKey": 7}},
//     {"id": 99, "raw": "ff00ff0003"}
//   ]
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "byte_order.h"
#include "color_setup_check.h"
#include "color_table_faults.h"
#include "color_table_writer.h"
#include "container.h"
#include "formats/color_table_format.h"
#include "json_fields.h"
#include "printer_model_generators.h"
#include "section.h"

namespace inkdb {

namespace {

// Limits the positions along one axis, not the nodes of the whole cube. The messages below spell
// the limit out as 64, so they have to change together with it.
constexpr size_t kMaxNodes = kColorTableMaxNodes;

// Throws and never returns, which lets callers use a value directly after testing it. The first
// fault therefore ends the whole build.
[[noreturn]] void Fail(const std::string &where, const std::string &what) {
    throw DescriptionError(where + ": " + what);
}

// --- Hex text --------------------------------------------------------------

std::string HexText(const dbw::Bytes &bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        // The high half comes first, so 0x0f becomes "0f", the order in which HexBytes puts a pair
        // together again.
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 15]);
    }
    return text;
}

// Returns -1 for any other character, which cannot be confused with a digit's value of 0 to 15.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads two digits a byte, in either case: "1aF0" gives 26 and 240. Spaces and a 0x prefix are not
// skipped but refused as non-digits.
dbw::Bytes HexBytes(const json &value, const std::string &where) {
    if (!value.is_string()) Fail(where, "expected a string of hex digits");
    const std::string text = value.get<std::string>();
    if (text.size() % 2 != 0) Fail(where, "odd number of hex digits");
    dbw::Bytes bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        // The reported position is that of the pair's first character, also when the second one is
        // at fault: "001g" names character 2.
        if (hi < 0 || lo < 0) Fail(where, "not a hex digit at character " + std::to_string(i));
        bytes.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    return bytes;
}

// A byte list as hex text or as an array of 0..255.
dbw::Bytes ByteList(const json &value, const std::string &where) {
    if (value.is_string()) return HexBytes(value, where);
    if (!value.is_array()) Fail(where, "expected hex text or an array of bytes");
    dbw::Bytes bytes;
    for (size_t i = 0; i < value.size(); ++i) {
        const json &v = value[i];
        // The type is tested first because get on a string would throw the JSON library's
        // exception in place of a DescriptionError with the element's index.
        if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 255) {
            Fail(where + "[" + std::to_string(i) + "]", "expected a byte value 0..255");
        }
        bytes.push_back(static_cast<uint8_t>(v.get<int64_t>()));
    }
    return bytes;
}

// --- Building --------------------------------------------------------------

const std::map<std::string, dbw::ColorTableForm> &FormNames() {
    static const std::map<std::string, dbw::ColorTableForm> names = {
        {"plain", dbw::ColorTableForm::kPlain},
        {"format0", dbw::ColorTableForm::kFormat0},
        {"format1", dbw::ColorTableForm::kFormat1},
        {"format2", dbw::ColorTableForm::kFormat2},
    };
    return names;
}

// Searches the name map in reverse. The loop binds by reference and the map is static, so the
// returned pointer stays valid after the call; a copied pair would leave it dangling.
const char *FormName(dbw::ColorTableForm form) {
    for (const auto &[name, f] : FormNames()) {
        if (f == form) return name.c_str();
    }
    return "plain";
}

// Narrower than ByteList: hex text is refused, and the length is limited before any element is
// read. Only the count and the byte range are tested here; CheckTable judges the positions
// themselves with PositionFault.
std::vector<uint8_t> PositionList(const json &value, const std::string &where) {
    if (!value.is_array()) Fail(where, "expected an array of node positions");
    if (value.size() > kMaxNodes) Fail(where, "more than 64 node positions");
    const dbw::Bytes bytes = ByteList(value, where);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Positions the node data is laid out on: the table's (first) list, or the
// default grid.
std::vector<uint8_t> GridPositions(const dbw::ColorTableRecipe &recipe) {
    // The lists of a format2 table share one length, so the first of them gives the right node
    // count for all. An empty first list falls through to the default grid, as the forms without
    // positions do.
    if (recipe.form == dbw::ColorTableForm::kFormat1 ||
        recipe.form == dbw::ColorTableForm::kFormat2) {
        if (!recipe.positions.empty() && !recipe.positions[0].empty()) return recipe.positions[0];
    }
    return dbw::DefaultColorPositions();
}

// Planes are stored one after another, not interleaved by node. With 5 positions an axis, each
// plane must hold 5 * 5 * 5 = 125 bytes, and four of them give 500 bytes of node data.
dbw::Bytes NodesFromPlanes(const json &planes, size_t cube, const std::string &where) {
    if (!planes.is_array() || planes.empty()) Fail(where, "expected an array of planes");
    dbw::Bytes nodes;
    for (size_t k = 0; k < planes.size(); ++k) {
        const std::string at = where + "[" + std::to_string(k) + "]";
        const dbw::Bytes plane = ByteList(planes[k], at);
        if (plane.size() != cube) {
            Fail(at, std::to_string(plane.size()) + " bytes, but the grid has " +
                         std::to_string(cube) + " nodes");
        }
        nodes.insert(nodes.end(), plane.begin(), plane.end());
    }
    return nodes;
}

dbw::Bytes TableNodes(const json &t, const dbw::ColorTableRecipe &recipe,
                      const std::string &where) {
    // Counts the sources present, so that none and several are refused by the same test and no
    // source silently overrides another.
    const int given = int(t.contains("formula")) + int(t.contains("planes")) +
                      int(t.contains("nodes")) + int(t.contains("separation")) +
                      int(t.contains("correction"));
    if (given != 1) {
        Fail(where,
             "give exactly one of formula, planes and nodes, or instead one computed source "
             "(separation, correction)");
    }
    const std::vector<uint8_t> positions = GridPositions(recipe);
    if (t.contains("separation")) {
        return SeparationSourceNodes(t.at("separation"), positions, where + ".separation");
    }
    if (t.contains("correction")) {
        return CorrectionSourceNodes(t.at("correction"), positions, where + ".correction");
    }
    if (t.contains("formula")) {
        const json &name = t.at("formula");
        // A name that is not a string and one that is not known both end as null, and so share the
        // message that lists the valid names.
        const dbw::NamedFormula *f =
            name.is_string() ? dbw::FindFormula(name.get<std::string>()) : nullptr;
        if (!f) {
            std::string known;
            for (const dbw::NamedFormula &n : dbw::NamedFormulas())
                known += std::string(" ") + n.name;
            Fail(where + ".formula", "unknown formula; known:" + known);
        }
        return dbw::FormulaNodes(f->channels, positions, f->formula);
    }
    if (t.contains("planes")) {
        const size_t n = positions.size();
        return NodesFromPlanes(t.at("planes"), n * n * n, where + ".planes");
    }
    // The flat list is taken at whatever length it has; unlike planes, it is not compared with the
    // grid here.
    return ByteList(t.at("nodes"), where + ".nodes");
}

// The steps build on each other: the form decides whether position lists are allowed, the lists
// fix the grid, and the grid sizes the node data. Without "form" the recipe keeps its initial
// form.
dbw::Bytes BuildTable(const json &t, const std::string &where) {
    RequireObject(t, where,
                  {"id", "form", "positions", "variants", "unreadByte", "formula", "planes",
                   "nodes", "separation", "correction"});
    dbw::ColorTableRecipe recipe;
    if (t.contains("form")) {
        const json &form = t.at("form");
        // Both branches give an iterator of the same static map, so a form that is not a string
        // fails the comparison below just like an unknown name.
        const auto found =
            form.is_string() ? FormNames().find(form.get<std::string>()) : FormNames().end();
        if (found == FormNames().end()) {
            Fail(where + ".form", "expected plain, format0, format1 or format2");
        }
        recipe.form = found->second;
    }
    const bool listed = recipe.form == dbw::ColorTableForm::kFormat1;
    const bool variants = recipe.form == dbw::ColorTableForm::kFormat2;
    // Comparing the two flags with != catches both mistakes at once: a format1 table without
    // positions, and positions given for any other form.
    if (t.contains("positions") != listed) {
        Fail(where,
             listed ? "a format1 table needs positions" : "positions belong to format1 only");
    }
    if (t.contains("variants") != variants) {
        Fail(where,
             variants ? "a format2 table needs variants" : "variants belong to format2 only");
    }
    if (t.contains("unreadByte") && !variants) Fail(where, "unreadByte belongs to format2 only");
    if (listed) recipe.positions.push_back(PositionList(t.at("positions"), where + ".positions"));
    if (variants) {
        const json &lists = t.at("variants");
        if (!lists.is_array() || lists.empty() || lists.size() > 255) {
            Fail(where + ".variants", "expected 1 to 255 position lists");
        }
        for (size_t v = 0; v < lists.size(); ++v) {
            recipe.positions.push_back(PositionList(lists[v], Indexed(where, "variants", v)));
            // Each list is compared with the first, which trivially matches itself. GridPositions
            // depends on this, since it sizes the nodes by the first list alone.
            if (recipe.positions.back().size() != recipe.positions[0].size()) {
                Fail(Indexed(where, "variants", v), "lists of one table share their length");
            }
        }
        recipe.unreadByte = static_cast<uint8_t>(IntField(t, "unreadByte", 0, 255, 0, where));
    }
    // Must follow the position lists, because TableNodes reads them from the recipe to lay out or
    // generate the nodes.
    recipe.nodes = TableNodes(t, recipe, where);
    return dbw::WriteColorTable(recipe);
}

// Fields left out become 0, except the marker, which becomes kExtendedMarker. ExtendedJson omits
// word0 and marker at these same values, so the defaults in the two functions have to stay equal.
dbw::Bytes BuildExtendedRecord(const json &r, const std::string &where) {
    RequireObject(r, where,
                  {"word0", "marker", "profileName", "searchKey", "searchKey2", "searchResult"});
    dbw::ExtendedRecordRecipe recipe;
    recipe.word0 = static_cast<uint16_t>(IntField(r, "word0", 0, 0xFFFF, 0, where));
    recipe.marker = static_cast<uint16_t>(IntField(r, "marker", 0, 0xFFFF, kExtendedMarker, where));
    recipe.searchKey = static_cast<uint32_t>(IntField(r, "searchKey", 0, UINT32_MAX, 0, where));
    recipe.searchKey2 = static_cast<uint32_t>(IntField(r, "searchKey2", 0, UINT32_MAX, 0, where));
    // Stored as little-endian bytes whatever the host's byte order; ExtendedJson reads it back
    // with LoadLe32.
    StoreLe32(recipe.searchResult,
              static_cast<uint32_t>(IntField(r, "searchResult", 0, UINT32_MAX, 0, where)));
    if (r.contains("profileName")) {
        const json &name = r.at("profileName");
        dbw::Bytes bytes;
        if (name.is_string()) {
            const std::string text = name.get<std::string>();
            bytes.assign(text.begin(), text.end());
        } else {
            bytes = ByteList(name, where + ".profileName");
        }
        // Has to come before the memcpy, which would otherwise write past the fixed field. A name
        // that fills the field exactly is accepted and then has no terminating zero.
        if (bytes.size() > sizeof recipe.profileName)
            Fail(where + ".profileName", "longer than 24 bytes");
        std::memcpy(recipe.profileName, bytes.data(), bytes.size());
    }
    return dbw::WriteExtendedRecord(recipe);
}

// The keys present choose the kind of entry: "raw" is looked for first, then "extendedRecord", and
// anything else is built as a table.
dbw::Bytes BuildBlob(const json &entry, const std::string &where) {
    if (!entry.is_object()) Fail(where, "expected an object");
    if (entry.contains("raw")) {
        RequireObject(entry, where, {"id", "raw"});
        // Raw bytes are not interpreted, so a dump can carry a table that TableJson could not
        // express in any other way.
        return HexBytes(entry.at("raw"), where + ".raw");
    }
    if (entry.contains("extendedRecord")) {
        RequireObject(entry, where, {"id", "extendedRecord"});
        return BuildExtendedRecord(entry.at("extendedRecord"), where + ".extendedRecord");
    }
    return BuildTable(entry, where);
}

// Hands each blob to the writer as soon as it is built. A fault in the third entry therefore
// throws after the first two have already been added.
void BuildColorTables(const json &value, dbw::DatabaseWriter &writer) {
    if (!value.is_array()) Fail("colorTables", "expected an array of tables");
    std::map<int64_t, size_t> ids;
    for (size_t i = 0; i < value.size(); ++i) {
        const std::string where = Indexed("", "colorTables", i);
        if (!value[i].is_object()) Fail(where, "expected an object");
        // The upper bound is the largest id that fits the 16 bits passed to Add, so the cast below
        // cannot fold two ids into one.
        const int64_t id = RequiredIntField(value[i], "id", 0, 0xFFFF, where);
        // emplace leaves the map unchanged for a key it already holds and reports false, which
        // marks the duplicate.
        if (!ids.emplace(id, i).second) {
            Fail(where, "a second colour table with id " + std::to_string(id) +
                            " (the first one is always found)");
        }
        writer.Add(kBlobTypeColor, static_cast<uint16_t>(id), BuildBlob(value[i], where));
    }
}

// --- Reading back ----------------------------------------------------------

bool IsExtendedId(uint16_t id) {
    // A half-open range: the sum is the first id after the extended ones.
    return id >= dbw::kExtendedRecordFirstId &&
           id < dbw::kExtendedRecordFirstId + kExtendedRecordIds;
}

bool StartsHeaded(const dbw::Bytes &b) {
    // The length is tested first so that memcmp does not read beyond a blob shorter than the mark.
    return b.size() >= kColorTableHeadMarkSize &&
           std::memcmp(b.data(), kColorTableHeadMark, kColorTableHeadMarkSize) == 0;
}

// Gives text only if the text alone restores the field: printable characters up to the first zero,
// then nothing but zeros. "Glossy" padded with zeros becomes a string, but "Glossy", a zero and an
// "x" becomes an array of all the bytes, since a string would lose the "x".
json ProfileNameJson(const char (&name)[kExtendedProfileNameSize]) {
    size_t end = 0;
    bool printable = true;
    // The size bound also ends the loop for a name that fills the field without a zero.
    while (end < sizeof name && name[end] != '\0') {
        printable = printable && name[end] >= 0x20 && name[end] <= 0x7E;
        ++end;
    }
    for (size_t i = end; i < sizeof name; ++i) printable = printable && name[i] == '\0';
    if (printable) return std::string(name, end);
    json bytes = json::array();
    // Without the cast, a char above 0x7F would come out negative where char is signed, and
    // ByteList would refuse it when the dump is built again.
    for (char c : name) bytes.push_back(static_cast<uint8_t>(c));
    return bytes;
}

// An 88-byte record at an extended id, which the writer reproduces exactly
// (bytes outside its fields are zero).
bool ExtendedJson(const dbw::BlobEntry &e, json *out) {
    if (!IsExtendedId(e.id) || e.data.size() != dbw::kExtendedRecordBytes) return false;
    dbw::ExtendedRecordRecipe r;
    std::string error;
    // Writing the record again and comparing shows whether the named fields hold everything. If
    // any other byte differs, the caller falls back to TableJson, and out is left untouched.
    if (!dbw::ReadExtendedRecord(e.data, &r, &error) || dbw::WriteExtendedRecord(r) != e.data) {
        return false;
    }
    json record = {{"profileName", ProfileNameJson(r.profileName)},
                   {"searchKey", r.searchKey},
                   {"searchKey2", r.searchKey2},
                   {"searchResult", LoadLe32(r.searchResult)}};
    if (r.word0 != 0) record["word0"] = r.word0;
    if (r.marker != kExtendedMarker) record["marker"] = r.marker;
    *out = {{"id", e.id}, {"extendedRecord", std::move(record)}};
    return true;
}

// Finds a formula that yields exactly the stored bytes on this table's grid; one differing byte
// rules it out. The channel count is compared first, which avoids generating nodes that could not
// match. If two formulas agree, the earlier one in the list is named.
const dbw::NamedFormula *MatchingFormula(const dbw::ColorTableRecipe &recipe, int channels) {
    for (const dbw::NamedFormula &f : dbw::NamedFormulas()) {
        if (f.channels == channels &&
            dbw::FormulaNodes(f.channels, GridPositions(recipe), f.formula) == recipe.nodes) {
            return &f;
        }
    }
    return nullptr;
}

// Picks the shortest faithful description: a formula name if one matches, else hex planes, else
// flat nodes. A table that would not survive a rebuild is dumped as raw bytes instead.
json TableJson(const dbw::BlobEntry &e) {
    dbw::ColorTableRecipe recipe;
    int channels = 0;
    std::string error;
    json out = {{"id", e.id}};
    // The order matters: reading fills the recipe that the other tests use. A list over the limit
    // is refused because PositionList would reject it on the way back, and the last test demands a
    // byte-for-byte rewrite.
    const bool unreadable = [&] {
        if (!dbw::ReadColorTable(e.data, &recipe, &channels, &error)) return true;
        for (const auto &list : recipe.positions) {
            if (list.size() > kMaxNodes) return true;
        }
        return dbw::WriteColorTable(recipe) != e.data;  // a form the writer cannot reproduce
    }();
    if (unreadable) {
        out["raw"] = HexText(e.data);
        return out;
    }
    out["form"] = FormName(recipe.form);
    // The JSON library turns a vector of bytes into an array of numbers, which is the form
    // PositionList asks for.
    if (recipe.form == dbw::ColorTableForm::kFormat1) out["positions"] = recipe.positions[0];
    if (recipe.form == dbw::ColorTableForm::kFormat2) {
        out["variants"] = recipe.positions;
        if (recipe.unreadByte != 0) out["unreadByte"] = recipe.unreadByte;
    }
    if (const dbw::NamedFormula *f = MatchingFormula(recipe, channels)) {
        out["formula"] = f->name;
    } else if (channels > 0) {
        // The bytes of one plane: 500 bytes in 4 channels give 125, so the plane at index 2 starts
        // at byte 250.
        const size_t cube = recipe.nodes.size() / static_cast<size_t>(channels);
        json planes = json::array();
        for (int k = 0; k < channels; ++k) {
            const auto first = recipe.nodes.begin() + static_cast<long>(cube) * k;
            planes.push_back(HexText(dbw::Bytes(first, first + static_cast<long>(cube))));
        }
        out["planes"] = std::move(planes);
    } else {
        // Without a channel count there is no plane size to split by, so the bytes stay in one
        // piece.
        out["nodes"] = HexText(recipe.nodes);
    }
    return out;
}

json DumpColorTables(const std::vector<dbw::BlobEntry> &entries) {
    json tables = json::array();
    for (const dbw::BlobEntry &e : entries) {
        if (e.type != kBlobTypeColor) continue;
        json extended;
        // A head mark outweighs the id, so a headed table at an extended id is dumped as a table.
        // ExtendedJson fills the record while the condition is evaluated, and its failure leads to
        // TableJson.
        tables.push_back(!StartsHeaded(e.data) && ExtendedJson(e, &extended) ? extended
                                                                             : TableJson(e));
    }
    // With no colour tables the result is null, which a caller can tell from an empty array.
    return tables.empty() ? json() : tables;
}

// --- Checking --------------------------------------------------------------

std::string TableName(uint16_t id) { return "colour table " + std::to_string(id); }

void CheckExtendedRecord(const dbw::BlobEntry &e, CheckReport &report) {
    const std::string fault = ExtendedRecordFault(e.data);
    if (!fault.empty()) report.Add(TableName(e.id), "extended record", fault);
}

void CheckTable(const dbw::BlobEntry &e, CheckReport &report) {
    dbw::ColorTableRecipe recipe;
    int channels = 0;
    std::string error;
    // An unreadable table ends its check here, since the recipe cannot be relied on. The later
    // faults do not return, so one table can be reported for several of them.
    if (!dbw::ReadColorTable(e.data, &recipe, &channels, &error)) {
        report.Add(TableName(e.id), "", error + " (refused with ERR_FILE)");
        return;
    }
    for (size_t v = 0; v < recipe.positions.size(); ++v) {
        // The variant number is given only when there is more than one list; otherwise the table's
        // name is enough.
        const std::string where = recipe.positions.size() > 1 ? "variant " + std::to_string(v) : "";
        // A list that is too long is reported for that alone and not passed on to PositionFault.
        // An empty format1 list is skipped as well, because GridPositions puts the default grid in
        // its place.
        if (recipe.positions[v].size() > kMaxNodes) {
            report.Add(TableName(e.id), where,
                       "more than 64 node positions (refused with ERR_FILE)");
        } else if (!(recipe.positions[v].empty() && recipe.form == dbw::ColorTableForm::kFormat1)) {
            const std::string fault =
                PositionFault(recipe.positions[v].data(), recipe.positions[v].size());
            if (!fault.empty())
                report.Add(TableName(e.id), where, fault + " (refused with ERR_PARAM)");
        }
    }
    if (channels < 3) {
        report.Add(TableName(e.id), "node data",
                   std::to_string(recipe.nodes.size()) +
                       " bytes are not 3 or more whole planes of the grid's nodes");
    }
}

void CheckColorTables(const std::vector<dbw::BlobEntry> &entries, CheckReport &report) {
    for (const dbw::BlobEntry &e : entries) {
        if (e.type != kBlobTypeColor) continue;
        // The size test is "at most", not "equal", so a record cut to 40 bytes is still judged as
        // a record. A larger blob at the same id is checked as a table.
        if (IsExtendedId(e.id) && !StartsHeaded(e.data) &&
            e.data.size() <= dbw::kExtendedRecordBytes) {
            CheckExtendedRecord(e, report);
        } else {
            CheckTable(e, report);
        }
    }
    // Runs once after the loop and takes the whole list, whereas the checks above see one entry at
    // a time.
    CheckColorSetUps(entries, report);
}

}  // namespace

Section ColorTableSection() {
    // The braces fill the fields by position: the key in the description, then the functions that
    // build, dump and check. Reordering the fields of Section means reordering these too.
    return {"colorTables", BuildColorTables, DumpColorTables, CheckColorTables};
}

}  // namespace inkdb
