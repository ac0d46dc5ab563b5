// Halftone tables: blob type 20, one blob per table id. A description gives
// a node as a tree of items, or one of the compact layouts, or raw bytes:
//
//   {"id": 10, "node": {"name": "HTMDTBL000", "items": [{"child": {...}}, ...]},
//    "scrambled": true, "seed": 12345}
//   {"id": 1, "curves": [[...256 values...], {"generator": "gammaCurve", "gamma": 1.8}]}
//   {"id": 20, "matrices": {"width": 8, "height": 8, "values": [[...], ...]}}
//   {"id": 30, "mdTable": {"width": 16, "height": 16, "noise": ..., "thresholds": [.., ..],
//                          "errIsZero": [.., ..]}}
//   {"id": 99, "hex": "0a0b..."}
//
// Items are {"int": n}, {"child": node}, or an array {"i8" | "u8" | "i16" |
// "u16" | "i32" | "u32": values}, values being a list or a generator.
// Dumps show nodes unscrambled, with the seed that scrambles them again to
// the same bytes.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>

#include "array_generator.h"
#include "byte_order.h"
#include "container.h"
#include "formats/halftone_node_format.h"
#include "halftone_setup_check.h"
#include "halftone_tables.h"
#include "inkscreen_tooling.h"
#include "json_fields.h"
#include "section.h"
#include "status_text.h"

namespace inkdb {

namespace {

// The limit serves both directions: NodeOf counts the root as depth 0 and so refuses a node at
// depth 17, and NodeTable hands the same number to the library's walk.
constexpr int kMaxNodeDepth = 16;

// Because it never returns, callers need no else branch after a failed check, and the digit lambda
// in HexBytes can end in it without giving a value.
[[noreturn]] void Fail(const std::string &where, const std::string &what) {
    throw DescriptionError(where + ": " + what);
}

std::string TableName(uint16_t id) { return "halftone table " + std::to_string(id); }

// --- Hex text --------------------------------------------------------------

std::string HexText(const dbw::Bytes &bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        // The high half goes first, the order HexBytes reads, so byte 10 becomes "0a" and a hex
        // dump reads back to the same bytes.
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

// Takes two digits per byte in either letter case, so "0a0B" gives the bytes 10 and 11. Spaces and
// other separators are refused, with their position counted from 0.
dbw::Bytes HexBytes(const json &value, const std::string &where) {
    if (!value.is_string()) Fail(where, "expected a string of hex digits");
    const std::string text = value.get<std::string>();
    if (text.size() % 2 != 0) Fail(where, "odd number of hex digits");
    auto digit = [&](char c, size_t at) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        Fail(where, "not a hex digit at character " + std::to_string(at));
    };
    dbw::Bytes bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(digit(text[i], i) * 16 + digit(text[i + 1], i + 1)));
    }
    return bytes;
}

// --- Array element types -----------------------------------------------------

struct ElementType {
    const char *key;
    uint32_t size;
    bool isSigned;
    // Kept in 64 bits so that one type holds both the least i32, -2147483648, and the greatest
    // u32, 4294967295.
    int64_t min, max;
};

// Each pair of size and signedness occurs once, so TypeOfTag finds at most one match. The keys are
// the item kinds of a description, used both for reading in AddItem and for dumping in
// NodeDescriber.
constexpr ElementType kElementTypes[] = {
    {"i8", 1, true, INT8_MIN, INT8_MAX},    {"u8", 1, false, 0, UINT8_MAX},
    {"i16", 2, true, INT16_MIN, INT16_MAX}, {"u16", 2, false, 0, UINT16_MAX},
    {"i32", 4, true, INT32_MIN, INT32_MAX}, {"u32", 4, false, 0, UINT32_MAX},
};

// Gives null for an element size outside the table. NodeDescriber passes that on as a refusal, and
// the blob is then dumped as hex.
const ElementType *TypeOfTag(uint32_t tag) {
    for (const ElementType &t : kElementTypes) {
        if (t.size == ArrayElementSize(tag) && t.isSigned == ArrayIsSigned(tag)) return &t;
    }
    return nullptr;
}

