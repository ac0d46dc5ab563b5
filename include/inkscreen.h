/*
 * inkscreen: 8-bit ink planes to 1, 2, 4 or 8-bit dot data.
 *
 * A driver calls, per job or page:
 *   HT2Open
 *   HT2Init, or HT2InitComponent for a print mode with paired planes
 *     (HT2Init then answers INK_ERR_COMPONENT_ONLY; HT2InitComponent serves
 *     every mode)
 *   HT2GetBinParm (any time, no handle needed) for each plane's dot depth
 *   per line, in line order: HT2Binary for each plane, or one
 *     HT2BinaryComponent for all planes (paired-plane modes need it)
 *   in a matrix-export mode instead: the HT2Get...DitherMatrix calls
 *   HT2Close
 *
 * Input lines are interleaved 8-bit ink pixels in one of the ink layouts
 * of inkcommon.h (as WC4BitmapColorConversion writes them), or
 * INK_LAYOUT_SINGLE_PLANE, one byte fed to every plane. Plane k is ink k:
 * 0 cyan, 1 magenta, 2 yellow, 3 black, 4 to 7 the further inks.
 * Output lines hold bitsPerDot bits a dot, the first dot of a byte in its
 * most significant bits; bits of columns outside a call never change.
 *
 * The error-diffusion methods carry an error line from call to call: it is
 * kept when a call's line number is the previous one's + 1 (or 0 after the
 * last line of a band, bandHeight lines), and cleared otherwise. Give every
 * line of a page, in order, even blank ones. One handle serves one call at
 * a time.
 */
#ifndef INKSCREEN_H
#define INKSCREEN_H

#include "inkcommon.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HalftoneHandle HalftoneHandle;

/* Selectors of HT2GetBinParm. */
#define HT2_BINPARM_DEEPEST 0   /* every used plane reports the deepest plane's depth */
#define HT2_BINPARM_PER_PLANE 1 /* every plane reports its own depth */

/* The halftoning methods, by index. */
#define INK_METHOD_ORDERED_DITHER 0
#define INK_METHOD_ORDERED_DITHER_ALTERNATE 1
#define INK_METHOD_FIXED_THRESHOLD 2
#define INK_METHOD_FIXED_THRESHOLD_SWAPPED 3
#define INK_METHOD_DOT_HISTORY 4
#define INK_METHOD_COEFFICIENT_TABLE 5
#define INK_METHOD_PAIRED_PLANE 6
#define INK_METHOD_COUNT 7

/* halftoneType of a print mode's plane entry: the method that serves it.
 * Any other value fails set-up with INK_ERR_PARAM, even on an unused plane. */
#define INK_HALFTONE_ORDERED_DITHER 0             /* INK_METHOD_ORDERED_DITHER */
#define INK_HALFTONE_FIXED_THRESHOLD 1            /* INK_METHOD_FIXED_THRESHOLD */
#define INK_HALFTONE_ORDERED_DITHER_ALTERNATE 2   /* INK_METHOD_ORDERED_DITHER_ALTERNATE */
#define INK_HALFTONE_FIXED_THRESHOLD_SWAPPED 3    /* INK_METHOD_FIXED_THRESHOLD_SWAPPED */
#define INK_HALFTONE_DOT_HISTORY 5                /* INK_METHOD_DOT_HISTORY */
#define INK_HALFTONE_COEFFICIENT_TABLE 7          /* INK_METHOD_COEFFICIENT_TABLE */
#define INK_HALFTONE_ORDERED_DITHER_THREE_INK 256 /* INK_METHOD_ORDERED_DITHER */
#define INK_HALFTONE_BY_METHOD_BASE 300           /* 300 + INK_METHOD_*: that method directly */
#define INK_HALFTONE_PAIRED_PLANE (INK_HALFTONE_BY_METHOD_BASE + INK_METHOD_PAIRED_PLANE)

