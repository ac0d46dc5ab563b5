// Building a GridTable and its result cache from a colour table's nodes.

#include <cstring>

#include "byte_order.h"
#include "color_grid.h"
#include "inkcommon.h"

namespace {

uint8_t *GridBytes(MemBlock *block) { return static_cast<uint8_t *>(block->data); }

// The checks give AxisIndexFill what it relies on: a first position of 0 ends its downward search
// for every value, and strictly rising positions keep the cell width it divides by above zero. The
// node count is tested first, so positions[nodes - 1] is not read with a negative index.
bool PositionsAreValid(const uint8_t *positions, int32_t nodes) {
    if (nodes < 2 || positions[0] != 0 || positions[nodes - 1] != 255) return false;
    for (int32_t i = 1; i < nodes; ++i) {
        if (positions[i - 1] >= positions[i]) return false;
    }
    return true;
}

// For each input value: the cell it falls in and a 16.16 fraction rounded to
// nearest; the top node (value 255 only) gets fraction 0, so the rounding can
// never reach 65536.
void AxisIndexFill(uint8_t *table, const uint8_t *positions, int32_t nodes) {
    const int32_t strideA = LoadHost<int32_t>(table + kGridStrideAOffset);
    const int32_t strideB = LoadHost<int32_t>(table + kGridStrideBOffset);
    const int32_t strideC = LoadHost<int32_t>(table + kGridStrideCOffset);
    for (int32_t v = 0; v < 256; ++v) {
        // Steps down from the top to the highest node not above v, so a value that equals a node
        // position gets that node with fraction 0.
        int32_t j = nodes - 1;
        while (positions[j] > v) --j;
        int32_t fraction = 0;
        if (j != nodes - 1) {
            const int32_t d = positions[j + 1] - positions[j];
            // Adding half the width before dividing rounds to nearest. With nodes at 32 and 64, v
            // = 40 gives ((8 << 16) + 16) / 32 = 16384, a quarter of the cell.
            fraction = (((v - positions[j]) << 16) + (d >> 1)) / d;
        }
        uint8_t *entry = table + kGridAxisIndexOffset + v * kAxisEntryBytes;
        StoreHost<int32_t>(entry, fraction);
        // Offsets are stored already multiplied by the stride, so CellFor reaches a base node with
        // additions alone. For 9 nodes and 4 channels the strides are 324, 36 and 4, and cell 2
        // stores 648, 72 and 8.
        StoreHost<int32_t>(entry + 4, j * strideA);
        StoreHost<int32_t>(entry + 8, j * strideB);
        StoreHost<int32_t>(entry + 12, j * strideC);
    }
}

// Vertices 1..3 of T0..T5 as unit steps along (A, B, C).
constexpr int kTetrahedronSteps[kTetrahedronCount][3][3] = {
    {{0, 0, 1}, {0, 1, 1}, {1, 1, 1}}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}},
    {{1, 0, 0}, {1, 0, 1}, {1, 1, 1}}, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}},
    {{0, 1, 0}, {1, 1, 0}, {1, 1, 1}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}},
};

// Turns the unit steps into byte offsets from a cell's base node: strides 324, 36 and 4 give T0
// the offsets 4, 40 and 364. The row order must match kWalkOrder, because CellFor picks weights
// and vertices with the same index.
void TetrahedraFill(uint8_t *table) {
    const int32_t stride[3] = {LoadHost<int32_t>(table + kGridStrideAOffset),
                               LoadHost<int32_t>(table + kGridStrideBOffset),
                               LoadHost<int32_t>(table + kGridStrideCOffset)};
    for (int t = 0; t < kTetrahedronCount; ++t) {
        for (int vertex = 0; vertex < 3; ++vertex) {
            const int *step = kTetrahedronSteps[t][vertex];
            const int32_t offset = step[0] * stride[0] + step[1] * stride[1] + step[2] * stride[2];
            StoreHost<int32_t>(table + kGridTetrahedraOffset + t * kTetrahedronBytes + vertex * 4,
                               offset);
        }
    }
}

void DefaultPositions(uint8_t *positions) {
    for (int32_t i = 0; i < kDefaultGridNodes; ++i) positions[i] = DefaultGridPosition(i);
}

// Each entry starts with kEmptyKey and emptyResult, so a probe for any other key misses until a
// result is stored. A pixel whose key equals kEmptyKey would hit and get emptyResult.
int16_t CacheCreate(MemBlock *block, bool wide, uint32_t emptyResult) {
    const int32_t entryBytes = wide ? kWideCacheEntryBytes : kCacheEntryBytes;
    if (MemBlockAlloc(wide ? kWideCacheBytes : kCacheBytes, block) != 0) return ERR_NOMEM;
    uint8_t *cache = static_cast<uint8_t *>(MemBlockLock(block));
    StoreHost<int16_t>(cache + kCacheCapacityOffset, kCacheCapacity);
    StoreHost<int16_t>(cache + kCacheLastSlotOffset, 0);
    for (int32_t i = 0; i < kCacheCapacity; ++i) {
        uint8_t *entry = cache + kCacheEntriesOffset + i * entryBytes;
        StoreHost<uint32_t>(entry, kEmptyKey);
        StoreHost<uint32_t>(entry + 4, emptyResult);
        if (wide) StoreHost<uint32_t>(entry + 8, emptyResult);
    }
    return 0;
}

}  // namespace

