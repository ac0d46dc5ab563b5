// The caller announces the kind of input it is about to convert: the
// lookup inputs get their table prepared here, once, instead of per line.
#include <cstdint>

#include "color_context.h"
#include "inkcolor.h"
#include "lookup_tables.h"

extern "C" INK_API int16_t WC4InitColorConversion(ColorContext *ctx, uint32_t inputKind,
                                                  const void *palette) {
    if (ctx == nullptr || inputKind >= kInputKindCount) return ERR_PARAM;
    if (inputKind == kInputKindDirect) {
        LookupTableRelease(ctx);
        return ctx->channelCount;
    }
    const int16_t status =
        LookupTablePrepare(ctx, inputKind, static_cast<const uint8_t *>(palette));
    return status != 0 ? status : ctx->channelCount;
}
