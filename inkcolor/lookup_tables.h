// Lookup tables of the inputs that are not plain RGB or grey bytes: 16-bit
// 5-5-5 pixels, palette indices and 1-bit pixels, and grey input in the
// curve-only RGB output. WC4InitColorConversion prepares one table at a time
// into the context's lookupBlock; the conversion front ends read it.
#pragma once

#include <cstdint>

#include "color_context.h"
#include "inkcolor.h"

// Input kinds of WC4InitColorConversion.
constexpr uint32_t kInputKindDirect = INK_INPUT_DIRECT;    // RGB and grey bytes: no table
constexpr uint32_t kInputKindRgb555 = INK_INPUT_RGB555;    // layout 4
constexpr uint32_t kInputKindIndexed = INK_INPUT_INDEXED;  // layout 7
constexpr uint32_t kInputKindBitmap = INK_INPUT_BITMAP;    // layout 10
constexpr uint32_t kInputKindGrey = INK_INPUT_GREY_RGB;    // layout 9 in the curve-only RGB output
constexpr uint32_t kInputKindCount = 5;

constexpr int32_t kRgb555Entries = 32768;
constexpr int32_t kPaletteEntries = 256;
constexpr int32_t kBitmapEntries = 2;
constexpr int32_t kGreyEntries = 256;
constexpr int32_t kPaletteEntryBytes = INK_PALETTE_ENTRY_BYTES;  // blue, green, red, unused
constexpr int32_t kRgbEntryBytes = 4;                            // R, G, B, 0

// A prepared table as the front ends see it. Every entry holds the result of
// converting its colour alone. The ink part holds channels 0..inkEntryBytes-1
// (a one-ink context: 0, 0, 0, black); the RGB part, present only in a
// curve-only RGB output context, holds R, G, B, 0.
struct LookupTableView {
    uint32_t inputKind;
    int32_t entryCount;
    int32_t inkEntryBytes;  // 4, 6 or 7
    const uint8_t *ink;
    const uint8_t *rgb;  // null outside the curve-only RGB output
};

// Builds the table of `inputKind` (1..4). 0, ERR_PARAM (no palette for kinds
// 2 and 3) or ERR_NOMEM. A failure, or a context whose inks have no
// conversion to fill a table from, leaves no table prepared. The result
// caches are as they were before the call.
int16_t LookupTablePrepare(ColorContext *ctx, uint32_t inputKind, const uint8_t *palette);
// Frees the prepared table, if any.
void LookupTableRelease(ColorContext *ctx);
// The prepared table when it was built for `inputKind`; false otherwise.
bool LookupTableFind(const ColorContext *ctx, uint32_t inputKind, LookupTableView *view);