// Writes only the header: tag, sizes and strides, with axis C varying fastest. The axis index,
// tetrahedra and node data wait for GridFill, which reads these fields back. Too many channels is
// reported as ERR_NOMEM, like a failed allocation.
int16_t GridCreate(uint8_t channels, uint8_t nodes, MemBlock *block) {
    MemBlockClear(block);
    if (channels > kGridMaxChannels) return ERR_NOMEM;
    const int32_t c = channels;
    const int32_t n = nodes;
    if (MemBlockAlloc(GridTableBytes(c, n), block) != 0) return ERR_NOMEM;
    uint8_t *table = static_cast<uint8_t *>(MemBlockLock(block));
    StoreHost<uint32_t>(table + kGridTagOffset, kGridTag);
    table[kGridChannelsOffset] = channels;
    StoreHost<int32_t>(table + kGridNodeBytesOffset, n * n * n * c);
    table[kGridNodesOffset] = nodes;
    StoreHost<int32_t>(table + kGridStrideAOffset, n * n * c);
    StoreHost<int32_t>(table + kGridStrideBOffset, n * c);
    StoreHost<int32_t>(table + kGridStrideCOffset, c);
    return 0;
}

// Expects a table from GridCreate and node data already interleaved by channel, as many bytes as
// the header states. The tag is checked before any other header field is used.
int16_t GridFill(const uint8_t *nodeData, const uint8_t *positions, MemBlock *block) {
    uint8_t *table = GridBytes(block);
    if (table == nullptr || LoadHost<uint32_t>(table + kGridTagOffset) != kGridTag) {
        return ERR_PARAM;
    }
    const int32_t nodes = table[kGridNodesOffset];
    if (!PositionsAreValid(positions, nodes)) return ERR_PARAM;
    AxisIndexFill(table, positions, nodes);
    TetrahedraFill(table);
    const int32_t nodeBytes = LoadHost<int32_t>(table + kGridNodeBytesOffset);
    if (nodeBytes > 0) std::memcpy(table + kGridNodeDataOffset, nodeData, nodeBytes);
    // Set last, so a table whose positions were rejected is not marked as filled.
    StoreHost<uint32_t>(table + kGridStateOffset, kGridFilled);
    return 0;
}

int16_t GridBuild(ColorContext *ctx, int32_t slotIndex, uint8_t channels, uint8_t count,
                  const uint8_t *positions, const uint8_t *planar) {
    GridSlot &slot = ctx->gridSlots[slotIndex];
    if (count > kMaxGridNodes) return ERR_PARAM;  // would not fit `positions`
    int32_t n = count;
    if (count != 0) {
        std::memcpy(slot.positions, positions, count);
    } else {
        n = kDefaultGridNodes;
        DefaultPositions(slot.positions);
    }
    slot.channels = channels;
    slot.nodes = static_cast<uint8_t>(n);
    const int16_t created = GridCreate(channels, slot.nodes, &slot.grid);
    if (created != 0) return created;

    const int32_t c = channels;
    const int32_t cube = n * n * n;
    auto *scratch = static_cast<uint8_t *>(MemAlloc(cube * c));
    if (scratch == nullptr) return ERR_NOMEM;
    // Colour tables hold one plane per channel, while InterpolateCell reads a node's channels from
    // adjacent bytes. With 4 channels, channel 2 of node 5 moves from planar[2 * cube + 5] to
    // scratch[22].
    for (int32_t k = 0; k < c; ++k) {
        const uint8_t *plane = planar + k * cube;
        for (int32_t i = 0; i < cube; ++i) scratch[i * c + k] = plane[i];
    }
    const int16_t filled = GridFill(scratch, slot.positions, &slot.grid);
    // Freed before the status is looked at, so both outcomes release it.
    MemFree(scratch);
    if (filled != 0) return filled;

    const bool correction = slotIndex == kGridSlotCorrection;
    // The width chosen here must agree with the readers: Corrector uses narrow entries, and
    // Convert switches to wide ones above 4 channels.
    if (correction || channels < 5) {
        return CacheCreate(&slot.cache, false,
                           correction ? kCorrectionEmptyResult : kConversionEmptyResult);
    }
    return CacheCreate(&slot.wideCache, true, kConversionEmptyResult);
}

// Returns 1 on a hit and records the slot either way. entryBytes must be the size the cache was
// created with, or the slot address lands inside another entry.
int16_t CacheProbe(uint32_t key, uint8_t *cache, int32_t entryBytes) {
    const uint32_t slot = CacheSlotOf(key);
    StoreHost<int16_t>(cache + kCacheLastSlotOffset, static_cast<int16_t>(slot));
    return LoadHost<uint32_t>(cache + kCacheEntriesOffset + slot * entryBytes) == key ? 1 : 0;
}
