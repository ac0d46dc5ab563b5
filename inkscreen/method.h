// The interface every halftoning method implements, and the records the
// framework hands to a method's set-up.
#pragma once

#include <cstdint>

#include "platform.h"
#include "tooling/inkscreen_tooling.h"

// Returned by a method's init to drop its plane quietly.
constexpr int32_t ERR_SKIP_PLANE = -412;

constexpr int32_t kMethodKindPlane = 0;      // init / binarize per plane
constexpr int32_t kMethodKindComponent = 1;  // sees all planes in one call
constexpr int kHalftonePlanes = 8;

// planeFlags bits.
constexpr int32_t kPlaneFlagSingleSubDot = 0x1;
constexpr int32_t kPlaneFlagExportMask = 0x300;
constexpr int32_t kPlaneFlagExportHs = 0x100;     // screenMode 256
constexpr int32_t kPlaneFlagExportPlain = 0x200;  // matrixOutput 1
constexpr int32_t kPlaneFlagScreenOption = 0x400;
inline int32_t PlaneVariantOf(int32_t planeFlags) { return (planeFlags >> 16) & 0xF; }

struct HalftoneCommon {
    int32_t reserved;
    int32_t activePlanes;
    int32_t inputResolutionX;
    int32_t inputResolutionY;
    int32_t outputResolutionX;
    int32_t outputResolutionY;
    int32_t sampleBits;  // 8
    int32_t maxWidth;
    int32_t bandHeight;
    int32_t initialStatus;  // -128
    MemBlock commonTable;   // the common table node
};

struct PlaneSetup {
    int32_t reserved;
    int32_t bitsPerDot;
    int32_t levels;
    int32_t planeFlags;
    MemBlock planeTable;  // the plane table node, or empty
};

struct MethodInitArgs {
    int32_t planeIndex;
    int32_t activePlanes;
    int32_t methodIndex;
    int32_t inputResolutionX;
    int32_t inputResolutionY;
    int32_t outputResolutionX;
    int32_t outputResolutionY;
    int32_t bitsPerDot;
    int32_t levels;
    int32_t planeFlags;
    int32_t maxWidth;
    int32_t bandHeight;
    const uint8_t *commonTables;  // common table node (checked, host order)
    const uint8_t *planeTables;   // plane table node, or null
    MemBlock *planeStates;        // the handle's eight state blocks
};

// 0, ERR_SKIP_PLANE, a negative status, or a positive export size in bytes.
using MethodInit = int32_t (*)(const MethodInitArgs *args, MemBlock *state);
using MethodBinarize = int32_t (*)(const uint8_t *src, uint8_t *dst, int32_t count, int32_t x,
                                   int32_t y, int32_t stride, MemBlock *state);
using MethodClose = void (*)(MemBlock *state);
using MethodExport = int32_t (*)(void *destination, MemBlock *state);
using MethodInitComponent = int32_t (*)(int32_t plane, const HalftoneCommon *common,
                                        PlaneSetup *setups, MemBlock *state);
using MethodBinarizeComponent = int32_t (*)(const uint8_t *const sources[8],
                                            uint8_t *const destinations[8], int32_t ends[8],
                                            int32_t starts[8], int32_t y, int32_t stride,
                                            MemBlock *state);

struct MethodDescriptor {
    int32_t kind;
    MethodInit init;
    MethodBinarize binarize;
    MethodClose close;
    MethodExport exportTable;
    MethodInitComponent initComponent;
    MethodBinarizeComponent binarizeComponent;
};

// The constant table of the methods, addressed by MethodIndex.
extern const MethodDescriptor kMethodTable[kMethodCount];