// Writes each value with its lowest byte first, in as many bytes as the type has. A value out of
// range is refused with its index rather than cut down.
dbw::Bytes PackValues(const ElementType &type, const std::vector<int64_t> &values,
                      const std::string &where) {
    dbw::Bytes bytes;
    for (size_t i = 0; i < values.size(); ++i) {
        const int64_t v = values[i];
        if (v < type.min || v > type.max) {
            Fail(where + "[" + std::to_string(i) + "]",
                 std::to_string(v) + " does not fit " + type.key);
        }
        // The conversion keeps the two's complement bits, so one loop serves signed and unsigned
        // types: -2 as i16 becomes 0xFFFFFFFE here and is stored as the bytes FE FF.
        const auto u = static_cast<uint32_t>(v);
        for (uint32_t b = 0; b < type.size; ++b)
            bytes.push_back(static_cast<uint8_t>(u >> (8 * b)));
    }
    return bytes;
}

// An `expected` of 0 accepts any number of values; otherwise the count must match exactly. The
// range is checked before the cast, so no value wraps.
std::vector<int16_t> Int16Values(const json &recipe, const std::string &where, size_t expected) {
    const std::vector<int64_t> values = ArrayValues(recipe, where);
    if (expected != 0 && values.size() != expected) {
        Fail(where,
             std::to_string(values.size()) + " values, expected " + std::to_string(expected));
    }
    std::vector<int16_t> out;
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] < INT16_MIN || values[i] > INT16_MAX) {
            Fail(where + "[" + std::to_string(i) + "]", "does not fit 16 bits");
        }
        out.push_back(static_cast<int16_t>(values[i]));
    }
    return out;
}

// --- Description to bytes ---------------------------------------------------

dbw::HtNode NodeOf(const json &recipe, const std::string &where, int depth);

// Appends one item to `node`, so the order of the list is the order in the stored node. It calls
// NodeOf for a child, and NodeOf calls it back for each item of that child.
void AddItem(dbw::HtNode &node, const json &item, const std::string &where, int depth) {
    if (!item.is_object() || item.size() != 1) Fail(where, "expected an object with one key");
    const std::string key = item.begin().key();
    const json &value = item.begin().value();
    if (key == "int") {
        RequireObject(item, where, {"int"});
        // The range joins those of signed and unsigned 32-bit numbers, so a word can be written
        // either way. 4294967295 is stored as -1, and a dump shows it as -1.
        node.Int(static_cast<int32_t>(RequiredIntField(item, "int", INT32_MIN, UINT32_MAX, where)));
        return;
    }
    if (key == "child") {
        // The child is built in full before it is attached, and only this step raises the depth.
        node.Child(NodeOf(value, where + ".child", depth + 1));
        return;
    }
    for (const ElementType &type : kElementTypes) {
        if (key != type.key) continue;
        const std::string at = where + "." + key;
        const std::vector<int64_t> values = ArrayValues(value, at);
        // An all-ones tag has its count field full, so ArrayCount of it is the largest count a tag
        // can carry. The check must come before the count is narrowed and packed into the tag
        // below.
        if (values.size() > ArrayCount(~0u)) Fail(at, "too many values for one array");
        node.Array(ArrayTag(type.size, type.isSigned, static_cast<uint32_t>(values.size())),
                   PackValues(type, values, at));
        return;
    }
    Fail(where, "unknown item kind \"" + key + "\" (int, child, i8, u8, i16, u16, i32, u32)");
}

dbw::HtNode NodeOf(const json &recipe, const std::string &where, int depth) {
    // Tested before the recipe is looked at, so a deeply nested description ends in an error
    // message instead of using up the stack.
    if (depth > kMaxNodeDepth) Fail(where, "nodes nested too deep");
    RequireObject(recipe, where, {"name", "items"});
    if (!recipe.contains("name") || !recipe.at("name").is_string())
        Fail(where + ".name", "expected a text");
    const std::string name = recipe.at("name").get<std::string>();
    // The size is counted in bytes, so a letter outside ASCII uses up more than one of the 255.
    if (name.empty() || name.size() > 255) Fail(where + ".name", "must be 1 to 255 characters");
    dbw::HtNode node(name);
    const json &items = ArrayField(recipe, "items", where);
    for (size_t i = 0; i < items.size(); ++i)
        AddItem(node, items[i], Indexed(where, "items", i), depth);
    return node;
}

// Each curve must have 256 values, 512 bytes once stored. CompactTable relies on that size to
// recognise a curve set, which carries no header.
dbw::Bytes CurvesOf(const json &recipe, const std::string &where) {
    if (!recipe.is_array()) Fail(where, "expected a list of curves");
    std::vector<std::vector<int16_t>> curves;
    for (size_t i = 0; i < recipe.size(); ++i) {
        curves.push_back(Int16Values(recipe[i], where + "[" + std::to_string(i) + "]", 256));
    }
    return dbw::CompactCurveSet(curves);
}

