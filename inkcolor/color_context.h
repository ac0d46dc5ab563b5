// The colour context: every piece of state of the colour library, created by
// WC4Init and freed by WC4Close, plus the initialisation record it is filled
// from. The C interface sees it only as an opaque pointer.
#pragma once

#include <cstdint>

#include "container.h"
#include "driver_params.h"
#include "formats/color_table_format.h"
#include "inkcolor.h"
#include "platform.h"
#include "print_mode.h"

struct FastKernelSet;

constexpr int kCurveSize = 256;
constexpr int kMaxGridNodes = kColorTableMaxNodes;
constexpr int kProfileNameSize = kExtendedProfileNameSize;
static_assert(kModeRecordNameSize == kProfileNameSize, "both profile names fill one answer");
constexpr int kGridSlotConversion = 0;
constexpr int kGridSlotCorrection = 1;
// Shift of R, G and B in a cache key, one per byte from the top: the key is
// (R << 8) | (G << 16) | (B << 24), so byte 0 of every key is zero.
constexpr uint32_t kKeyShifts = 0x08101800u;

// One interpolation grid with its result cache.
struct GridSlot {
    uint8_t channels;                  // output channels per node
    uint8_t nodes;                     // nodes per axis
    uint8_t positions[kMaxGridNodes];  // input value of each node, one list for all axes
    MemBlock grid;                     // the GridTable (color_grid.h)
    MemBlock cache;                    // 8-byte entries: slot 1, or slot 0 with < 5 channels
    MemBlock wideCache;                // 12-byte entries: slot 0 with 5 or more channels
};

// The initialisation record: built by WC4Init, completed while the tables
// load, then kept whole in the context.
struct ColorSetup {
    DriverParams params;  // the caller's first 190 bytes
    ModeRecord record;    // the decoded print-mode record
    int16_t gamma;        // the caller's gamma; 14 after a format-2 or choice-3 correction table
    int16_t balance[4];   // cyan, magenta, yellow, black adjustments in force
    int16_t density;
    int16_t channelCount;       // 3 for RGB output, else the print mode's active ink count
    int16_t correctionTableId;  // 0 = no correction grid
    int16_t inkTableId;
    int16_t correctionChoice;
    // Loaded when hasExtendedRecord is 1, zero otherwise. The 16-bit words at
    // 0 and 2 and the 32-bit words at 76, 80 and 84 (the search result) are
    // held in host order.
    uint8_t extendedRecord[kExtendedRecordSize];
    uint16_t noBlackBalance;     // format flag bit 16
    uint16_t hasExtendedRecord;  // format flag bit 17
    uint16_t inputCurveKind;     // format flag bits 18-19
    DbFile database;             // open only while the tables load
    DbQuery query;               // the request used for every table read
};

struct ColorContext {
    MemBlock self;                           // the block that holds this context
    uint8_t gammaCurve[kCurveSize];          // input curve of the correction grid
    uint8_t inputCurve[kCurveSize];          // first curve of the conversion chain
    int16_t initResult;                      // 1 when colorAdjust was 1, else 0
    uint8_t componentCurves[3][kCurveSize];  // cyan, magenta, yellow remainders
    uint8_t greyCurve[kCurveSize];           // the common (black) part
    uint8_t *lookupTable;                    // data of lookupBlock while a lookup table is prepared
    int16_t channelCount;                    // output channels: 1, 3 (RGB output), 4, 6 or 7
    MemBlock lookupBlock;
    DriverParams lastParams;  // parameters of the successful initialisation
    ColorSetup setup;
    GridSlot gridSlots[2];  // kGridSlotConversion, kGridSlotCorrection
    uint32_t keyShifts;     // kKeyShifts
    // Chosen at set-up (kernel_choice.cpp): the vector kernels, or null for
    // the portable loops. What they read beyond the grid and the cache: for
    // each axis and input byte, the axis entry reached through the input
    // curve, (fraction - 32768) in the high half and the byte offset of the
    // cell's lower node in the low half (the balance curves being identities).
    const FastKernelSet *fastKernels;
    uint32_t foldedAxes[3][256];
};

// 1 when the caller asked for RGB output instead of ink amounts.
inline int16_t ContextRgbOutputMode(const ColorContext *ctx) {
    return INK_PARAM(&ctx->setup.params, rgbOutputMode);
}

inline int16_t ContextColorAdjust(const ColorContext *ctx) {
    return INK_PARAM(&ctx->setup.params, colorAdjust);
}

inline bool GridSlotHasGrid(const GridSlot &slot) { return slot.grid.data != nullptr; }
