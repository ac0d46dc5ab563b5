/*
 * Converts colour tables and extended identification records between their recipe structs and
 * stored bytes, and computes node data from formulas. A table is an optional head, with position
 * lists in formats 1 and 2, followed by the planar nodes; WriteColorTable and ReadColorTable must
 * agree on that layout. FormulaNodes supplies nodes by calling a formula, perhaps one found by
 * FindFormula, at each grid point. The writers report unusable position lists by exception, while
 * the readers return false with a message.
 */
#include "color_table_writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "byte_order.h"

namespace dbw {

namespace {

constexpr size_t kMaxPositions = kColorTableMaxNodes;
constexpr size_t kHeadMarkSize = kColorTableHeadMarkSize;

bool StartsWithHeadMark(const Bytes &bytes) {
    // The size test comes first so that memcmp does not read beyond a short blob.
    return bytes.size() >= kHeadMarkSize &&
           std::memcmp(bytes.data(), kColorTableHeadMark, kHeadMarkSize) == 0;
}

void PutHead(Bytes &out, uint8_t format) {
    out.insert(out.end(), kColorTableHeadMark, kColorTableHeadMark + kHeadMarkSize);
    out.push_back(format);
}

// Callers with several lists pass the first one's length; a single list passes its own, which
// leaves just the limit of 64 to test.
void CheckList(const std::vector<uint8_t> &list, size_t length) {
    if (list.size() != length) {
        throw std::invalid_argument("colour table position lists differ in length");
    }
    if (list.size() > kMaxPositions) {
        throw std::invalid_argument("colour table with more than 64 node positions");
    }
}

// Returns false so that a parser can set the message and leave in one statement.
bool Refuse(std::string *error, std::string why) {
    *error = std::move(why);
    return false;
}

int64_t Cube(int64_t n) { return n * n * n; }

// A light ink carries an ink amount's light half and hands over to the
// dark ink, which takes the rest.
void SplitLight(uint8_t amount, uint8_t *dark, uint8_t *light) {
    // Up to 127 the light ink alone grows; above that it falls while the dark ink rises. Amount
    // 100 gives dark 0, light 200; 200 gives dark 145, light 110; 255 gives dark 255, light 0.
    const int x = amount;
    *dark = static_cast<uint8_t>(std::max(0, 2 * x - 255));
    *light = static_cast<uint8_t>(x <= 127 ? 2 * x : std::max(0, 510 - 2 * x));
}

void IdentityFormula(uint8_t r, uint8_t g, uint8_t b, uint8_t *out) {
    out[0] = r, out[1] = g, out[2] = b;
}

void CmykFormula(uint8_t r, uint8_t g, uint8_t b, uint8_t *out) {
    const uint8_t c = static_cast<uint8_t>(255 - r);
    const uint8_t m = static_cast<uint8_t>(255 - g);
    const uint8_t y = static_cast<uint8_t>(255 - b);
    // Black takes the amount common to all three inks, so at least one of them ends at 0. R, G, B
    // of 100, 150, 200 give 155, 105, 55, then k = 55 and the output 100, 50, 0, 55.
    const uint8_t k = std::min(c, std::min(m, y));
    out[0] = static_cast<uint8_t>(c - k);
    out[1] = static_cast<uint8_t>(m - k);
    out[2] = static_cast<uint8_t>(y - k);
    out[3] = k;
}

void Cmyk6Formula(uint8_t r, uint8_t g, uint8_t b, uint8_t *out) {
    CmykFormula(r, g, b, out);
    // The amount is passed by value, so out[0] can be both the source and the dark result. Black
    // has to be taken out first, or the light inks would carry part of it.
    SplitLight(out[0], &out[0], &out[4]);
    SplitLight(out[1], &out[1], &out[5]);
}

void Cmyk7Formula(uint8_t r, uint8_t g, uint8_t b, uint8_t *out) {
    Cmyk6Formula(r, g, b, out);
    SplitLight(out[3], &out[3], &out[6]);
}

}  // namespace

Bytes WriteColorTable(const ColorTableRecipe &table) {
    Bytes out;
    switch (table.form) {
        case ColorTableForm::kPlain:
            // Without a head, ReadColorTable would take the first node bytes for a header and
            // misread the rest.
            if (StartsWithHeadMark(table.nodes)) PutHead(out, kColorTableFormatDefault);
            break;
        case ColorTableForm::kFormat0:
            PutHead(out, kColorTableFormatDefault);
            break;
        case ColorTableForm::kFormat1: {
            if (table.positions.size() != 1) {
                throw std::invalid_argument("a format-1 colour table has one position list");
            }
            const std::vector<uint8_t> &list = table.positions[0];
            CheckList(list, list.size());
            PutHead(out, kColorTableFormatListed);
            out.push_back(static_cast<uint8_t>(list.size()));
            out.insert(out.end(), list.begin(), list.end());
            break;
        }
        case ColorTableForm::kFormat2: {
            if (table.positions.empty() || table.positions.size() > 255) {
                throw std::invalid_argument("a format-2 colour table has 1 to 255 position lists");
            }
            const size_t n = table.positions[0].size();
            PutHead(out, kColorTableFormatVariants);
            // A count above 255 would be cut short here, but CheckList throws in the loop below
            // before such bytes are returned.
            out.push_back(static_cast<uint8_t>(n));
            out.push_back(table.unreadByte);
            out.push_back(static_cast<uint8_t>(table.positions.size()));
            for (const std::vector<uint8_t> &list : table.positions) {
                CheckList(list, n);
                out.insert(out.end(), list.begin(), list.end());
            }
            break;
        }
    }
    out.insert(out.end(), table.nodes.begin(), table.nodes.end());
    return out;
}

// Finds the grid size n and the start of the nodes, at, from the head, then takes the rest of the
// blob as nodes. On failure the table may be partly filled and channels is left unset.
bool ReadColorTable(const Bytes &blob, ColorTableRecipe *table, int *channels, std::string *error) {
    *table = ColorTableRecipe();
    // These values stand for a blob without the head mark: nodes from the first byte on the
    // default grid.
    size_t at = 0;
    size_t n = kDefaultColorNodes;
    if (StartsWithHeadMark(blob)) {
        constexpr size_t kCount = kColorTableCountOffset;
        if (blob.size() <= kColorTableFormatOffset)
            return Refuse(error, "head without a format byte");
        const uint8_t format = blob[kColorTableFormatOffset];
        // For format 0 the nodes follow the format byte directly; the other formats move at past
        // their lists.
        at = kCount;
        if (format == kColorTableFormatDefault) {
            table->form = ColorTableForm::kFormat0;
        } else if (format == kColorTableFormatListed) {
            if (blob.size() <= kCount) return Refuse(error, "format 1 without a node count");
            n = blob[kCount];
            const size_t first = kColorTableListedPositionsOffset;
            if (blob.size() < first + n)
                return Refuse(error, "format 1 shorter than its positions");
            table->form = ColorTableForm::kFormat1;
            table->positions.emplace_back(blob.begin() + first, blob.begin() + first + n);
            at = first + n;
        } else if (format == kColorTableFormatVariants) {
            const size_t lists = kColorTableVariantListsOffset;
            if (blob.size() < lists) return Refuse(error, "format 2 shorter than its header");
            n = blob[kCount];
            // Kept so that a table that is read and written again has the same byte here.
            table->unreadByte = blob[kColorTableUnreadOffset];
            const size_t variants = blob[kColorTableVariantCountOffset];
            // Checked once for all lists, so the loop below can slice without further tests.
            if (blob.size() < lists + variants * n) {
                return Refuse(error, "format 2 shorter than its positions");
            }
            table->form = ColorTableForm::kFormat2;
            for (size_t v = 0; v < variants; ++v) {
                const auto first = blob.begin() + lists + v * n;
                table->positions.emplace_back(first, first + n);
            }
            at = lists + variants * n;
        } else {
            return Refuse(error, "unknown format " + std::to_string(format));
        }
    }
    table->nodes.assign(blob.begin() + at, blob.end());
    // A stored count of 0 is measured as the default grid, which also avoids dividing by zero.
    // With 17 nodes the cube is 4913, so 19652 bytes make 4 channels.
    const int64_t cube = Cube(n == 0 ? kDefaultColorNodes : static_cast<int64_t>(n));
    const auto size = static_cast<int64_t>(table->nodes.size());
    *channels = size % cube == 0 ? static_cast<int>(size / cube) : 0;
    // Node data of an uneven length still counts as read; callers have to look at channels for 0.
    return true;
}

std::vector<uint8_t> DefaultColorPositions() {
    std::vector<uint8_t> positions;
    for (int i = 0; i < kDefaultGridNodes; ++i) positions.push_back(DefaultGridPosition(i));
    return positions;
}

Bytes FormulaNodes(int channels, const std::vector<uint8_t> &positions, const NodeFormula &f) {
    const size_t n = positions.size();
    const size_t cube = n * n * n;
    Bytes planar(cube * static_cast<size_t>(channels));
    // One buffer serves all nodes, so a formula must set each of its channels or the previous
    // node's value remains.
    std::vector<uint8_t> out(static_cast<size_t>(channels));
    size_t i = 0;
    for (size_t a = 0; a < n; ++a) {
        for (size_t b = 0; b < n; ++b) {
            // The third position runs fastest, so i equals a × n² + b × n + c without being
            // computed.
            for (size_t c = 0; c < n; ++c, ++i) {
                f(positions[a], positions[b], positions[c], out.data());
                for (int k = 0; k < channels; ++k) planar[k * cube + i] = out[k];
            }
        }
    }
    return planar;
}

const std::vector<NamedFormula> &NamedFormulas() {
    // Built once and kept until the program ends, so pointers from FindFormula stay valid. Each
    // channel count must cover the highest index its formula writes, such as out[6] for cmyk7.
    static const std::vector<NamedFormula> formulas = {
        {"identity", 3, IdentityFormula},
        {"cmyk", 4, CmykFormula},
        {"cmyk6", 6, Cmyk6Formula},
        {"cmyk7", 7, Cmyk7Formula},
    };
    return formulas;
}

const NamedFormula *FindFormula(const std::string &name) {
    for (const NamedFormula &f : NamedFormulas()) {
        if (name == f.name) return &f;
    }
    return nullptr;
}

Bytes WriteExtendedRecord(const ExtendedRecordRecipe &record) {
    // Zero-filled first, so bytes that belong to no field are written as 0.
    Bytes out(kExtendedRecordBytes, 0);
    uint8_t *bytes = out.data();
    StoreLe16(bytes + kExtendedWord0Offset, record.word0);
    StoreLe16(bytes + kExtendedMarkerOffset, record.marker);
    // Copies the whole array, so bytes after a terminator are kept and a name that fills it has
    // none.
    std::memcpy(bytes + kExtendedProfileNameOffset, record.profileName, sizeof record.profileName);
    StoreLe32(bytes + kExtendedSearchKeyOffset, record.searchKey);
    StoreLe32(bytes + kExtendedSearchKey2Offset, record.searchKey2);
    std::memcpy(bytes + kExtendedSearchResultOffset, record.searchResult,
                sizeof record.searchResult);
    return out;
}

bool ReadExtendedRecord(const Bytes &blob, ExtendedRecordRecipe *record, std::string *error) {
    // A longer blob is accepted and its extra bytes ignored. The record is untouched on failure.
    if (blob.size() < kExtendedRecordBytes) {
        *error = "extended record of " + std::to_string(blob.size()) + " bytes, not " +
                 std::to_string(kExtendedRecordSize);
        return false;
    }
    const uint8_t *bytes = blob.data();
    record->word0 = LoadLe16(bytes + kExtendedWord0Offset);
    record->marker = LoadLe16(bytes + kExtendedMarkerOffset);
    std::memcpy(record->profileName, bytes + kExtendedProfileNameOffset,
                sizeof record->profileName);
    record->searchKey = LoadLe32(bytes + kExtendedSearchKeyOffset);
    record->searchKey2 = LoadLe32(bytes + kExtendedSearchKey2Offset);
    std::memcpy(record->searchResult, bytes + kExtendedSearchResultOffset,
                sizeof record->searchResult);
    return true;
}

}  // namespace dbw