dbw::Bytes MatricesOf(const json &recipe, const std::string &where) {
    RequireObject(recipe, where, {"width", "height", "values"});
    // Width and height are bounded by INT16_MAX because the compact header keeps them as signed
    // 16-bit numbers; CompactTable reads them back as such.
    const auto width = static_cast<int16_t>(RequiredIntField(recipe, "width", 1, INT16_MAX, where));
    const auto height =
        static_cast<int16_t>(RequiredIntField(recipe, "height", 1, INT16_MAX, where));
    const json &values = ArrayField(recipe, "values", where);
    std::vector<std::vector<int16_t>> matrices;
    for (size_t i = 0; i < values.size(); ++i) {
        matrices.push_back(Int16Values(values[i], Indexed(where, "values", i),
                                       static_cast<size_t>(width) * height));
    }
    // The number of matrices is also a signed 16-bit header field.
    if (matrices.size() > INT16_MAX) Fail(where, "more than 32767 matrices");
    return dbw::CompactMatrixSet(width, height, matrices);
}

// The first array of the pair is for lines printed left to right, the second for right to left.
// Both lengths are checked before copying, since the targets have a fixed size of 256.
void TablePair(const json &recipe, const char *key, const std::string &where, dbw::Table256 &first,
               dbw::Table256 &second) {
    const json &pair = ArrayField(recipe, key, where);
    if (pair.size() != 2) Fail(where + "." + key, "expected two arrays of 256 values");
    const std::vector<int16_t> a = Int16Values(pair[0], Indexed(where, key, 0), 256);
    const std::vector<int16_t> b = Int16Values(pair[1], Indexed(where, key, 1), 256);
    std::copy(a.begin(), a.end(), first.begin());
    std::copy(b.begin(), b.end(), second.begin());
}

// The "errIsZero" pair of the description fills the gate tables. The noise must have exactly width
// times height values, so 16 by 16 needs 256.
dbw::Bytes MdTableOf(const json &recipe, const std::string &where) {
    RequireObject(recipe, where, {"width", "height", "noise", "thresholds", "errIsZero"});
    dbw::HistoryTables tables;
    tables.noiseWidth =
        static_cast<int32_t>(RequiredIntField(recipe, "width", 1, INT16_MAX, where));
    tables.noiseHeight =
        static_cast<int32_t>(RequiredIntField(recipe, "height", 1, INT16_MAX, where));
    if (!recipe.contains("noise")) Fail(where + ".noise", "missing");
    tables.noise = Int16Values(recipe.at("noise"), where + ".noise",
                               static_cast<size_t>(tables.noiseWidth) * tables.noiseHeight);
    TablePair(recipe, "thresholds", where, tables.thresholdLeftToRight,
              tables.thresholdRightToLeft);
    TablePair(recipe, "errIsZero", where, tables.gateLeftToRight, tables.gateRightToLeft);
    return dbw::CompactHistoryTables(tables);
}

// Turns one table description into its blob. Rebuilds calls it as well, to test a dump, so a
// change in what it accepts also changes which tables are dumped readably and which as hex.
dbw::Bytes TableBytes(const json &recipe, const std::string &where) {
    const char *forms[] = {"node", "curves", "matrices", "mdTable", "hex"};
    int found = 0;
    for (const char *form : forms) found += recipe.contains(form) ? 1 : 0;
    if (found != 1) Fail(where, "give exactly one of node, curves, matrices, mdTable, hex");
    // The other layouts have nowhere to put these two fields, so they are refused rather than
    // silently ignored.
    if (!recipe.contains("node") && (recipe.contains("scrambled") || recipe.contains("seed"))) {
        Fail(where, "only nodes can be scrambled");
    }
    if (recipe.contains("node")) {
        const bool scrambled = BoolField(recipe, "scrambled", false, where);
        // The seed starts at 1. A scrambled node whose recovered seed is 0 therefore cannot be
        // told as a node, and its dump falls back to hex.
        const auto seed =
            static_cast<uint32_t>(IntField(recipe, "seed", 1, UINT32_MAX, 0x1D872B41, where));
        return NodeOf(recipe.at("node"), where + ".node", 0).Serialize(scrambled, seed);
    }
    if (recipe.contains("curves")) return CurvesOf(recipe.at("curves"), where + ".curves");
    if (recipe.contains("matrices")) return MatricesOf(recipe.at("matrices"), where + ".matrices");
    if (recipe.contains("mdTable")) return MdTableOf(recipe.at("mdTable"), where + ".mdTable");
    return HexBytes(recipe.at("hex"), where + ".hex");
}

