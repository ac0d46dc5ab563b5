/*
 * inkscreen: 8-bit ink planes to 1, 2, 4 or 8-bit dot data.
 *
 * HT2Open creates a handle, HT2Init (or HT2InitComponent for print modes with
 * paired planes) sets it up from DriverParams, HT2Binary / HT2BinaryComponent
 * binarise one line, HT2Close frees it. The error-diffusion methods carry an
 * error line from call to call, so one handle serves one call at a time.
 */
#ifndef INKSCREEN_H
#define INKSCREEN_H

#include "inkcommon.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HalftoneHandle HalftoneHandle;

/* Selector of HT2GetBinParm that reports every plane's own dot depth. */
#define HT2_BINPARM_PER_PLANE 1

#pragma pack(push, 1)
typedef struct BinParmPlane {
    int16_t bitsPerDot;
    uint8_t reserved[18];
} BinParmPlane;

/* Dot depths of a print mode: 164 bytes. */
typedef struct BinParmRecord {
    int32_t activePlanes;
    BinParmPlane planes[8];
} BinParmRecord;
#pragma pack(pop)

/*
 * Dither-matrix buffers (packed, host byte order):
 *   HS buffer:    int16 count; per record int16 width, height, size
 *                 (width*height*2+6), then width*height int16 thresholds.
 *   Plain buffer: int16 count; per record int16 width, height, size
 *                 (matrixCount*sizeof(void*)+8), matrixCount, then
 *                 matrixCount pointer-sized slots (uintptr_t, unaligned).
 */

/* Stores a new handle in *handle. 0, ERR_PARAM or ERR_NOMEM. */
INK_API int16_t HT2Open(HalftoneHandle **handle);
/* Sets the handle up. Returns deepest bitsPerDot * 256 + plane count, 0 in
 * a matrix-export mode, or a negative status. */
INK_API int16_t HT2Init(const DriverParams *params, HalftoneHandle *handle);
/* As HT2Init, and also sets up paired-plane methods. */
INK_API int32_t HT2InitComponent(const DriverParams *params, HalftoneHandle *handle);
/* Frees the handle; null is ignored. */
INK_API void HT2Close(HalftoneHandle *handle);
/* Reports the dot depths of a print mode without a handle. */
INK_API int16_t HT2GetBinParm(uint32_t selector, const DriverParams *params, BinParmRecord *out);
/* Binarises one line of one plane. 0 or a negative status. */
INK_API int32_t HT2Binary(const uint8_t *source, uint8_t *destination, int32_t format,
                          int32_t plane, int32_t width, int32_t leadSkip, int32_t trailSkip,
                          int32_t xOffset, int32_t margin, int32_t reserved, int32_t line,
                          HalftoneHandle *handle);
/* Binarises one line of every enabled plane. 0 or a negative status. */
INK_API int32_t HT2BinaryComponent(const uint8_t *const sources[8], uint8_t *const destinations[8],
                                   int32_t format, int32_t ends[8], int32_t starts[8], int32_t line,
                                   HalftoneHandle *handle);
/* Sizes (0 when not available) and fetches of the exported dither matrices. */
INK_API int32_t HT2GetHSDitherMatrixSize(HalftoneHandle *handle);
INK_API int32_t HT2GetHSDitherMatrix(void *buffer, HalftoneHandle *handle);
INK_API int32_t HT2GetDitherMatrixSize(HalftoneHandle *handle);
INK_API int32_t HT2GetDitherMatrix(void *buffer, HalftoneHandle *handle);
INK_API int16_t HT2GetDitherMatrixThresholdArray(void *buffer, int32_t reserved,
                                                 HalftoneHandle *handle);

#if defined(__cplusplus)
static_assert(sizeof(BinParmRecord) == 164, "BinParmRecord must be 164 bytes");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(BinParmRecord) == 164, "BinParmRecord must be 164 bytes");
#endif

#ifdef __cplusplus
}
#endif

#endif /* INKSCREEN_H */
