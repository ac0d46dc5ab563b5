#include "color_table_writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "byte_order.h"

namespace dbw {

namespace {

constexpr uint8_t kHeadMark[4] = {0xFF, 0x00, 0xFF, 0x00};
constexpr size_t kMaxPositions = 64;

bool StartsWithHeadMark(const Bytes &bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), kHeadMark, 4) == 0;
}

void PutHead(Bytes &out, uint8_t format) {
    out.insert(out.end(), kHeadMark, kHeadMark + 4);
    out.push_back(format);
}

void CheckList(const std::vector<uint8_t> &list, size_t length) {
    if (list.size() != length) {
        throw std::invalid_argument("colour table position lists differ in length");
    }
    if (list.size() > kMaxPositions) {
        throw std::invalid_argument("colour table with more than 64 node positions");
    }
}

bool Refuse(std::string *error, std::string why) {
    *error = std::move(why);
    return false;
}

int64_t Cube(int64_t n) { return n * n * n; }

// A light ink carries an ink amount's light half and hands over to the
// dark ink, which takes the rest.
void SplitLight(uint8_t amount, uint8_t *dark, uint8_t *light) {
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
    const uint8_t k = std::min(c, std::min(m, y));
    out[0] = static_cast<uint8_t>(c - k);
    out[1] = static_cast<uint8_t>(m - k);
    out[2] = static_cast<uint8_t>(y - k);
    out[3] = k;
}

void Cmyk6Formula(uint8_t r, uint8_t g, uint8_t b, uint8_t *out) {
    CmykFormula(r, g, b, out);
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
            if (StartsWithHeadMark(table.nodes)) PutHead(out, 0);
            break;
        case ColorTableForm::kFormat0:
            PutHead(out, 0);
            break;
        case ColorTableForm::kFormat1: {
            if (table.positions.size() != 1) {
                throw std::invalid_argument("a format-1 colour table has one position list");
            }
            const std::vector<uint8_t> &list = table.positions[0];
            CheckList(list, list.size());
            PutHead(out, 1);
            out.push_back(static_cast<uint8_t>(list.size()));
            out.insert(out.end(), list.begin(), list.end());
            break;
        }
        case ColorTableForm::kFormat2: {
            if (table.positions.empty() || table.positions.size() > 255) {
                throw std::invalid_argument("a format-2 colour table has 1 to 255 position lists");
            }
            const size_t n = table.positions[0].size();
            PutHead(out, 2);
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

bool ReadColorTable(const Bytes &blob, ColorTableRecipe *table, int *channels, std::string *error) {
    *table = ColorTableRecipe();
    size_t at = 0;
    size_t n = kDefaultColorNodes;
    if (StartsWithHeadMark(blob)) {
        if (blob.size() < 5) return Refuse(error, "head without a format byte");
        const uint8_t format = blob[4];
        at = 5;
        if (format == 0) {
            table->form = ColorTableForm::kFormat0;
        } else if (format == 1) {
            if (blob.size() < 6) return Refuse(error, "format 1 without a node count");
            n = blob[5];
            if (blob.size() < 6 + n) return Refuse(error, "format 1 shorter than its positions");
            table->form = ColorTableForm::kFormat1;
            table->positions.emplace_back(blob.begin() + 6, blob.begin() + 6 + n);
            at = 6 + n;
        } else if (format == 2) {
            if (blob.size() < 8) return Refuse(error, "format 2 shorter than its header");
            n = blob[5];
            table->unreadByte = blob[6];
            const size_t variants = blob[7];
            if (blob.size() < 8 + variants * n) {
                return Refuse(error, "format 2 shorter than its positions");
            }
            table->form = ColorTableForm::kFormat2;
            for (size_t v = 0; v < variants; ++v) {
                const auto first = blob.begin() + 8 + v * n;
                table->positions.emplace_back(first, first + n);
            }
            at = 8 + variants * n;
        } else {
            return Refuse(error, "unknown format " + std::to_string(format));
        }
    }
    table->nodes.assign(blob.begin() + at, blob.end());
    const int64_t cube = Cube(n == 0 ? kDefaultColorNodes : static_cast<int64_t>(n));
    const auto size = static_cast<int64_t>(table->nodes.size());
    *channels = size % cube == 0 ? static_cast<int>(size / cube) : 0;
    return true;
}

std::vector<uint8_t> DefaultColorPositions() {
    std::vector<uint8_t> positions;
    for (int i = 0; i < kDefaultColorNodes - 1; ++i)
        positions.push_back(static_cast<uint8_t>(16 * i));
    positions.push_back(255);
    return positions;
}

Bytes FormulaNodes(int channels, const std::vector<uint8_t> &positions, const NodeFormula &f) {
    const size_t n = positions.size();
    const size_t cube = n * n * n;
    Bytes planar(cube * static_cast<size_t>(channels));
    std::vector<uint8_t> out(static_cast<size_t>(channels));
    size_t i = 0;
    for (size_t a = 0; a < n; ++a) {
        for (size_t b = 0; b < n; ++b) {
            for (size_t c = 0; c < n; ++c, ++i) {
                f(positions[a], positions[b], positions[c], out.data());
                for (int k = 0; k < channels; ++k) planar[k * cube + i] = out[k];
            }
        }
    }
    return planar;
}

const std::vector<NamedFormula> &NamedFormulas() {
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
    Bytes out(kExtendedRecordBytes, 0);
    StoreLe16(out.data(), record.word0);
    StoreLe16(out.data() + 2, record.marker);
    std::memcpy(out.data() + 28, record.profileName, sizeof record.profileName);
    StoreLe32(out.data() + 76, record.searchKey);
    StoreLe32(out.data() + 80, record.searchKey2);
    std::memcpy(out.data() + 84, record.searchResult, sizeof record.searchResult);
    return out;
}

bool ReadExtendedRecord(const Bytes &blob, ExtendedRecordRecipe *record, std::string *error) {
    if (blob.size() < kExtendedRecordBytes) {
        *error = "extended record of " + std::to_string(blob.size()) + " bytes, not 88";
        return false;
    }
    record->word0 = LoadLe16(blob.data());
    record->marker = LoadLe16(blob.data() + 2);
    std::memcpy(record->profileName, blob.data() + 28, sizeof record->profileName);
    record->searchKey = LoadLe32(blob.data() + 76);
    record->searchKey2 = LoadLe32(blob.data() + 80);
    std::memcpy(record->searchResult, blob.data() + 84, sizeof record->searchResult);
    return true;
}

}  // namespace dbw