void BuildHalftoneTables(const json &value, dbw::DatabaseWriter &writer) {
    const std::string where = "halftoneTables";
    if (!value.is_array()) Fail(where, "expected a list of tables");
    std::set<uint16_t> ids;
    for (size_t i = 0; i < value.size(); ++i) {
        const std::string at = where + "[" + std::to_string(i) + "]";
        RequireObject(value[i], at,
                      {"id", "node", "scrambled", "seed", "curves", "matrices", "mdTable", "hex"});
        // Ids start at 1 because a print mode record uses table id 0 to say that it names no
        // table.
        const auto id = static_cast<uint16_t>(RequiredIntField(value[i], "id", 1, UINT16_MAX, at));
        // The library reads only the first of two tables with one id.
        if (!ids.insert(id).second)
            Fail(at + ".id", "table " + std::to_string(id) + " given twice");
        // An std::invalid_argument thrown while the blob is built or added knows nothing of the
        // description, so it is rethrown with the index of the table in the list.
        try {
            writer.Add(kBlobTypeHalftone, id, TableBytes(value[i], at));
        } catch (const std::invalid_argument &e) {
            Fail(at, e.what());
        }
    }
}

// --- Bytes to description -----------------------------------------------------

// A node tree as a description, built while the library walks the node.
// Refuses what the description cannot say (an array of another element
// size).
class NodeDescriber final : public NodeVisitor {
  public:
    // Nodes still open are kept as a stack with the innermost last. The name is taken by its
    // length, not up to a terminating zero.
    bool BeginNode(const char *name, uint32_t length) override {
        nodes_.push_back({{"name", std::string(name, length)}, {"items", json::array()}});
        return true;
    }
    // The finished node is taken off the stack before Items() is called, so that Items() means the
    // parent's list. With the stack empty it was the root, which becomes the result.
    void EndNode() override {
        json node = std::move(nodes_.back());
        nodes_.pop_back();
        if (nodes_.empty()) {
            result_ = std::move(node);
        } else {
            Items().push_back({{"child", std::move(node)}});
        }
    }
    void Integer(int32_t value) override { Items().push_back({{"int", value}}); }
    // Must come before Element and EndArray, which use `type_` without testing it. The value list
    // is made anew because EndArray moves the previous one away.
    bool BeginArray(uint32_t tag) override {
        type_ = TypeOfTag(tag);
        values_ = json::array();
        return type_ != nullptr;
    }
    // Elements arrive as signed 32-bit numbers. Only u32 needs turning back: 4294967295 arrives as
    // -1 and would otherwise be dumped as -1, which PackValues refuses for u32. Values of the
    // narrower types fit as they are.
    void Element(int32_t value) override {
        values_.push_back(type_->size == 4 && !type_->isSigned ? json(static_cast<uint32_t>(value))
                                                               : json(value));
    }
    void EndArray() override { Items().push_back({{type_->key, std::move(values_)}}); }

    // Moves the tree out, so it can be taken once, after the walk has ended the root node.
    json Result() { return std::move(result_); }

  private:
    // The item list of the innermost open node; there must be one.
    json &Items() { return nodes_.back()["items"]; }

    std::vector<json> nodes_;
    json result_;
    // Points into kElementTypes, or is null when the last array had an element size that a
    // description cannot name.
    const ElementType *type_ = nullptr;
    json values_;
};

// The register start the writer chose, recovered from the scrambled body.
uint32_t ScrambleSeed(const dbw::Bytes &blob) {
    // The body must hold at least four bytes, or the index `body - 4` below would wrap around.
    // NodeTable asks for eight before it calls.
    const size_t body = blob.size() - kNodeHeaderSize;
    const uint8_t *data = blob.data() + kNodeHeaderSize;
    uint8_t lane[4] = {0, 0, 0, 0};
    // Sums the body into four byte lanes, modulo 256, leaving out the last four bytes. Those are
    // then combined with the lanes by exclusive or, lane 0 giving the lowest byte of the seed. For
    // the body 01 02 03 04 11 12 13 14 the lanes are 1, 2, 3, 4 and the seed is 0x10101010. A seed
    // that does not fit the blob is caught later, when Rebuilds compares the bytes.
    for (size_t i = 0; i + 4 < body; ++i) lane[i % 4] = static_cast<uint8_t>(lane[i % 4] + data[i]);
    uint32_t seed = 0;
    for (int j = 0; j < 4; ++j)
        seed |= uint32_t{static_cast<uint8_t>(lane[j] ^ data[body - 4 + j])} << (8 * j);
    return seed;
}

