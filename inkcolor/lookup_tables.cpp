#include "lookup_tables.h"

#include <cstring>

#include "color_grid.h"
#include "formats/pixel_layouts.h"
#include "front_end.h"
#include "inkcolor.h"
#include "kernels.h"

namespace {

// Stored at the start of lookupBlock, entries behind it.
struct LookupTableHeader {
    uint32_t inputKind;
    int32_t entryCount;
    int32_t inkEntryBytes;
    int32_t inkOffset;  // from the start of the block
    int32_t rgbOffset;  // 0 = no RGB part
};

constexpr int32_t kHeaderBytes = 32;
static_assert(sizeof(LookupTableHeader) <= kHeaderBytes, "header must fit its slot");

struct Rgb {
    uint8_t r, g, b;
};

// Converts one colour, given as a layout-3 pixel, into one ink entry.
using InkEntryConverter = void (*)(ColorContext *ctx, const uint8_t *pixel, uint8_t *entry);

// RGB entries: R, G, B at bytes 0, 1, 2 of kRgbEntryBytes.
constexpr ColorFormatRow kRgbEntryRow = {{0, 1, 2, kNoChannel, kNoChannel, kNoChannel, kNoChannel},
                                         kRgbEntryBytes};

// One layout-3 pixel, as a one-pixel run.
SourceRun OnePixel(const uint8_t *pixel) {
    return {pixel, ColorFormatFind(kFormatRgb).bytesPerPixel, 1};
}

// One pixel per call: each colour is converted as the first pixel of its
// own call, so white always gives the no-ink result. Ink entries hold
// channel k at byte k, as layouts 13, 16 and 19 do.
void ConvertWithGrid4(ColorContext *ctx, const uint8_t *pixel, uint8_t *entry) {
    InterpolateRgb4(ColorFormatFind(kFormatRgb), ColorFormatFind(kFormatInk4), OnePixel(pixel),
                    entry, ctx);
}

void ConvertWithGrid6(ColorContext *ctx, const uint8_t *pixel, uint8_t *entry) {
    InterpolateRgb6(ColorFormatFind(kFormatRgb), ColorFormatFind(kFormatInk6), OnePixel(pixel),
                    entry, ctx);
}

void ConvertWithGrid7(ColorContext *ctx, const uint8_t *pixel, uint8_t *entry) {
    InterpolateRgb7(ColorFormatFind(kFormatRgb), ColorFormatFind(kFormatInk7), OnePixel(pixel),
                    entry, ctx);
}

// A one-ink context has no grid: the colour's luminance takes the grey path.
void ConvertToBlack(ColorContext *ctx, const uint8_t *pixel, uint8_t *entry) {
    const uint32_t luminance = (77u * pixel[0] + 151u * pixel[1] + 28u * pixel[2] + 128u) >> 8;
    entry[0] = entry[1] = entry[2] = 0;
    entry[3] = ctx->greyCurve[ctx->inputCurve[luminance]];
}

struct ConverterChoice {
    InkEntryConverter convert;
    int32_t inkEntryBytes;
};

bool ChooseConverter(const ColorContext *ctx, ConverterChoice *choice) {
    if (ctx->channelCount == 1) {
        *choice = {ConvertToBlack, 4};
        return true;
    }
    switch (ContextGridChannels(ctx)) {
        case 4:
            *choice = {ConvertWithGrid4, 4};
            return true;
        case 6:
            *choice = {ConvertWithGrid6, 6};
            return true;
        case 7:
            *choice = {ConvertWithGrid7, 7};
            return true;
        default:
            return false;
    }
}

int32_t EntryCountOf(uint32_t inputKind) {
    switch (inputKind) {
        case kInputKindRgb555:
            return kRgb555Entries;
        case kInputKindIndexed:
            return kPaletteEntries;
        case kInputKindBitmap:
            return kBitmapEntries;
        default:
            return kGreyEntries;
    }
}

uint8_t Widen5(uint32_t v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }

Rgb EntryColor(uint32_t inputKind, int32_t index, const uint8_t *palette) {
    const uint32_t i = static_cast<uint32_t>(index);
    switch (inputKind) {
        case kInputKindRgb555:
            return {Widen5((i >> 10) & 31u), Widen5((i >> 5) & 31u), Widen5(i & 31u)};
        case kInputKindIndexed:
        case kInputKindBitmap: {
            const uint8_t *bgrx = palette + index * kPaletteEntryBytes;
            return {bgrx[2], bgrx[1], bgrx[0]};
        }
        default:
            return {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)};
    }
}

void FillEntries(ColorContext *ctx, const LookupTableHeader &header, const uint8_t *palette,
                 InkEntryConverter convert, uint8_t *block) {
    const bool correct = ContextColorAdjust(ctx) == 1;
    uint8_t *ink = block + header.inkOffset;
    uint8_t *rgb = header.rgbOffset != 0 ? block + header.rgbOffset : nullptr;
    for (int32_t i = 0; i < header.entryCount; ++i) {
        const Rgb color = EntryColor(header.inputKind, i, palette);
        uint8_t pixel[3] = {color.r, color.g, color.b};
        if (correct) WC4BitmapColorCorrection(kFormatRgb, pixel, pixel, 1, 0, 0, ctx);
        convert(ctx, pixel, ink + i * header.inkEntryBytes);
        if (rgb) {
            CurveRgbToRgb(ColorFormatFind(kFormatRgb), kRgbEntryRow, OnePixel(pixel),
                          rgb + i * kRgbEntryBytes, ctx);
        }
    }
}