#pragma pack(push, 1)
typedef struct BinParmPlane {
    int16_t bitsPerDot; /* 0: plane unused; else 1, 2, 4 or 8 */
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
 * Records come in export order: with 4, 6, 7 or 8 active planes, planes
 * 3, 2, 1, 0 (black first), then the further inks from the last down;
 * otherwise plane 0 up.
 */

/*
 * Stores a new, uninitialised handle in *handle.
 * Returns 0; INK_ERR_PARAM for a null handle pointer; INK_ERR_NOMEM (then
 * *handle is null).
 */
INK_API int16_t HT2Open(HalftoneHandle **handle);

/*
 * Sets the handle up for the print mode that params selects, loading each
 * plane's tables (a handle set up before is reset first). Reads modelId,
 * the mode key, databaseName, dataDirectory, the resolutions (an output
 * resolution of twice the input across, or a different one down, selects
 * the doubled-width form: two sub-dots a pixel),
 * bandMode and bandHeight, maxWidth, screenMode and matrixOutput.
 * Returns the deepest bitsPerDot * 256 + the plane count (0x0204: four
 * planes, at most 2 bits a dot), or 0 in a matrix-export mode.
 *   INK_ERR_PARAM  null or unopened handle; null params; screenMode 256
 *                  with matrixOutput 1; bandHeight not 0 while bandMode is
 *                  not 1; a database file or print-mode table that cannot
 *                  be read (a missing file is INK_ERR_PARAM here, where
 *                  WC4Init reports INK_ERR_FILE); no print mode for the key;
 *                  an unknown halftoneType; a table its method refuses
 *                  (`inkdb check` says why)
 *   INK_ERR_FILE   a table the print mode names is missing
 *   INK_ERR_NOMEM  out of memory
 *   INK_ERR_COMPONENT_ONLY  HT2Init only: a plane needs the paired-plane
 *                  method; call HT2InitComponent
 * On failure the handle is left open and uninitialised.
 */
INK_API int16_t HT2Init(const DriverParams *params, HalftoneHandle *handle);

/* As HT2Init, and also sets up the paired-plane method; the handle then
 * takes HT2BinaryComponent as well as HT2Binary. */
INK_API int32_t HT2InitComponent(const DriverParams *params, HalftoneHandle *handle);

/* Frees the handle; null is ignored. The handle must not be used after. */
INK_API void HT2Close(HalftoneHandle *handle);

/*
 * Fills *out with the print mode's plane count and dot depths, without a
 * handle. selector HT2_BINPARM_PER_PLANE gives each plane its own
 * bitsPerDot; any other value gives every used plane the deepest one.
 * A matrix-export mode (screenMode 256, or screenMode 0 or 2 with
 * matrixOutput 1) leaves the record zero and returns 0.
 * Returns 0; INK_ERR_PARAM for a null out or params (out is zeroed first
 * when not null); the print-mode lookup's status when it fails.
 */
INK_API int16_t HT2GetBinParm(uint32_t selector, const DriverParams *params, BinParmRecord *out);

/*
 * Binarises one line of one plane. 16-bit arguments are read as signed.
 *   source       pixel 0 of the call, in `format` (INK_LAYOUT_*)
 *   destination  the plane's dot line; it must hold
 *                INK_DOT_LINE_BYTES(xOffset + width, bitsPerDot) bytes, with
 *                the plane's bitsPerDot from HT2GetBinParm (per plane)
 *   plane        0..7
 *   width        pixels in the call, skips included
 *   leadSkip, trailSkip  pixels at either end not binarised: their dots are
 *                cleared; the others are written at columns xOffset +
 *                leadSkip .. xOffset + width - trailSkip - 1
 *   xOffset      column of pixel 0 in destination
 *   margin       pixels that must fit in maxWidth as well; not otherwise used
 *   reserved     not read
 *   line         the line number, for the error line's continuity and the
 *                scan direction; its low 16 bits are used
 * Returns 0 or a negative status.
 *   INK_ERR_PARAM  null or uninitialised handle; null source or
 *                  destination; a plane outside 0..7, unused, exporting, or
 *                  served by the paired-plane method; a format with no such
 *                  plane; a negative width, skip, xOffset or margin;
 *                  leadSkip + trailSkip > width; margin + xOffset + width >
 *                  maxWidth. Nothing is written then.
 */
INK_API int32_t HT2Binary(const uint8_t *source, uint8_t *destination, int32_t format,
                          int32_t plane, int32_t width, int32_t leadSkip, int32_t trailSkip,
                          int32_t xOffset, int32_t margin, int32_t reserved, int32_t line,
                          HalftoneHandle *handle);

/*
 * Binarises one line of every used plane, after HT2InitComponent.
 *   sources       per plane, pixel 0 of the line in `format` (the same
 *                 pointer for every plane of an interleaved line); may be
 *                 null for unused planes
 *   destinations  per plane, the dot line (sized as for HT2Binary with
 *                 xOffset 0 and width ends[p])
 *   ends, starts  per plane, the columns starts[p] .. ends[p] - 1 to
 *                 binarise. The paired-plane method rewrites both entries of
 *                 its two planes with their joint span (smallest start,
 *                 largest end of the pair), so reset them for every line.
 *   line          the line number, in full
 * Returns 0 or a negative status; planes binarised before a failing plane
 * keep their output.
 *   INK_ERR_PARAM  null or not component-initialised handle; null arrays;
 *                  a negative line; a used plane with a null source or
 *                  destination, no position in the format, starts[p] >
 *                  ends[p] or ends[p] > maxWidth; no used plane at all
 */
INK_API int32_t HT2BinaryComponent(const uint8_t *const sources[8], uint8_t *const destinations[8],
                                   int32_t format, int32_t ends[8], int32_t starts[8], int32_t line,
                                   HalftoneHandle *handle);

/*
 * Matrix export (screenMode 256: HS buffer; matrixOutput 1: plain buffer).
 * The size calls return the bytes the buffer needs: 2 (the count alone)
 * when the handle exports nothing, 0 for a null handle. The fetches fill the buffer
 * and return 0, or INK_ERR_PARAM for a null handle or buffer.
 * HT2GetDitherMatrixThresholdArray then fills, for each plain record, the
 * caller's buffers named in its slots with width * height 8-bit thresholds
 * each; INK_ERR_PARAM for a null slot or a shape beyond the exported
 * matrices (buffers filled before keep their contents).
 */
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