// Rebuilds `table` from `description`; only an exact match is dumped so.
bool Rebuilds(const json &table, const dbw::Bytes &blob) {
    // An exception counts as a mismatch, not as an error of the dump: a stored blob may hold what
    // a description is not allowed to say, and it is then shown as hex.
    try {
        return TableBytes(table, "dump") == blob;
    } catch (const std::exception &) {
        return false;
    }
}

json NodeTable(uint16_t id, const dbw::Bytes &blob) {
    // The walk is given a writable buffer, so it works on a copy. `blob` stays as stored for
    // ScrambleSeed and for the comparison in Rebuilds.
    dbw::Bytes copy = blob;
    // The caller has already checked that the blob is at least a node header long, which this read
    // of the flags relies on.
    const bool scrambled = (LoadLe32(blob.data() + 12) & kNodeFlagScrambled) != 0;
    // A scrambled body of fewer than eight bytes gets seed 0, which TableBytes does not accept, so
    // such a node ends up as hex.
    const uint32_t seed = scrambled && blob.size() >= kNodeHeaderSize + 8 ? ScrambleSeed(blob) : 0;
    NodeDescriber describer;
    if (!HalftoneNodeWalk(copy.data(), static_cast<uint32_t>(copy.size()), kMaxNodeDepth,
                          describer)) {
        return nullptr;
    }
    json node = describer.Result();
    json table = {{"id", id}, {"node", std::move(node)}};
    if (scrambled) {
        table["scrambled"] = true;
        table["seed"] = seed;
    }
    return table;
}

// Does no bounds check of its own: callers first make sure that `at + 2 * count` lies within the
// blob.
std::vector<int16_t> Int16sAt(const dbw::Bytes &blob, size_t at, size_t count) {
    std::vector<int16_t> values;
    for (size_t i = 0; i < count; ++i)
        values.push_back(static_cast<int16_t>(LoadLe16(blob.data() + at + 2 * i)));
    return values;
}

json Int16List(const std::vector<int16_t> &values) { return json(values); }

// A compact layout whose length matches its header exactly.
json CompactTable(uint16_t id, const dbw::Bytes &blob) {
    // The layouts with a header are tried before the curve set, which is known by its length
    // alone. The lengths can coincide: one 18 by 14 matrix takes 8 + 504 = 512 bytes, as much as
    // one curve, and is then told as a matrix. The header is four 16-bit numbers: the layout,
    // width, height and a count.
    if (blob.size() >= 8) {
        const std::vector<int16_t> h = Int16sAt(blob, 0, 4);
        // Zero cells stands for a width or height that is not positive, and rules out both layouts
        // below.
        const size_t cells = h[1] > 0 && h[2] > 0 ? static_cast<size_t>(h[1]) * h[2] : 0;
        if (h[0] == 0 && cells && h[3] >= 0 &&
            blob.size() == 8 + cells * 2 * static_cast<size_t>(h[3])) {
            // Matrices follow each other without gaps. At 8 by 8 each takes 128 bytes, so the
            // first starts at offset 8 and the second at 136.
            json values = json::array();
            for (int16_t m = 0; m < h[3]; ++m)
                values.push_back(Int16List(Int16sAt(blob, 8 + cells * 2 * m, cells)));
            return {{"id", id},
                    {"matrices", {{"width", h[1]}, {"height", h[2]}, {"values", values}}}};
        }
        // The 2048 bytes are four tables of 256 16-bit values. With 16 by 16 noise the whole blob
        // is 8 + 512 + 2048 = 2568 bytes.
        if (h[0] == 2 && cells && h[3] == 1 && blob.size() == 8 + cells * 2 + 2048) {
            // Offset of the first table after the noise, 520 for 16 by 16. The tables follow in
            // steps of 512 bytes: both thresholds, then both gates, left to right before right to
            // left.
            const size_t pairs = 8 + cells * 2;
            json md = {{"width", h[1]},
                       {"height", h[2]},
                       {"noise", Int16List(Int16sAt(blob, 8, cells))},
                       {"thresholds",
                        {Int16List(Int16sAt(blob, pairs, 256)),
                         Int16List(Int16sAt(blob, pairs + 512, 256))}},
                       {"errIsZero",
                        {Int16List(Int16sAt(blob, pairs + 1024, 256)),
                         Int16List(Int16sAt(blob, pairs + 1536, 256))}}};
            return {{"id", id}, {"mdTable", std::move(md)}};
        }
    }
    // Nothing in the blob marks a curve set, so any other blob of a whole number of 512-byte
    // blocks is read as one. An empty blob is kept out, since its length would pass the division
    // test too.
    if (!blob.empty() && blob.size() % 512 == 0) {
        json curves = json::array();
        for (size_t c = 0; c < blob.size() / 512; ++c)
            curves.push_back(Int16List(Int16sAt(blob, 512 * c, 256)));
        return {{"id", id}, {"curves", std::move(curves)}};
    }
    return nullptr;
}

