// Writer of colour tables (blob type 16): plain node data for the default
// 17-node grid, or a headed table of format 0, 1 (own node positions) or 2
// (several position lists, one per gamma); and of the 88-byte extended
// identification records (ids 1600-1602). Node data is planar: one plane of
// n³ bytes per channel, node (a, b, c) at a × n² + b × n + c.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "container_writer.h"
#include "formats/color_table_format.h"

namespace dbw {

constexpr uint32_t kColorTableType = 16;
constexpr uint16_t kExtendedRecordFirstId = kExtendedRecordId;  // choices 0, 1; +1, +2 for 2, 3
constexpr size_t kExtendedRecordBytes = kExtendedRecordSize;
constexpr int kDefaultColorNodes = kDefaultGridNodes;

enum class ColorTableForm { kPlain, kFormat0, kFormat1, kFormat2 };

struct ColorTableRecipe {
    ColorTableForm form = ColorTableForm::kPlain;
    // Format 1: one list; format 2: one list per variant, all of one length.
    std::vector<std::vector<uint8_t>> positions;
    uint8_t unreadByte = 0;  // format 2's byte after the node count
    Bytes nodes;             // planar node data
};

// The table's bytes. A plain table whose node data happens to begin with the
// head mark is written as format 0, which reads back the same. Throws
// std::invalid_argument for position lists that do not fit the form.
Bytes WriteColorTable(const ColorTableRecipe &table);

// Reads a table back. `channels` is the node data length over n³ when it
// divides evenly, else 0. False (with `error`) when the form cannot be read.
bool ReadColorTable(const Bytes &blob, ColorTableRecipe *table, int *channels, std::string *error);

// The positions of the default grid: 0, 16, ..., 240, 255.
std::vector<uint8_t> DefaultColorPositions();

// A node's output channels for its R, G, B position values (255 = light).
using NodeFormula = std::function<void(uint8_t r, uint8_t g, uint8_t b, uint8_t *out)>;
// Planar node data of a formula evaluated at every node of the grid.
Bytes FormulaNodes(int channels, const std::vector<uint8_t> &positions, const NodeFormula &f);

// Named formulas for hand-written descriptions:
//   identity  3 channels, the correction that changes nothing;
//   cmyk      4 inks, cyan, magenta, yellow from 255 − R, G, B with their
//             common part moved entirely to black;
//   cmyk6     cmyk plus light cyan and light magenta (channels 4, 5), which
//             carry the light half of cyan and magenta;
//   cmyk7     cmyk6 plus a grey ink (channel 6) for the light half of black.
struct NamedFormula {
    const char *name;
    int channels;
    void (*formula)(uint8_t r, uint8_t g, uint8_t b, uint8_t *out);
};
const std::vector<NamedFormula> &NamedFormulas();
const NamedFormula *FindFormula(const std::string &name);  // null when unknown

struct ExtendedRecordRecipe {
    uint16_t word0 = 0;
    uint16_t marker = kExtendedMarker;
    char profileName[kExtendedProfileNameSize] = {};
    uint32_t searchKey = 0;
    uint32_t searchKey2 = 0;
    uint8_t searchResult[kExtendedSearchResultSize] = {};  // stored as given
};

Bytes WriteExtendedRecord(const ExtendedRecordRecipe &record);
// False (with `error`) for a blob shorter than 88 bytes.
bool ReadExtendedRecord(const Bytes &blob, ExtendedRecordRecipe *record, std::string *error);

}  // namespace dbw
