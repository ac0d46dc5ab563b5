// Per-pixel pieces shared by the conversion kernels and the colour
// correction: a decoded view of a GridTable, the tetrahedral interpolation of
// one cell, and the result cache.
#pragma once

#include <cstdint>
#include <cstring>

#include "byte_order.h"
#include "color_grid.h"

namespace grid_core {

struct AxisEntry {
    int32_t fraction;  // 0..65535, position inside the cell in units of 1/65536
    int32_t offset;    // byte offset of the cell's lower node along this axis
};

// What a kernel needs of a GridTable, read once per call.
struct GridView {
    const uint8_t *table;
    const uint8_t *nodeData;
    int32_t vertex[kTetrahedronCount][3];

    explicit GridView(const uint8_t *gridTable) : table(gridTable) {
        nodeData = table + kGridNodeDataOffset;
        std::memcpy(vertex, table + kGridTetrahedraOffset, sizeof vertex);
    }

    // axis 0, 1, 2 = A, B, C: the entry's offset field for that axis.
    AxisEntry Axis(int axis, uint32_t value) const {
        const uint8_t *entry = table + kGridAxisIndexOffset + value * kAxisEntryBytes;
        return {LoadHost<int32_t>(entry), LoadHost<int32_t>(entry + 4 + 4 * axis)};
    }
};

// The four nodes of one tetrahedron and their weights (summing to 65536).
struct Cell {
    const uint8_t *node[4];
    uint32_t weight[4];
};

// Tetrahedron choice by the order of the three fractions, as a table on the
// three comparisons fb > fc, fa > fc, fa > fb (no branches: with photo
// content the choice is unpredictable). The strict comparisons fix the ties:
// fb == fc counts as fb <= fc, and fa equal to a neighbour falls to the
// lower-numbered tetrahedron of each group. Two rows are contradictions
// and never taken.
constexpr int kTetrahedronOf[8] = {0, 1, 0, 2, 3, 3, 4, 5};
// Axes (0 = A, 1 = B, 2 = C) in the order the tetrahedron walks them, which
// is the order of falling fraction.
constexpr int kWalkOrder[kTetrahedronCount][3] = {{2, 1, 0}, {2, 0, 1}, {0, 2, 1},
                                                  {1, 2, 0}, {1, 0, 2}, {0, 1, 2}};

inline Cell CellFor(const GridView &view, uint32_t vA, uint32_t vB, uint32_t vC) {
    const AxisEntry a = view.Axis(0, vA);
    const AxisEntry b = view.Axis(1, vB);
    const AxisEntry c = view.Axis(2, vC);
    const uint32_t f[3] = {static_cast<uint32_t>(a.fraction), static_cast<uint32_t>(b.fraction),
                           static_cast<uint32_t>(c.fraction)};
    const int t = kTetrahedronOf[(f[1] > f[2]) << 2 | (f[0] > f[2]) << 1 | (f[0] > f[1])];
    const uint32_t first = f[kWalkOrder[t][0]];
    const uint32_t second = f[kWalkOrder[t][1]];
    const uint32_t third = f[kWalkOrder[t][2]];
    Cell cell;
    cell.weight[0] = 65536 - first;
    cell.weight[1] = first - second;
    cell.weight[2] = second - third;
    cell.weight[3] = third;
    const uint8_t *base = view.nodeData + a.offset + b.offset + c.offset;
    cell.node[0] = base;
    cell.node[1] = base + view.vertex[t][0];
    cell.node[2] = base + view.vertex[t][1];
    cell.node[3] = base + view.vertex[t][2];
    return cell;
}

// Channels 0..Channels-1 of the cell, byte k of the result = channel k,
// rounded half up. At most 255 × 65536 + 32768 before the shift.
template <int Channels>
inline uint64_t InterpolateCell(const Cell &cell) {
    uint64_t result = 0;
    for (int k = 0; k < Channels; ++k) {
        const uint32_t sum = cell.weight[0] * cell.node[0][k] + cell.weight[1] * cell.node[1][k] +
                             cell.weight[2] * cell.node[2][k] + cell.weight[3] * cell.node[3][k];
        result |= static_cast<uint64_t>((sum + 32768u) >> 16) << (8 * k);
    }
    return result;
}

// Direct-mapped result cache; narrow entries hold one result word, wide
// entries two (channels 0..3 and 4..6).
template <bool Wide>
struct ResultCache {
    static constexpr int32_t kEntryBytes = Wide ? kWideCacheEntryBytes : kCacheEntryBytes;
    uint8_t *block;
    uint8_t *entry = nullptr;

    explicit ResultCache(uint8_t *cacheBlock) : block(cacheBlock) {}

    bool Probe(uint32_t key) {
        const uint32_t slot = CacheSlotOf(key);
        StoreHost<int16_t>(block + kCacheLastSlotOffset, static_cast<int16_t>(slot));
        entry = block + kCacheEntriesOffset + slot * kEntryBytes;
        return LoadHost<uint32_t>(entry) == key;
    }
    uint64_t Result() const {
        uint64_t result = LoadHost<uint32_t>(entry + 4);
        if (Wide) result |= static_cast<uint64_t>(LoadHost<uint32_t>(entry + 8)) << 32;
        return result;
    }
    // Replaces the entry of the latest probe.
    void Store(uint32_t key, uint64_t result) {
        StoreHost<uint32_t>(entry, key);
        StoreHost<uint32_t>(entry + 4, static_cast<uint32_t>(result));
        if (Wide) StoreHost<uint32_t>(entry + 8, static_cast<uint32_t>(result >> 32));
    }
};

struct KeyShifts {
    uint32_t red, green, blue;
    explicit KeyShifts(uint32_t packed)
        : red((packed >> 24) & 31), green((packed >> 16) & 31), blue((packed >> 8) & 31) {}
    uint32_t Key(uint32_t r, uint32_t g, uint32_t b) const {
        return (r << red) | (g << green) | (b << blue);
    }
};

}  // namespace grid_core
