// The in-memory grid of a colour table and its result cache.
#pragma once

#include <cstdint>

#include "color_context.h"
#include "formats/color_table_format.h"
#include "platform.h"

// GridTable: a packed byte layout, multi-byte fields in host order.
constexpr uint32_t kGridTag = 0xD6A32E10u;
constexpr uint32_t kGridFilled = 0x7AEDF393u;
constexpr int32_t kGridTagOffset = 0;
constexpr int32_t kGridStateOffset = 4;
constexpr int32_t kGridChannelsOffset = 8;
constexpr int32_t kGridNodeBytesOffset = 9;
constexpr int32_t kGridNodesOffset = 13;
constexpr int32_t kGridStrideAOffset = 14;  // n² × channels, first axis (R)
constexpr int32_t kGridStrideBOffset = 18;  // n × channels, second axis (G)
constexpr int32_t kGridStrideCOffset = 22;  // channels, third axis (B)
constexpr int32_t kGridAxisIndexOffset = 26;
constexpr int32_t kAxisEntryBytes = 16;  // fraction, offsetA, offsetB, offsetC (int32 each)
constexpr int32_t kGridTetrahedraOffset = 4122;
constexpr int32_t kTetrahedronCount = 6;
constexpr int32_t kTetrahedronBytes = 12;  // offsets of vertices 1, 2, 3 (int32 each)
constexpr int32_t kGridNodeDataOffset = 4194;
constexpr int32_t kGridMaxChannels = 16;

// Bytes of a GridTable for c channels and n nodes: header and node data, and
// behind the nodes one step along every axis of zero slack, which the far
// vertices of a cell at value 255 read with weight zero.
constexpr int32_t GridTableBytes(int32_t channels, int32_t nodes) {
    return 4195 + channels * (nodes * nodes * nodes + nodes * nodes + nodes + 1);
}

// Result caches: capacity and lastSlot (int16 each), then 4096 entries of a
// key and a result word (cache) or a key and two result words (wideCache).
// Result byte k is output channel k; the wide form holds channels 4..6 in
// bytes 0..2 of its second word.
constexpr int32_t kCacheCapacity = 4096;
constexpr int32_t kCacheCapacityOffset = 0;
constexpr int32_t kCacheLastSlotOffset = 2;
constexpr int32_t kCacheEntriesOffset = 4;
constexpr int32_t kCacheEntryBytes = 8;
constexpr int32_t kWideCacheEntryBytes = 12;
constexpr int32_t kCacheBytes = kCacheEntriesOffset + kCacheCapacity * kCacheEntryBytes;
constexpr int32_t kWideCacheBytes = kCacheEntriesOffset + kCacheCapacity * kWideCacheEntryBytes;
// White's key: where every cache entry and each call's previous key start.
constexpr uint32_t kEmptyKey = 0xFFFFFF00u;
constexpr uint32_t kConversionEmptyResult = 0;            // slot 0: no ink
constexpr uint32_t kCorrectionEmptyResult = 0xFFFFFFFFu;  // slot 1: white

// The 12-bit slot of a key: G_low × 256 + B_low × 16 + R_low.
inline uint32_t CacheSlotOf(uint32_t key) {
    return (((key >> 20) | (key << 4)) & 0xF0u) | ((key >> 8) & 0xF0Fu);
}

// Allocates an empty GridTable. 0, or ERR_NOMEM (also for > 16 channels).
int16_t GridCreate(uint8_t channels, uint8_t nodes, MemBlock *block);
// Fills a created table from node-interleaved data (n³ × channels bytes) and
// n positions. 0, or ERR_PARAM for a block that GridCreate did not make or
// positions that do not rise strictly from 0 to 255.
int16_t GridFill(const uint8_t *nodeData, const uint8_t *positions, MemBlock *block);
// Builds grid and cache of one slot from planar node data. count 0 means the
// default 17-node grid; more than 64 nodes is ERR_PARAM. 0, ERR_PARAM or ERR_NOMEM.
int16_t GridBuild(ColorContext *ctx, int32_t slot, uint8_t channels, uint8_t count,
                  const uint8_t *positions, const uint8_t *planar);
// 1 when the key's slot holds the key, else 0; stores the slot in lastSlot.
// entryBytes is kCacheEntryBytes or kWideCacheEntryBytes.
int16_t CacheProbe(uint32_t key, uint8_t *cache, int32_t entryBytes);
