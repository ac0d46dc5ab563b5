// The halftone context behind the caller's opaque HalftoneHandle pointer,
// and the framework operations that the exports share.
#pragma once

#include <cstdint>

#include "inkscreen.h"
#include "method.h"
#include "platform.h"

constexpr uint32_t kHandleOpenTag = 0x4F50454E;       // 'OPEN' while the handle is valid
constexpr uint32_t kInitStatePlanes = 0x494E4954;     // 'INIT': set up by HT2Init
constexpr uint32_t kInitStateComponent = 0x12345678;  // set up by HT2InitComponent
constexpr int32_t kNoFormatCode = -128;               // matches no plane-order row

// Which method serves a plane. bitsPerDot 0 = the plane is disabled.
struct PlaneSlot {
    int32_t methodIndex;
    int32_t bitsPerDot;
};

struct HalftoneHandle {
    MemBlock self;  // owns this record (ContextAlloc)
    uint32_t openTag;
    uint32_t initState;
    int32_t activePlanes;
    int32_t maxWidth;
    int32_t formatCode;  // ColorFormat code of the remembered plane-order row
    int16_t formatPlaneCount;
    int16_t planePosition[kHalftonePlanes];  // -1 = the format has no such plane
    MemBlock states[kHalftonePlanes];        // per-plane method state
    PlaneSlot slots[kHalftonePlanes];
    MemBlock exportBlocks[kHalftonePlanes];  // per-plane exported table copy
};

// A handle that HT2Open made and HT2Close has not yet freed.
inline bool HandleIsOpen(const HalftoneHandle *handle) {
    return handle != nullptr && handle->openTag == kHandleOpenTag;
}

// The descriptor of a slot's method, or null for an index outside the table.
inline const MethodDescriptor *SlotMethod(const PlaneSlot &slot) {
    if (slot.methodIndex < 0 || slot.methodIndex >= kMethodCount) return nullptr;
    return &kMethodTable[slot.methodIndex];
}

// Closes every plane's method state, frees the export blocks and empties all
// plane fields; initState and activePlanes return to 0.
void HandleReset(HalftoneHandle *handle);

struct HalftonePlaneEntry;
// The planeFlags a plane's method sees: the entry's flags and variant, and
// the export and screen options of the caller's parameters.
int32_t PlaneFlagsOf(const HalftonePlaneEntry &entry, const DriverParams *params);

// The values every method of one set-up sees (the common table block is left
// as it is).
void HalftoneCommonFill(const DriverParams *params, int32_t activePlanes, int32_t maxWidth,
                        HalftoneCommon *common);
// The arguments of a per-plane method's init for `plane`.
MethodInitArgs MethodInitArgsOf(int32_t plane, int32_t methodIndex, const HalftoneCommon &common,
                                const PlaneSetup &setup, const uint8_t *commonTable,
                                MemBlock *planeStates);

// Copies a node of `size` bytes (byte order of the file) into `block` and
// checks it as the loaders do; the block stays empty on a refusal.
int16_t CheckedNodeCopy(const uint8_t *node, uint32_t size, MemBlock *block);
