// Creating, keeping and freeing the colour context.

#include <cstring>
#include <initializer_list>

#include "color_context.h"
#include "color_loading.h"
#include "driver_params.h"
#include "fast_kernels.h"
#include "inkcolor.h"
#include "print_mode.h"

namespace {

// Builds a colour context from the driver parameters, keeps it while they stay the same, and frees
// it. Creation gathers the parameters and the mode record into a local setup, derives the
// settings, then opens the colour database just long enough to load the tables. The finished
// context holds the setup and a copy of the parameters, and a reset compares that copy with the
// new parameters to decide between reuse and rebuild. Failed builds and rebuilds release the
// context through the same close routine, so every block it owns must be in a freeable state from
// the start.
constexpr uint32_t kFlagNoBlackBalance = 1u << 16;
constexpr uint32_t kFlagExtendedRecord = 1u << 17;
constexpr int kInputCurveKindShift = 18;

// Zeroing comes first because SetupDerive writes the balance only under some conditions and relies
// on zero otherwise.
void SetupFromRecord(const DriverParams *params, const ModeRecord &record, ColorSetup *setup) {
    std::memset(setup, 0, sizeof *setup);
    std::memcpy(&setup->params, params, kDriverParamsSize);
    setup->record = record;
}

// The caller's adjustments count only with colorAdjust set, and the
// balance also only without a screen option.
void SetupDerive(ColorSetup *setup) {
    const DriverParams *params = &setup->params;
    const ModeRecord &record = setup->record;
    const bool adjust = INK_PARAM(params, colorAdjust) != 0;
    setup->gamma = INK_PARAM(params, gamma);
    setup->density = INK_PARAM(params, density);
    setup->correctionChoice = adjust ? INK_PARAM(params, correctionChoice) : 0;
    setup->noBlackBalance = (record.formatFlags & kFlagNoBlackBalance) ? 1 : 0;
    setup->hasExtendedRecord = (record.formatFlags & kFlagExtendedRecord) ? 1 : 0;
    // Two bits wide, giving 0 to 3: formatFlags 0x80000 shifted right by 18 gives 2.
    setup->inputCurveKind = static_cast<uint16_t>((record.formatFlags >> kInputCurveKindShift) & 3);
    if (INK_PARAM(params, screenOption) == 0 && adjust) {
        setup->balance[0] = INK_PARAM(params, cyanBalance);
        setup->balance[1] = INK_PARAM(params, magentaBalance);
        setup->balance[2] = INK_PARAM(params, yellowBalance);
        setup->balance[3] = INK_PARAM(params, blackBalance);
    }
    // Must follow the block above, since it overrides a black balance the caller supplied.
    if (setup->noBlackBalance) setup->balance[3] = 0;
    // Choices other than 2 and 3 keep the record's first table, including the 0 used when
    // colorAdjust is off.
    int32_t correctionTable = record.correctionTable;
    if (setup->correctionChoice == 2) correctionTable = record.correctionTable2;
    if (setup->correctionChoice == 3) correctionTable = record.correctionTable3;
    setup->correctionTableId = static_cast<int16_t>(correctionTable);
    setup->inkTableId = static_cast<int16_t>(record.inkTable);
    // RGB output fixes three channels whatever the record says; otherwise only the low byte
    // counts, so 0x0104 gives 4.
    setup->channelCount = INK_PARAM(params, rgbOutputMode) == 1
                              ? 3
                              : static_cast<int16_t>(record.activePlaneCount & 0xFF);
}

void ContextClearBlocks(ColorContext *ctx) {
    MemBlockClear(&ctx->lookupBlock);
    for (GridSlot &slot : ctx->gridSlots) {
        MemBlockClear(&slot.grid);
        MemBlockClear(&slot.cache);
        MemBlockClear(&slot.wideCache);
    }
}

int16_t TablesLoad(ColorContext *ctx, ColorSetup *setup) {
    BalanceCurvesBuild(ctx, *setup);
    ctx->keyShifts = kKeyShifts;
    int16_t status = CorrectionTableLoad(ctx, setup);
    if (status == 0) status = InkTableLoad(ctx, setup);
    if (status == 0) status = ExtendedRecordLoad(setup);
    if (status == 0) ConversionKernelsChoose(ctx);
    return status;
}

void ContextDiscard(ColorContext **handle) {
    WC4Close(*handle);
    *handle = nullptr;
}

uint16_t Word(const DriverParams *params, size_t offset) {
    return ParamField<uint16_t>(params, offset);
}

bool WordsEqual(const DriverParams *a, const DriverParams *b, size_t offset) {
    return Word(a, offset) == Word(b, offset);
}

// The parameters that shape the context; colorAdjust itself, the database
// name, the directory and the mode selectors are not among them.
bool ParamsUnchanged(const DriverParams *now, const DriverParams *kept) {
    // Compares 16-bit words up to and including outputResolutionY, so a field added before that
    // point is covered automatically, while one added after it must be listed below.
    for (size_t offset = 0; offset <= offsetof(DriverParams, outputResolutionY); offset += 2) {
        if (!WordsEqual(now, kept, offset)) return false;
    }
    if (INK_PARAM(now, colorAdjust) == 1) {
        for (size_t offset :
             {offsetof(DriverParams, correctionChoice), offsetof(DriverParams, gamma),
              offsetof(DriverParams, cyanBalance), offsetof(DriverParams, magentaBalance),
              offsetof(DriverParams, yellowBalance), offsetof(DriverParams, blackBalance)}) {
            if (!WordsEqual(now, kept, offset)) return false;
        }
    }
    return WordsEqual(now, kept, offsetof(DriverParams, density)) &&
           WordsEqual(now, kept, offsetof(DriverParams, rgbOutputMode)) &&
           INK_PARAM(now, reserved134) == INK_PARAM(kept, reserved134);
}

}  // namespace

