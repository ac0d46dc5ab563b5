// Print-mode tables: blob type 8, id model + 1000, one table per printer
// model. Records are named in the description by the DriverParams fields
// that make their key, so a reader sees which print mode selects them.
#include "mode_section.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <set>
#include <string>

#include "byte_order.h"
#include "container.h"
#include "json_fields.h"
#include "mode_table_writer.h"
#include "print_mode.h"
#include "section.h"
#include "status_text.h"

namespace inkdb {

namespace {

// Turns print-mode tables from a JSON description into blobs and back, and also checks, lists and
// counts them. Building runs from BuildPrintModes through BuildTable and BuildRecord to the table
// writer, refusing bad input with a DescriptionError that names the place. The reading side calls
// ReadLayout first, and the header it fills then locates each record for RecordKey and
// DecodeRecord. Both sides share kKeyFields, which says where each key field sits in the 32-bit
// record key, so a dumped key and a built one agree on the packing.
constexpr uint32_t kNoBlackBalance = 1u << 16;
constexpr uint32_t kHasExtendedRecord = 1u << 17;
// The curve kind is a two-bit number in bits 18 and 19, just above the two flags. Kind 2 is stored
// as 2 << 18 = 0x80000.
constexpr int kInputCurveShift = 18;
constexpr int64_t kMaxStrideWords = 1 << 16;

[[noreturn]] void Fail(const std::string &where, const std::string &what) {
    throw DescriptionError(where + ": " + what);
}

// The narrowing wraps on purpose: id 1003 gives model 3, id 999 gives -1 and id 65535 gives -1001.
// This undoes the 16-bit wrap in BuildPrintModes for every int16 model.
int16_t ModelOf(uint16_t tableId) { return static_cast<int16_t>(tableId - 1000); }

std::string TableName(uint16_t tableId) {
    return "print modes of model " + std::to_string(ModelOf(tableId)) + " (blob " +
           std::to_string(tableId) + ")";
}

// The text needs 11 bytes with its terminator: "0x", eight digits and the zero.
std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08" PRIX32, v);
    return text;
}

// --- Key fields ------------------------------------------------------------

struct KeyField {
    const char *name;
    // A pointer to member lets one loop over the table read or write any key field, so the packing
    // is not repeated in each function.
    int32_t dbw::ModeKeyFields::*slot;
    int shift;
    uint32_t basicMask;     // 0: not part of the basic packing
    uint32_t extendedMask;  // 0: not part of the extended packing
};

// Masks apply after shifting down. The basic packing fills bits 0 to 23; the extended one cuts
// modeSelect2 from eight bits to five, which frees bits 21 to 24 for modeSelect3 and modeSelect4.
// For example, screenMode 2 with modeSelect2 1 is 2 << 5 | 1 << 16 = 0x10040 in both. The order of
// the rows is also the column order in ListTable, whose heading is a fixed string.
constexpr KeyField kKeyFields[] = {
    {"modeSelect1", &dbw::ModeKeyFields::modeSelect1, 0, 0x1F, 0x1F},
    {"screenMode", &dbw::ModeKeyFields::screenMode, 5, 0x1FF, 0x1FF},
    {"screenOption", &dbw::ModeKeyFields::screenOption, 14, 3, 3},
    {"modeSelect2", &dbw::ModeKeyFields::modeSelect2, 16, 0xFF, 0x1F},
    {"modeSelect3", &dbw::ModeKeyFields::modeSelect3, 21, 0, 3},
    {"modeSelect4", &dbw::ModeKeyFields::modeSelect4, 23, 0, 3},
};

// Versions 0 and 1 share the basic packing. A result of 0 means the field has no place in that
// version's key.
uint32_t FieldMask(const KeyField &f, uint32_t version) {
    return version == 2 ? f.extendedMask : f.basicMask;
}

// Bits of a key that no print mode can set under the version's packing.
uint32_t KeyBitsOutsidePacking(uint32_t key, uint32_t version) {
    // The fields cover 0x00FFFFFF in versions 0 and 1 and 0x01FFFFFF in version 2, so key
    // 0x01000000 is outside the packing of the first two but inside that of the last.
    uint32_t covered = 0;
    for (const KeyField &f : kKeyFields) covered |= FieldMask(f, version) << f.shift;
    return key & ~covered;
}

// --- Building --------------------------------------------------------------

void BuildKey(const json &r, uint32_t version, const std::string &where,
              dbw::ModeRecordRecipe *recipe) {
    // A raw key replaces all six fields, so giving both is refused instead of letting one win
    // silently. It accepts the full 32 bits, which lets a key that AddKeyJson had to write raw be
    // built again unchanged.
    if (r.contains("key")) {
        for (const KeyField &f : kKeyFields) {
            if (r.contains(f.name)) Fail(where, std::string("give either key or ") + f.name);
        }
        recipe->rawKey = static_cast<uint32_t>(RequiredIntField(r, "key", 0, UINT32_MAX, where));
        return;
    }
    for (const KeyField &f : kKeyFields) {
        const uint32_t mask = FieldMask(f, version);
        // Only the presence of the field matters here: modeSelect3 in a version 1 table is refused
        // even with the value 0.
        if (mask == 0) {
            if (r.contains(f.name)) {
                Fail(where + "." + f.name,
                     "not part of the key of a version " + std::to_string(version) + " table");
            }
            continue;
        }
        // The mask doubles as the largest value, which works because each mask is a run of ones
        // from bit 0. modeSelect2 may reach 255 in version 1 but only 31 in version 2. An absent
        // field counts as 0.
        recipe->key.*f.slot = static_cast<int32_t>(IntField(r, f.name, 0, mask, 0, where));
    }
}

// Accepts both forms that ProfileNameJson writes, a text or a list of byte values. A shorter name
// leaves the remaining bytes as the recipe initialised them.
void BuildProfileName(const json &r, const std::string &where, dbw::ModeRecordRecipe *recipe) {
    if (!r.contains("profileName")) return;
    const json &v = r.at("profileName");
    const std::string name = where + ".profileName";
    if (v.is_string()) {
        const std::string text = v.get<std::string>();
        // The size is in bytes, so a UTF-8 character outside ASCII counts more than once. A name
        // of exactly 24 bytes is allowed and then has no terminating zero, which is why readers
        // bound it with strnlen.
        if (text.size() > sizeof recipe->profileName) Fail(name, "longer than 24 bytes");
        std::memcpy(recipe->profileName, text.data(), text.size());
        return;
    }
    if (!v.is_array() || v.size() > sizeof recipe->profileName) {
        Fail(name, "expected a string or an array of at most 24 bytes");
    }
    for (size_t i = 0; i < v.size(); ++i) {
        // The type test must come first: reading an integer from a text element would throw the
        // JSON library's own exception, without the position in the description.
        if (!v[i].is_number_integer() || v[i].get<int64_t>() < 0 || v[i].get<int64_t>() > 255) {
            Fail(Indexed(where, "profileName", i), "expected a byte value 0..255");
        }
        // Values above 127 may turn negative as a char; ProfileNameJson goes through uint8_t to
        // get the same number back.
        recipe->profileName[i] = static_cast<char>(v[i].get<int64_t>());
    }
}

dbw::PlaneRecipe BuildPlane(const json &p, uint32_t version, const std::string &where) {
    RequireObject(p, where,
                  {"flags", "levels", "bitsPerDot", "tableId", "halftoneType", "planeVariant"});
    // Version 0 allows less room for two fields: levels stops at 31 and bitsPerDot at 7, against
    // 0xFFFF and 0xFF later. The other limits do not depend on the version.
    const bool narrow = version == 0;
    dbw::PlaneRecipe plane;
    plane.flags = static_cast<int32_t>(IntField(p, "flags", 0, 7, 0, where));
    plane.levels = static_cast<int32_t>(IntField(p, "levels", 0, narrow ? 31 : 0xFFFF, 0, where));
    plane.bitsPerDot =
        static_cast<int32_t>(IntField(p, "bitsPerDot", 0, narrow ? 7 : 0xFF, 0, where));
    plane.tableId = static_cast<int32_t>(IntField(p, "tableId", 0, 0xFFF, 0, where));
    plane.halftoneType = static_cast<int32_t>(IntField(p, "halftoneType", 0, 0x1FF, 0, where));
    plane.planeVariant = static_cast<int32_t>(IntField(p, "planeVariant", 0, 15, 0, where));
    return plane;
}

dbw::ModeRecordRecipe BuildRecord(const json &r, uint32_t version, const std::string &where) {
    RequireObject(
        r, where,
        {"key", "modeSelect1", "screenMode", "screenOption", "modeSelect2", "modeSelect3",
         "modeSelect4", "correctionTable", "correctionTable2", "correctionTable3", "inkTable",
         "commonTableId", "searchKey", "searchKey2", "profileName", "searchResult", "planes"});
    dbw::ModeRecordRecipe recipe;
    BuildKey(r, version, where, &recipe);
    // Version 2 keeps its table ids in 16 bits.
    const int64_t idMin = version == 2 ? INT16_MIN : INT32_MIN;
    const int64_t idMax = version == 2 ? INT16_MAX : INT32_MAX;
    // An id left out becomes 0. An id of 40000 passes in versions 0 and 1 but is refused in
    // version 2, where the limit is 32767.
    auto id = [&](const char *key) {
        return static_cast<int32_t>(IntField(r, key, idMin, idMax, 0, where));
    };
    recipe.correctionTable = id("correctionTable");
    recipe.correctionTable2 = id("correctionTable2");
    // Even a value of 0 is refused, since only presence is tested. RecordJson leaves the field out
    // for version 0, so a dumped table passes this check.
    if (version == 0 && r.contains("correctionTable3")) {
        Fail(where + ".correctionTable3", "version 0 records use correctionTable for choice 3");
    }
    recipe.correctionTable3 = id("correctionTable3");
    recipe.inkTable = id("inkTable");
    recipe.commonTableId = id("commonTableId");
    recipe.searchKey = static_cast<uint32_t>(IntField(r, "searchKey", 0, UINT32_MAX, 0, where));
    recipe.searchKey2 = static_cast<uint32_t>(IntField(r, "searchKey2", 0, UINT32_MAX, 0, where));
    StoreLe32(recipe.searchResult,
              static_cast<uint32_t>(IntField(r, "searchResult", 0, UINT32_MAX, 0, where)));
    BuildProfileName(r, where, &recipe);
    const json &planes = ArrayField(r, "planes", where);
    // A plane's number is its position in the array, and planes past the end keep the recipe's
    // initial values. To describe only plane 2, put two empty objects before it; BuildPlane reads
    // each as all zeros.
    if (planes.size() > kPlaneCount) Fail(where + ".planes", "more than 8 planes");
    for (size_t i = 0; i < planes.size(); ++i) {
        recipe.planes[i] = BuildPlane(planes[i], version, Indexed(where, "planes", i));
    }
    return recipe;
}

// Packs the three settings into one word: noBlackBalance with curve kind 2 gives 0x10000 | 0x80000
// = 0x90000. TableJson takes the word apart with the same constants.
uint32_t BuildFormatFlags(const json &t, uint32_t version, const std::string &where) {
    const bool noBlackBalance = BoolField(t, "noBlackBalance", false, where);
    const bool hasExtendedRecord = BoolField(t, "hasExtendedRecord", false, where);
    const auto inputCurveKind =
        static_cast<uint32_t>(IntField(t, "inputCurveKind", 0, 3, 0, where));
    const uint32_t flags = (noBlackBalance ? kNoBlackBalance : 0) |
                           (hasExtendedRecord ? kHasExtendedRecord : 0) |
                           (inputCurveKind << kInputCurveShift);
    // The combined value is tested, not the presence of the fields, so a version 0 table may still
    // spell them out as false or 0.
    if (version == 0 && flags != 0) Fail(where, "version 0 tables cannot carry format flags");
    return flags;
}

// Gives the key that duplicates are judged by. The test asks whether a raw key was given, not what
// it is, so a raw key of 0 is returned as such.
uint32_t StoredKey(const dbw::ModeRecordRecipe &r, uint32_t version) {
    if (r.rawKey) return *r.rawKey;
    return version == 2 ? dbw::ExtendedModeKey(r.key) : dbw::BasicModeKey(r.key);
}

dbw::ModeTableRecipe BuildTable(const json &t, const std::string &where) {
    RequireObject(t, where,
                  {"model", "version", "noBlackBalance", "hasExtendedRecord", "inputCurveKind",
                   "strideWords", "records"});
    dbw::ModeTableRecipe recipe;
    // The version has to be read first, because the format flags, the shortest stride and the
    // ranges of the record fields all depend on it. Its range of 0 to 2 also keeps the index into
    // kModeRecordWords valid.
    recipe.version = static_cast<uint32_t>(RequiredIntField(t, "version", 0, 2, where));
    recipe.formatFlags = BuildFormatFlags(t, recipe.version, where);
    const int32_t words = kModeRecordWords[recipe.version];
    // A stride may exceed the record length but not fall below it, or neighbouring records would
    // overlap. When it is left out, records are packed without gaps.
    recipe.strideWords =
        static_cast<int32_t>(IntField(t, "strideWords", words, kMaxStrideWords, words, where));
    const json &records = ArrayField(t, "records", where);
    if (records.empty()) Fail(where + ".records", "a table needs at least one record");
    // Maps each packed key to the first record that has it. Comparing packed keys also catches a
    // clash between the two ways of writing one: raw key 64 equals screenMode 2.
    std::map<uint32_t, size_t> firstWithKey;
    for (size_t i = 0; i < records.size(); ++i) {
        const std::string at = Indexed(where, "records", i);
        recipe.records.push_back(BuildRecord(records[i], recipe.version, at));
        const uint32_t key = StoredKey(recipe.records.back(), recipe.version);
        const auto [it, fresh] = firstWithKey.emplace(key, i);
        // A failed emplace leaves the earlier entry in place, so the message names the first
        // record with the key.
        if (!fresh) {
            Fail(at, "same key as record " + std::to_string(it->second) +
                         ", so it would never be selected");
        }
    }
    return recipe;
}

void BuildPrintModes(const json &value, dbw::DatabaseWriter &writer) {
    if (!value.is_array()) Fail("printModes", "expected an array of tables");
    std::map<int64_t, size_t> models;
    for (size_t i = 0; i < value.size(); ++i) {
        const std::string where = Indexed("", "printModes", i);
        const dbw::ModeTableRecipe recipe = BuildTable(value[i], where);
        const int64_t model = RequiredIntField(value[i], "model", INT16_MIN, INT16_MAX, where);
        // Distinct models always give distinct blob ids, because adding 1000 modulo 65536 is
        // one-to-one. Checking the model is therefore enough to keep two tables off the same id.
        if (!models.emplace(model, i).second) {
            Fail(where, "a second table for model " + std::to_string(model));
        }
        // The cast wraps for negative sums: model -1001 becomes id 65535, and ModelOf turns that
        // back into -1001.
        writer.Add(kBlobTypeModes, static_cast<uint16_t>(model + 1000),
                   dbw::WriteModeTable(recipe));
    }
}

// --- Reading tables back ---------------------------------------------------

using TableHeader = ModeTableLayout;

// The meaning of each entry in `values` depends on the rule, so the positions used here must match
// the order in which the layout reader fills them.
std::string LayoutFaultText(const FaultReport &f) {
    const auto n = [&](int i) { return std::to_string(f.values[i]); };
    switch (f.rule) {
        case FaultRule::kModeTableShort:
            return "table of " + n(0) + " bytes is shorter than its 12-byte header";
        case FaultRule::kModeVersionUnknown:
            return "format version " + n(0) + " is not 0, 1 or 2";
        case FaultRule::kModeStrideShort:
            return "stride of " + n(0) + " words is shorter than the " + n(1) +
                   " words of a version " + n(2) + " record";
        case FaultRule::kModeTableEmpty:
            return "no records, so every print mode is refused";
        case FaultRule::kModeRecordsOverrun:
            return n(0) + " records of " + n(1) + " words do not fit the table's " + n(2) +
                   " bytes";
        // The fault enumeration is not limited to these rules, so any other one still gets a text.
        default:
            return "refused";
    }
}

// Reads the table's layout through the libraries' own header checks; when
// they refuse, `fault` says why.
bool ReadLayout(const dbw::Bytes &blob, TableHeader *header, FaultReport *fault) {
    *fault = NoFault();
    // Success is a return value of 0. After a false result callers use only the fault, not the
    // header.
    return ModeTableLayoutRead(blob.data(), static_cast<int32_t>(blob.size()), header, fault) == 0;
}

uint32_t RecordKey(const dbw::Bytes &blob, const TableHeader &h, int32_t i) {
    return ModeRecordKeyAt(blob.data(), h, i);
}

// The conditions of RecordKey hold here too.
ModeRecord DecodeRecord(const dbw::Bytes &blob, const TableHeader &h, int32_t i) {
    ModeRecord record;
    ModeRecordDecodeAt(blob.data(), h, i, &record);
    return record;
}

// A key that print-mode fields cannot produce is written as it is stored.
void AddKeyJson(uint32_t key, uint32_t version, json &out) {
    // Splitting such a key into fields would drop the extra bits, and the rebuilt table would hold
    // a different key.
    if (KeyBitsOutsidePacking(key, version) != 0) {
        out["key"] = key;
        return;
    }
    for (const KeyField &f : kKeyFields) {
        const uint32_t mask = FieldMask(f, version);
        // Fields of the packing are written even when 0, while fields outside it are left out
        // because BuildKey refuses them. Key 0x10040 in version 1 gives screenMode (0x10040 >> 5)
        // & 0x1FF = 2 and modeSelect2 1.
        if (mask != 0) out[f.name] = (key >> f.shift) & mask;
    }
}

// True for printable ASCII followed by nothing but zeros. An all-zero name qualifies and is
// written as an empty text.
bool PrintableName(const char (&name)[kModeRecordNameSize]) {
    size_t end = 0;
    while (end < sizeof name && name[end] != '\0') {
        // Bytes from 0x80 up fail whether char is signed or not: they are either negative or above
        // 0x7E.
        if (name[end] < 0x20 || name[end] > 0x7E) return false;
        ++end;
    }
    // Bytes behind the first zero would be lost if the name were written as text, so any non-zero
    // one forces the byte list.
    for (size_t i = end; i < sizeof name; ++i) {
        if (name[i] != '\0') return false;
    }
    return true;
}

json ProfileNameJson(const char (&name)[kModeRecordNameSize]) {
    // The bound is needed because a name that fills all its bytes has no terminator.
    if (PrintableName(name)) return std::string(name, strnlen(name, sizeof name));
    json bytes = json::array();
    for (char c : name) bytes.push_back(static_cast<uint8_t>(c));
    return bytes;
}

// All six fields must be 0. This is stricter than the test in PlanesText, which skips a plane on
// bitsPerDot alone, so a plane missing from the listing can still appear in the dump.
bool PlaneIsEmpty(const HalftonePlaneEntry &p) {
    return p.flags == 0 && p.levels == 0 && p.bitsPerDot == 0 && p.tableId == 0 &&
           p.halftoneType == 0 && p.planeVariant == 0;
}

json PlanesJson(const HalftonePlaneEntry (&planes)[kPlaneCount]) {
    // Only trailing empty planes are dropped, because the position in the array is the plane
    // number. With planes 0 and 2 in use, last stops at 2 and three entries are written; with none
    // in use it reaches -1 and the array stays empty.
    int last = kPlaneCount - 1;
    while (last >= 0 && PlaneIsEmpty(planes[last])) --last;
    json out = json::array();
    for (int i = 0; i <= last; ++i) {
        const HalftonePlaneEntry &p = planes[i];
        out.push_back({{"flags", p.flags},
                       {"levels", p.levels},
                       {"bitsPerDot", p.bitsPerDot},
                       {"tableId", p.tableId},
                       {"halftoneType", p.halftoneType},
                       {"planeVariant", p.planeVariant}});
    }
    return out;
}

// The names written here must stay among those BuildRecord accepts, or a dump could no longer be
// built.
json RecordJson(const dbw::Bytes &blob, const TableHeader &h, int32_t i) {
    const ModeRecord r = DecodeRecord(blob, h, i);
    json out = json::object();
    AddKeyJson(RecordKey(blob, h, i), h.version, out);
    out["correctionTable"] = r.correctionTable;
    out["correctionTable2"] = r.correctionTable2;
    if (h.version != 0) out["correctionTable3"] = r.correctionTable3;
    out["inkTable"] = r.inkTable;
    out["commonTableId"] = r.commonTableId;
    out["searchKey"] = r.searchKey;
    out["searchKey2"] = r.searchKey2;
    out["profileName"] = ProfileNameJson(r.profileName);
    out["searchResult"] = r.searchResult;
    out["planes"] = PlanesJson(r.planes);
    return out;
}

json TableJson(const dbw::BlobEntry &entry) {
    TableHeader h{};
    FaultReport fault;
    // An unreadable table ends the whole dump with an exception; CheckTable and ListTable instead
    // report it and go on to the next.
    if (!ReadLayout(entry.data, &h, &fault)) {
        throw std::runtime_error(TableName(entry.id) + ": " + LayoutFaultText(fault));
    }
    json out = {{"model", ModelOf(entry.id)}, {"version", h.version}};
    if (h.version != 0) {
        const uint32_t flags = ModeFormatFlags(h.formatWord);
        out["noBlackBalance"] = (flags & kNoBlackBalance) != 0;
        out["hasExtendedRecord"] = (flags & kHasExtendedRecord) != 0;
        // Shifting alone would keep any higher bits, so the mask cuts the result to the two-bit
        // kind: 0x90000 >> 18 = 2.
        out["inputCurveKind"] = (flags >> kInputCurveShift) & 3;
    }
    // Written only when it differs from the default that BuildTable fills in.
    if (h.stride != kModeRecordWords[h.version]) out["strideWords"] = h.stride;
    json records = json::array();
    for (int32_t i = 0; i < h.count; ++i) records.push_back(RecordJson(entry.data, h, i));
    out["records"] = std::move(records);
    return out;
}

json DumpPrintModes(const std::vector<dbw::BlobEntry> &entries) {
    json tables = json::array();
    for (const dbw::BlobEntry &e : entries) {
        if (e.type == kBlobTypeModes) tables.push_back(TableJson(e));
    }
    // Without tables the result is a JSON null, not an empty array.
    return tables.empty() ? json() : tables;
}

// --- Checking --------------------------------------------------------------

void CheckRecords(const dbw::BlobEntry &e, const TableHeader &h, CheckReport &report) {
    const std::string table = TableName(e.id);
    std::map<uint32_t, int32_t> firstWithKey;
    for (int32_t i = 0; i < h.count; ++i) {
        const std::string where = "record " + std::to_string(i);
        const uint32_t key = RecordKey(e.data, h, i);
        // The two tests are independent, so one record can be reported twice: for bits outside the
        // packing and for repeating an earlier key.
        if (KeyBitsOutsidePacking(key, h.version) != 0) {
            report.Add(table, where,
                       "key " + Hex(key) + " has bits no print mode sets, so it is never selected");
        }
        const auto [it, fresh] = firstWithKey.emplace(key, i);
        if (!fresh) {
            report.Add(
                table, where,
                "same key as record " + std::to_string(it->second) + ", so it is never selected");
        }
    }
}

void CheckTable(const dbw::BlobEntry &e, CheckReport &report) {
    TableHeader h{};
    FaultReport fault;
    // Without a valid layout the records cannot be located, so this one message is all the table
    // gets.
    if (!ReadLayout(e.data, &h, &fault)) {
        report.Add(
            TableName(e.id), "",
            LayoutFaultText(fault) + " (refused with " + inktools::StatusName(fault.status) + ")");
        return;
    }
    CheckRecords(e, h, report);
}

void CheckPrintModes(const std::vector<dbw::BlobEntry> &entries, CheckReport &report) {
    for (const dbw::BlobEntry &e : entries) {
        if (e.type == kBlobTypeModes) CheckTable(e, report);
    }
}

// --- Listing ---------------------------------------------------------------

std::string FlagsText(uint32_t formatWord) {
    // The flags appear only when set, the curve kind always. Each part starts with a space because
    // ListTable puts the text straight after a comma.
    const uint32_t flags = ModeFormatFlags(formatWord);
    std::string text;
    if (flags & kNoBlackBalance) text += " noBlackBalance";
    if (flags & kHasExtendedRecord) text += " hasExtendedRecord";
    text += " inputCurveKind=" + std::to_string((flags >> kInputCurveShift) & 3);
    return text;
}

// Right-aligns the number and adds one space: Cell(42, 5) gives three spaces, 42 and a space. A
// number too wide is printed in full and pushes the row to the right.
std::string Cell(int64_t v, int width) {
    std::string text = std::to_string(v);
    // The comparison also keeps the unsigned subtraction below from wrapping for a number wider
    // than the column.
    return text.size() >= static_cast<size_t>(width)
               ? text + " "
               : std::string(static_cast<size_t>(width) - text.size(), ' ') + text + " ";
}

std::string PlanesText(const ModeRecord &r) {
    std::string text;
    for (int i = 0; i < kPlaneCount; ++i) {
        const HalftonePlaneEntry &p = r.planes[i];
        // Skipped planes do not renumber the rest, since each entry starts with its own plane
        // number.
        if (p.bitsPerDot == 0) continue;
        text += " " + std::to_string(i) + ":" + std::to_string(p.bitsPerDot) + "/" +
                std::to_string(p.levels) + "/" + std::to_string(p.halftoneType) + "/" +
                std::to_string(p.tableId);
    }
    return text;
}

void ListTable(const dbw::BlobEntry &e, std::ostream &out) {
    TableHeader h{};
    FaultReport fault;
    out << "Model " << ModelOf(e.id) << " (blob " << e.id << ")";
    // The start of the heading is already out, so the reason completes that line and the listing
    // continues with the next table.
    if (!ReadLayout(e.data, &h, &fault)) {
        out << ": cannot be read: " << LayoutFaultText(fault) << "\n\n";
        return;
    }
    out << ": version " << h.version << ", " << h.count << " record" << (h.count == 1 ? "" : "s")
        << "," << FlagsText(h.formatWord) << "\n";
    out << "    # sel1 scrn opt sel2 sel3 sel4    corr   corr2   corr3     ink  common act"
           "  profile / planes (plane:bits/levels/type/table)\n";
    for (int32_t i = 0; i < h.count; ++i) {
        const uint32_t key = RecordKey(e.data, h, i);
        const ModeRecord r = DecodeRecord(e.data, h, i);
        out << Cell(i, 5);
        for (const KeyField &f : kKeyFields) {
            const uint32_t mask = FieldMask(f, h.version);
            // The dash text is five characters long, the same as a Cell of width 4, so the columns
            // stay aligned for fields the version lacks.
            out << (mask == 0 ? std::string("   - ") : Cell((key >> f.shift) & mask, 4));
        }
        out << Cell(r.correctionTable, 7) << Cell(r.correctionTable2, 7)
            << Cell(r.correctionTable3, 7) << Cell(r.inkTable, 7) << Cell(r.commonTableId, 7)
            << Cell(r.activePlaneCount, 3) << " \""
            << std::string(r.profileName, strnlen(r.profileName, sizeof r.profileName)) << "\""
            << PlanesText(r) << "\n";
    }
    out << "\n";
}

// Unpacks a key for SelectableMode. Bits outside the packing would vanish here, so
// AddSelectableRecords filters such keys out first. A field with mask 0 comes out as 0.
dbw::ModeKeyFields KeyFieldsOf(uint32_t key, uint32_t version) {
    dbw::ModeKeyFields fields;
    for (const KeyField &f : kKeyFields) {
        fields.*f.slot = static_cast<int32_t>((key >> f.shift) & FieldMask(f, version));
    }
    return fields;
}

void AddSelectableRecords(const dbw::BlobEntry &e, std::vector<SelectableMode> &modes) {
    TableHeader h{};
    FaultReport fault;
    // An unreadable table adds nothing and raises nothing; reporting it is left to CheckTable.
    if (!ReadLayout(e.data, &h, &fault)) return;
    std::set<uint32_t> keys;
    for (int32_t i = 0; i < h.count; ++i) {
        const uint32_t key = RecordKey(e.data, h, i);
        // The first record with a key wins and later ones are dropped. The stored number i is the
        // position in the table, skipped records included.
        if (KeyBitsOutsidePacking(key, h.version) != 0 || !keys.insert(key).second) continue;
        modes.push_back({ModelOf(e.id), i, KeyFieldsOf(key, h.version)});
    }
}

}  // namespace