// Filling a table converts every entry's colour, which would leave those
// colours in the result caches and change what a later white pixel gives
// (its starting entry in slot 4095 could be replaced). The caches are copied
// aside and put back, so preparing a table leaves conversions unaffected.
constexpr int kKeptCacheCount = 3;  // slot 0's narrow and wide cache, slot 1's cache

struct KeptCaches {
    uint8_t *block[kKeptCacheCount];
    int32_t bytes[kKeptCacheCount];
    uint8_t *copy;
};

KeptCaches CachesOf(ColorContext *ctx) {
    GridSlot &conversion = ctx->gridSlots[kGridSlotConversion];
    GridSlot &correction = ctx->gridSlots[kGridSlotCorrection];
    return {{static_cast<uint8_t *>(conversion.cache.data),
             static_cast<uint8_t *>(conversion.wideCache.data),
             static_cast<uint8_t *>(correction.cache.data)},
            {kCacheBytes, kWideCacheBytes, kCacheBytes},
            nullptr};
}

bool CachesSave(KeptCaches *kept) {
    int32_t total = 0;
    for (int i = 0; i < kKeptCacheCount; ++i) total += kept->block[i] ? kept->bytes[i] : 0;
    if (total == 0) return true;
    kept->copy = static_cast<uint8_t *>(MemAlloc(total));
    if (kept->copy == nullptr) return false;
    for (int i = 0, at = 0; i < kKeptCacheCount; ++i) {
        if (!kept->block[i]) continue;
        std::memcpy(kept->copy + at, kept->block[i], kept->bytes[i]);
        at += kept->bytes[i];
    }
    return true;
}

void CachesRestore(KeptCaches *kept) {
    if (kept->copy == nullptr) return;
    for (int i = 0, at = 0; i < kKeptCacheCount; ++i) {
        if (!kept->block[i]) continue;
        std::memcpy(kept->block[i], kept->copy + at, kept->bytes[i]);
        at += kept->bytes[i];
    }
    MemFree(kept->copy);
    kept->copy = nullptr;
}

bool NeedsPalette(uint32_t inputKind) {
    return inputKind == kInputKindIndexed || inputKind == kInputKindBitmap;
}

}  // namespace

int16_t LookupTablePrepare(ColorContext *ctx, uint32_t inputKind, const uint8_t *palette) {
    LookupTableView existing;
    // Tables without a palette depend on the context alone and can be kept.
    if (!NeedsPalette(inputKind) && LookupTableFind(ctx, inputKind, &existing)) return 0;
    LookupTableRelease(ctx);
    if (NeedsPalette(inputKind) && palette == nullptr) return ERR_PARAM;
    ConverterChoice choice;
    // Inks without a conversion (2, 5, 8 ...) have no table; their lookup
    // paths are refused when used.
    if (!ChooseConverter(ctx, &choice)) return 0;

    LookupTableHeader header;
    header.inputKind = inputKind;
    header.entryCount = EntryCountOf(inputKind);
    header.inkEntryBytes = choice.inkEntryBytes;
    header.inkOffset = kHeaderBytes;
    const int32_t inkBytes = header.entryCount * header.inkEntryBytes;
    const bool withRgb = ContextIsCurveOnly(ctx);
    header.rgbOffset = withRgb ? kHeaderBytes + inkBytes : 0;
    const int32_t size =
        kHeaderBytes + inkBytes + (withRgb ? header.entryCount * kRgbEntryBytes : 0);

    KeptCaches kept = CachesOf(ctx);
    if (!CachesSave(&kept)) return ERR_NOMEM;
    if (MemBlockAlloc(size, &ctx->lookupBlock) != 0) {
        CachesRestore(&kept);
        return ERR_NOMEM;
    }
    auto *block = static_cast<uint8_t *>(MemBlockLock(&ctx->lookupBlock));
    FillEntries(ctx, header, palette, choice.convert, block);
    CachesRestore(&kept);
    std::memcpy(block, &header, sizeof header);
    ctx->lookupTable = block;
    return 0;
}

void LookupTableRelease(ColorContext *ctx) {
    if (ctx->lookupTable) MemBlockUnlock(&ctx->lookupBlock);
    MemBlockFree(&ctx->lookupBlock);
    ctx->lookupTable = nullptr;
}

bool LookupTableFind(const ColorContext *ctx, uint32_t inputKind, LookupTableView *view) {
    if (ctx->lookupTable == nullptr) return false;
    LookupTableHeader header;
    std::memcpy(&header, ctx->lookupTable, sizeof header);
    if (header.inputKind != inputKind) return false;
    view->inputKind = header.inputKind;
    view->entryCount = header.entryCount;
    view->inkEntryBytes = header.inkEntryBytes;
    view->ink = ctx->lookupTable + header.inkOffset;
    view->rgb = header.rgbOffset != 0 ? ctx->lookupTable + header.rgbOffset : nullptr;
    return true;
}
