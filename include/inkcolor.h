/*
 * inkcolor: RGB and grey pixels to 8-bit ink amounts.
 *
 * A context is created by WC4Init from DriverParams and the database file it
 * names, and freed by WC4Close. Conversion and correction calls write the
 * context's result caches, so one context serves one call at a time.
 */
#ifndef INKCOLOR_H
#define INKCOLOR_H

#include "inkcommon.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ColorContext ColorContext;

#pragma pack(push, 1)
/* Identification data of the colour set-up: 8 bytes. */
typedef struct SearchData {
    uint8_t searchKey[4];    /* most significant byte first */
    uint16_t searchKey2High; /* bits 16-31 of the second key, host order */
    uint16_t searchKey2Low;  /* bits 0-15 */
} SearchData;
#pragma pack(pop)

/* Input of WC4LineColorConversion: a source line and one plane per ink. */
typedef struct LineBuffers {
    int32_t inputFormat;
    const uint8_t *source;
    uint8_t *planes[7];
} LineBuffers;

/* Creates *handle. Returns 1 when colorAdjust is 1, 0 otherwise; a negative
 * status on failure (*handle is then null, or untouched when the print mode
 * could not be read). */
INK_API int16_t WC4Init(ColorContext **handle, const DriverParams *params);
/* Keeps the context when the parameters that matter are unchanged (returns
 * 2 or 3), else closes it and returns what WC4Init returns. */
INK_API int16_t WC4Reset(ColorContext **handle, const DriverParams *params);
/* Frees the context; null is accepted. Returns 0. */
INK_API int16_t WC4Close(ColorContext *ctx);
/* Prepares the lookup table for an input kind (0..4, see the documentation)
 * and returns the output channel count (1, 3, 4, 6, 7), or ERR_PARAM. */
INK_API int16_t WC4InitColorConversion(ColorContext *ctx, uint32_t inputKind, const void *palette);
/* Fill the search record or the 24-byte profile name; return the 32-bit
 * search result. The C variants always read the print-mode record. */
INK_API int32_t WC4GetSearchData(ColorContext *ctx, SearchData *out, int32_t unused);
INK_API int32_t WC4GetSearchDataC(ColorContext *ctx, SearchData *out, int32_t unused);
INK_API int32_t WC4GetProfileName(ColorContext *ctx, char name[24], int32_t unused);
INK_API int32_t WC4GetProfileNameC(ColorContext *ctx, char name[24], int32_t unused);
/* Converts pixels start .. width-end-1 from one layout to another (width,
 * start and end are taken as 16-bit values). Returns 0 (also when the input
 * layout has no path to that output: nothing is written), or ERR_PARAM for an
 * unsupported output layout, one whose inks do not match the context, a lookup
 * input whose table WC4InitColorConversion has not prepared, or a negative
 * margin. */
INK_API int16_t WC4BitmapColorConversion(int32_t inputFormat, int32_t outputFormat,
                                         const uint8_t *source, uint8_t *destination, int32_t width,
                                         int32_t start, int32_t end, int32_t sourceStep,
                                         ColorContext *ctx);
/* Converts one line into separate ink planes (planes[3] alone for one ink).
 * 0, or ERR_PARAM in RGB-output mode, when the inks do not match the
 * context, or for a negative margin. */
INK_API int16_t WC4LineColorConversion(const LineBuffers *buffers, int32_t width, int32_t start,
                                       int32_t end, int32_t sourceStep, ColorContext *ctx);
/* Converts one packed colour. 0 or ERR_PARAM. */
INK_API int16_t WC4PixelColorConversion(int32_t unused, int32_t pixelType, uint32_t color,
                                        uint32_t *result, ColorContext *ctx);
/* Corrects RGB pixels through the correction table, in place or not; without
 * a correction table the pixels are copied unchanged. 0, or ERR_PARAM for a
 * negative margin (nothing is touched). */
INK_API int16_t WC4BitmapColorCorrection(int32_t format, const uint8_t *source,
                                         uint8_t *destination, int32_t width, int32_t start,
                                         int32_t end, ColorContext *ctx);
/* Corrects one packed colour of type 2 or 5. 0 or ERR_PARAM. */
INK_API int16_t WC4PixelColorCorrection(int32_t type, uint32_t color, uint32_t *result,
                                        ColorContext *ctx);
/* Derives the black dot plane from 1-bit colour planes (4 inks) or inverts
 * the black plane (1 ink). 0, or ERR_PARAM for other ink counts. */
INK_API int16_t WC4OnDotBlack(uint8_t *plane0, uint8_t *plane1, uint8_t *plane2, uint8_t *plane3,
                              int32_t width, int32_t start, int32_t end, int32_t unused,
                              ColorContext *ctx);

#if defined(__cplusplus)
static_assert(sizeof(SearchData) == 8, "SearchData must be 8 bytes");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(SearchData) == 8, "SearchData must be 8 bytes");
#endif

#ifdef __cplusplus
}
#endif

#endif /* INKCOLOR_H */