// Tells each table in the most readable form that gives back the same bytes. A blob with the node
// magic is tried only as a node, never as a compact layout, and hex is the form that remains when
// the first choice fails.
json DumpHalftoneTables(const std::vector<dbw::BlobEntry> &entries) {
    json tables = json::array();
    for (const dbw::BlobEntry &entry : entries) {
        if (entry.type != kBlobTypeHalftone) continue;
        const dbw::Bytes &blob = entry.data;
        // The length is tested first, so that neither the magic nor the flags are read past the
        // end of a short blob.
        json table = blob.size() >= kNodeHeaderSize && LoadLe32(blob.data()) == kNodeMagic
                         ? NodeTable(entry.id, blob)
                         : CompactTable(entry.id, blob);
        if (table.is_null() || !Rebuilds(table, blob))
            table = {{"id", entry.id}, {"hex", HexText(blob)}};
        tables.push_back(std::move(table));
    }
    // A database without blobs of this type gives null rather than an empty list.
    return tables.empty() ? json(nullptr) : tables;
}

// --- Checks -----------------------------------------------------------------

// The table's own reading; a tone-curve set is judged by the set-ups of the
// print modes that read it (halftone_setup_check.cpp), since the methods
// read it in different forms.
std::string TableFaultText(const FaultReport &fault) {
    // The default covers the remaining rules, which are reported as refusals of a compact plane
    // table; a new rule with another meaning needs its own case here.
    switch (fault.rule) {
        case FaultRule::kNodeRefused:
            return "node refused: " + inktools::StatusText(fault.status);
        case FaultRule::kHistoryTablesRefused:
            return "dot-history tables refused: " + inktools::StatusText(fault.status);
        case FaultRule::kNotAHalftoneTable:
            return "neither a node, nor a compact plane table, nor a curve";
        default:
            return "compact plane table refused: " + inktools::StatusText(fault.status);
    }
}

void CheckHalftoneTables(const std::vector<dbw::BlobEntry> &entries, CheckReport &report) {
    // The options keep only a pointer to these bytes, so the curve node has to live as long as the
    // loop that uses them.
    const dbw::Bytes linearCurve = dbw::ToneCurveSetNode({dbw::LinearToneCurve()}).Serialize();
    const HalftoneCheckOptions options{linearCurve.data(),
                                       static_cast<uint32_t>(linearCurve.size())};
    for (const dbw::BlobEntry &entry : entries) {
        if (entry.type != kBlobTypeHalftone) continue;
        // Reset for every table, so that no detail of an earlier fault shows up in a later line.
        FaultReport fault = NoFault();
        if (HalftoneTableCheck(entry.data.data(), static_cast<uint32_t>(entry.data.size()), options,
                               &fault) != 0) {
            report.Add(TableName(entry.id), "", TableFaultText(fault));
        }
    }
    // Runs once over all entries, after the tables have been judged singly, because a set-up draws
    // on the mode records and several tables together.
    CheckHalftoneSetUps(entries, report);
}

}  // namespace

// The name is the key of this section in a description and is also the prefix that
// BuildHalftoneTables puts on its error messages, so the two should change together.
Section HalftoneTableSection() {
    return {"halftoneTables", BuildHalftoneTables, DumpHalftoneTables, CheckHalftoneTables};
}

}  // namespace inkdb