std::vector<SelectableMode> SelectableModes(const std::vector<dbw::BlobEntry> &entries) {
    std::vector<SelectableMode> modes;
    // An id is marked as seen before its layout is read, so an unreadable first blob still hides a
    // later readable one with the same id.
    std::set<uint16_t> tables;
    for (const dbw::BlobEntry &e : entries) {
        // The libraries read the first blob of a type and id.
        if (e.type == kBlobTypeModes && tables.insert(e.id).second) AddSelectableRecords(e, modes);
    }
    return modes;
}

std::string PrintModeTableName(int16_t model) {
    return TableName(static_cast<uint16_t>(model + 1000));
}

std::string SelectableModeText(const SelectableMode &mode) {
    std::string fields;
    for (const KeyField &f : kKeyFields) {
        const int32_t value = mode.key.*f.slot;
        // Zero fields are left out to keep the text short; when nothing remains, a fixed phrase
        // takes the place of the list.
        if (value == 0) continue;
        fields += (fields.empty() ? "" : ", ") + std::string(f.name) + " " + std::to_string(value);
    }
    return "record " + std::to_string(mode.record) + " (" +
           (fields.empty() ? "key fields all 0" : fields) + ")";
}

// Counts every record of every readable blob, including repeated keys and repeated ids, so the
// total can exceed the number of selectable modes.
size_t PrintModeCount(const std::vector<dbw::BlobEntry> &entries) {
    size_t count = 0;
    for (const dbw::BlobEntry &e : entries) {
        TableHeader h{};
        FaultReport fault;
        if (e.type == kBlobTypeModes && ReadLayout(e.data, &h, &fault))
            count += static_cast<size_t>(h.count);
    }
    return count;
}

void ListPrintModes(const std::vector<dbw::BlobEntry> &entries, std::ostream &out) {
    bool any = false;
    for (const dbw::BlobEntry &e : entries) {
        if (e.type != kBlobTypeModes) continue;
        ListTable(e, out);
        // Set for unreadable tables too, so the closing message appears only when no blob has the
        // print-mode type.
        any = true;
    }
    if (!any) out << "No print-mode tables.\n";
}

Section PrintModeSection() {
    return {"printModes", BuildPrintModes, DumpPrintModes, CheckPrintModes};
}

}  // namespace inkdb
