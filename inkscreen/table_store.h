// Halftone tables from the database: blob reading, node check and byte-order
// conversion, unscrambling, the compact layouts, and tone-curve lookup.
#pragma once

#include <cstdint>

#include "inkcommon.h"
#include "node.h"
#include "platform.h"

// Reads table `id` of the halftone store into `block` (checked, host order).
int16_t HtTableRead(int32_t id, const DriverParams *params, const char *databaseName,
                    MemBlock *block, int32_t *length);
// Checks a node of `available` bytes (recursively), converting byte order
// when `convert` is set and unscrambling scrambled nodes in place. Each
// distinct node and array is checked and converted once, however many items
// name it, and the whole check looks at each byte of the blob a bounded
// number of times. 0, ERR_PARAM, or ERR_NOMEM when its records cannot be had.
int16_t NodeCheck(uint8_t *node, uint32_t available, bool convert);

// What one check did, for the tests that bound its work.
struct NodeCheckCost {
    uint32_t nodesChecked = 0;    // distinct nodes checked
    uint32_t nodesRevisited = 0;  // items that named a node checked before
    uint64_t itemsChecked = 0;
    uint64_t bytesLookedAt = 0;  // headers, items, array elements, scrambled bodies
};
int16_t NodeCheck(uint8_t *node, uint32_t available, bool convert, NodeCheckCost *cost);
// Unscrambles the body of a node whose scrambled flag is set.
int16_t NodeUnscramble(uint8_t *node, uint32_t totalSize);
int16_t CommonTableLoad(int32_t id, const char *databaseName, const DriverParams *params,
                        MemBlock *block);
int16_t PlaneTableLoad(int32_t id, const char *databaseName, const DriverParams *params,
                       MemBlock *block);
// Builds the node equivalent of a compact layout (a blob without the node
// magic). Exposed for the tests and fuzzers.
int16_t CommonTableFromCurves(const uint8_t *blob, int32_t length, MemBlock *block);
int16_t PlaneTableFromCompact(const uint8_t *blob, int32_t length, MemBlock *block);
// Copies plane `plane`'s 256-entry tone curve out of a "HTTCS000" node.
int16_t ToneCurveFind(const uint8_t *commonTable, int32_t plane, int16_t curve[256]);
// Opens a node that the loaders produced (its totalSize was bounded by its
// block at load time).
bool NodeOpenLoaded(const uint8_t *node, NodeView *view);
