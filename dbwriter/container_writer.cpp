#include "container_writer.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <stdexcept>

#include "byte_order.h"
#include "container.h"

namespace dbw {

namespace {

// The header covers the three types the libraries read, and any further
// type a caller adds (its word sits at byte offset `type`).
constexpr uint32_t kMinHeaderBytes = kBlobTypeHalftone + 4;
constexpr uint32_t kMaxType = 4096;
constexpr uint32_t kStandardTypes[] = {kBlobTypeModes, kBlobTypeColor, kBlobTypeHalftone};

void CheckType(uint32_t type) {
    if (type % 4 != 0 || type > kMaxType) {
        throw std::invalid_argument("blob type " + std::to_string(type) +
                                    " is not a header word offset (a multiple of 4 up to 4096)");
    }
}

void PadTo4(Bytes &out) {
    while (out.size() % 4 != 0) out.push_back(0);
}

uint32_t CheckedOffset(size_t offset) {
    if (offset > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        throw std::length_error("database larger than 2 GiB");
    }
    return static_cast<uint32_t>(offset);
}

// Types in order of first appearance, with the indices of their blobs.
std::vector<std::pair<uint32_t, std::vector<size_t>>> GroupByType(
    const std::vector<BlobEntry> &entries) {
    std::vector<std::pair<uint32_t, std::vector<size_t>>> groups;
    for (size_t i = 0; i < entries.size(); ++i) {
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const auto &g) { return g.first == entries[i].type; });
        if (it == groups.end()) {
            groups.push_back({entries[i].type, {}});
            it = groups.end() - 1;
        }
        it->second.push_back(i);
    }
    return groups;
}

}  // namespace

void PutLe16(Bytes &out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutLe32(Bytes &out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void SetLe32(Bytes &out, size_t offset, uint32_t v) {
    if (offset + 4 > out.size()) throw std::out_of_range("SetLe32 past the end");
    StoreLe32(out.data() + offset, v);
}

void DatabaseWriter::Add(uint32_t type, uint16_t id, Bytes data) {
    CheckType(type);
    entries_.push_back({type, id, std::move(data)});
}

// Layout: header, then each type's directory, then the blobs, each blob
// 4-byte aligned. A standard type without blobs points at another type's
// directory, whose entries never match it, so a look-up reports the table
// missing.
Bytes DatabaseWriter::Build() const {
    const auto groups = GroupByType(entries_);
    uint32_t headerBytes = kMinHeaderBytes;
    for (const auto &g : groups) headerBytes = std::max(headerBytes, g.first + 4);

    Bytes out(headerBytes, 0);
    std::map<uint32_t, uint32_t> directoryOffset;
    std::vector<size_t> entryOffsetField(entries_.size());
    for (const auto &[type, members] : groups) {
        directoryOffset[type] = CheckedOffset(out.size());
        PutLe32(out, static_cast<uint32_t>(members.size()));
        for (size_t index : members) {
            PutLe32(out, type);
            PutLe16(out, entries_[index].id);
            PutLe16(out, 0);
            entryOffsetField[index] = out.size();
            PutLe32(out, 0);
        }
    }
    uint32_t fallback = 0;
    if (groups.empty()) {
        // An empty directory would read as out of memory; one entry of type
        // 0, which no request names, makes every look-up a missing table.
        fallback = CheckedOffset(out.size());
        PutLe32(out, 1);
        PutLe32(out, 0);
        PutLe32(out, 0);
        PutLe32(out, 0);
    } else {
        fallback = directoryOffset[groups.front().first];
    }
    for (uint32_t type : kStandardTypes) directoryOffset.emplace(type, fallback);
    for (const auto &[type, offset] : directoryOffset) SetLe32(out, type, offset);

    for (size_t i = 0; i < entries_.size(); ++i) {
        PadTo4(out);
        SetLe32(out, entryOffsetField[i], CheckedOffset(out.size()));
        PutLe32(out, CheckedOffset(entries_[i].data.size()));
        out.insert(out.end(), entries_[i].data.begin(), entries_[i].data.end());
    }
    CheckedOffset(out.size());
    return out;
}

bool DatabaseWriter::WriteFile(const std::string &path) const {
    const Bytes bytes = Build();
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), f);
    const bool closed = std::fclose(f) == 0;
    return closed && written == bytes.size();
}

}  // namespace dbw