// Errors in the parameters or mode record return before the handle is touched. After that the
// handle is overwritten without freeing what it held, so an existing context must be closed first,
// as WC4Reset does.
int16_t WC4Init(ColorContext **handle, const DriverParams *params) {
    if (params == nullptr) return ERR_PARAM;
    const int32_t version = ModeTableVersion(params);
    if (version < 0) return static_cast<int16_t>(version);
    if (version > 2) return ERR_FILE;
    ModeRecord record;
    const int16_t read = ModeRecordRead(params, &record);
    if (read != 0) return read;

    ColorSetup setup;
    SetupFromRecord(params, record, &setup);

    if (handle == nullptr) return ERR_PARAM;
    *handle = nullptr;
    auto *ctx = static_cast<ColorContext *>(ContextAlloc(sizeof(ColorContext)));
    if (ctx == nullptr) return ERR_NOMEM;
    // Must precede the first exit that discards the context, because WC4Close frees all these
    // blocks even if no table was loaded.
    ContextClearBlocks(ctx);
    *handle = ctx;

    SetupDerive(&setup);
    if (ColorDbOpen(&setup) != 0) {
        ContextDiscard(handle);
        return ERR_FILE;
    }
    if (TablesLoad(ctx, &setup) != 0) {
        ColorDbClose(&setup);
        ContextDiscard(handle);
        return ERR_NOMEM;  // every load failure reads as out of memory
    }
    std::memcpy(&ctx->lastParams, &setup.params, kDriverParamsSize);
    ColorDbClose(&setup);
    // Copied after the database is closed, so the context keeps the setup as ColorDbClose leaves
    // it.
    ctx->setup = setup;
    ctx->initResult = INK_PARAM(params, colorAdjust) == 1 ? 1 : 0;
    return ctx->initResult;
}

int16_t WC4Reset(ColorContext **handle, const DriverParams *params) {
    if (handle == nullptr || params == nullptr) return ERR_PARAM;
    ColorContext *ctx = *handle;
    if (ctx != nullptr) {
        if (ParamsUnchanged(params, &ctx->lastParams)) {
            // Bit 1 marks a reused context: a stored result of 0 returns 2, and 1 returns 3.
            return static_cast<int16_t>(ctx->initResult | 2);
        }
        // The old context is gone before the new one is built, so a failed rebuild leaves the
        // handle null.
        ContextDiscard(handle);
    }
    return WC4Init(handle, params);
}

int16_t WC4Close(ColorContext *ctx) {
    if (ctx == nullptr) return 0;
    if (ctx->lookupTable != nullptr) {
        MemBlockFree(&ctx->lookupBlock);
        ctx->lookupTable = nullptr;
    }
    MemBlockFree(&ctx->lookupBlock);
    for (GridSlot &slot : ctx->gridSlots) {
        MemBlockFree(&slot.grid);
        MemBlockFree(&slot.cache);
        MemBlockFree(&slot.wideCache);
    }
    // Comes last because the block records being freed above live inside the context.
    ContextFree(ctx);
    return 0;
}
