/*
 * inkcolor: RGB and grey pixels to 8-bit ink amounts.
 *
 * A driver calls, per job or page:
 *   WC4Init (or WC4Reset when the parameters may have changed)
 *   WC4InitColorConversion for the kind of input it is about to send
 *   per band, per line: WC4BitmapColorConversion (interleaved ink pixels,
 *     e.g. INK_LAYOUT_INK4 for HT2Binary) or WC4LineColorConversion (one
 *     plane per ink); WC4BitmapColorCorrection first when it corrects RGB
 *     itself; after halftoning to 1 bit, WC4OnDotBlack where the print mode
 *     wants on-dot black
 *   WC4Close
 *
 * Runs of pixels: width, start and end are taken as 16-bit signed values.
 * Pixels start .. width - end - 1 are processed; source and destination
 * are both addressed from pixel start (start * bytes per pixel in), so the
 * buffers hold the whole line. A run of 0 or fewer pixels does nothing and
 * returns 0; a negative start or end is INK_ERR_PARAM.
 *
 * A context is written by the conversion and correction calls (their
 * result caches), so one context serves one call at a time.
 */
#ifndef INKCOLOR_H
#define INKCOLOR_H

#include "inkcommon.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ColorContext ColorContext;

/* Input kinds of WC4InitColorConversion. */
#define INK_INPUT_DIRECT 0   /* RGB and grey layouts: no table (frees a prepared one) */
#define INK_INPUT_RGB555 1   /* INK_LAYOUT_RGB555: 32768-entry table */
#define INK_INPUT_INDEXED 2  /* INK_LAYOUT_INDEXED: 256-entry table from the palette */
#define INK_INPUT_BITMAP 3   /* INK_LAYOUT_BITMAP: 2-entry table from the palette */
#define INK_INPUT_GREY_RGB 4 /* INK_LAYOUT_GREY in an RGB-output context (rgbOutputMode 1) */

/* Palette entries for INK_INPUT_INDEXED (256) and INK_INPUT_BITMAP (2):
 * 4 bytes each, blue, green, red, unused. */
#define INK_PALETTE_ENTRY_BYTES 4

/* Bytes of the name that WC4GetProfileName copies (no terminator added). */
#define INK_PROFILE_NAME_BYTES 24

#pragma pack(push, 1)
/* Identification data of the colour set-up: 8 bytes. */
typedef struct SearchData {
    uint8_t searchKey[4];    /* most significant byte first */
    uint16_t searchKey2High; /* bits 16-31 of the second key, host order */
    uint16_t searchKey2Low;  /* bits 0-15 */
} SearchData;
#pragma pack(pop)

/* Input of WC4LineColorConversion: a source line and one plane per ink.
 * planes[k] receives ink k, one byte a pixel, addressed from byte start;
 * only the context's first channelCount planes are written, and a one-ink
 * context writes black to planes[3] alone. Unused planes may be null. */
typedef struct LineBuffers {
    int32_t inputFormat; /* INK_LAYOUT_* of the source */
    const uint8_t *source;
    uint8_t *planes[7];
} LineBuffers;

/*
 * Creates a context for the print mode that params selects, loading its
 * colour tables from the database file.
 *   handle  receives the context (set to null first once the print mode is
 *           found; left untouched when the mode cannot be read)
 *   params  the parameter block; inkcolor keeps a copy of its 190 bytes
 * Returns 1 when params->colorAdjust is exactly 1, else 0 (the adjustments
 * apply for any non-zero colorAdjust).
 *   INK_ERR_PARAM  null params; no print mode for the key; a null handle
 *                  (checked once the print mode is read, so a missing file
 *                  still reads as INK_ERR_FILE)
 *   INK_ERR_FILE   the database file or its print-mode table cannot be read
 *                  (a missing file is INK_ERR_FILE here, where HT2Init
 *                  reports INK_ERR_PARAM); a print-mode table of a version
 *                  above 2
 *   INK_ERR_NOMEM  out of memory, and also every failure to load a colour
 *                  table the print mode names: a missing or malformed
 *                  table reads as INK_ERR_NOMEM (`inkdb check` names it)
 */
INK_API int16_t WC4Init(ColorContext **handle, const DriverParams *params);

/*
 * Keeps *handle when nothing that matters changed: the words at offsets
 * 0..24 (model, mode key, resolutions), density, rgbOutputMode and the
 * 32-bit word at 134, and, when params->colorAdjust is 1, correctionChoice,
 * gamma and the four balances. Returns then 2 (3 when the context was made
 * with colorAdjust 1). Otherwise closes the context, sets *handle to null
 * and returns what WC4Init(handle, params) returns. A null *handle is
 * initialised. INK_ERR_PARAM for a null handle or params.
 */
INK_API int16_t WC4Reset(ColorContext **handle, const DriverParams *params);

/* Frees the context; null is accepted. Returns 0. */
INK_API int16_t WC4Close(ColorContext *ctx);

/*
 * Announces the input to come and prepares its lookup table (INK_INPUT_*).
 * A table is kept until the next call: each entry holds what converting
 * that colour alone gives, colour-corrected when colorAdjust is 1.
 *   palette  256 (indexed) or 2 (bitmap) entries of INK_PALETTE_ENTRY_BYTES;
 *            not read for the other kinds
 * Returns the context's output channel count: 1 (black), 3 (RGB output),
 * 4, 6 or 7 inks.
 *   INK_ERR_PARAM  null context, inputKind above 4, or a null palette for
 *                  the indexed and bitmap kinds
 *   INK_ERR_NOMEM  the table could not be allocated
 * Converting INK_LAYOUT_RGB555, INDEXED or BITMAP input without its table
 * prepared is INK_ERR_PARAM.
 */
INK_API int16_t WC4InitColorConversion(ColorContext *ctx, uint32_t inputKind, const void *palette);

/*
 * The identification data the print mode attaches to its colour tables,
 * for the caller to find a matching profile of its own. WC4GetSearchData
 * and WC4GetProfileName read the extended record when the print-mode table
 * announces one, the C variants always the print-mode record.
 *   out   receives the 8-byte search record
 *   name  receives INK_PROFILE_NAME_BYTES bytes as stored (no terminator
 *         is added)
 * Return the 32-bit search result word; INK_ERR_PARAM (-128) for a null
 * context or buffer, which a caller tells from a stored word of -128 by
 * its own arguments.
 */
INK_API int32_t WC4GetSearchData(ColorContext *ctx, SearchData *out, int32_t unused);
INK_API int32_t WC4GetSearchDataC(ColorContext *ctx, SearchData *out, int32_t unused);
INK_API int32_t WC4GetProfileName(ColorContext *ctx, char name[24], int32_t unused);
INK_API int32_t WC4GetProfileNameC(ColorContext *ctx, char name[24], int32_t unused);

/*
 * Converts the run from inputFormat to outputFormat (INK_LAYOUT_*),
 * writing interleaved pixels.
 *   source       the line; pixel i at i * sourceStep bytes (0: the input
 *                layout's bytes per pixel; INK_LAYOUT_BITMAP is addressed
 *                by bit)
 *   destination  the line; pixel i at i * the output layout's bytes
 * Outputs: the RGB layouts BGR, BGRX, RGB, XRGB (in a four-ink context they
 * show what the inks will print, in an RGB-output context the curves
 * alone; six- and seven-ink contexts refuse them), GREY, BLACK,
 * BLACK_IN_BYTE3, and the ink layouts of the context's ink count. The
 * lookup inputs RGB555 and INDEXED reach INK4, INK4_REVERSED and, in an
 * RGB-output context, the RGB layouts; BITMAP reaches every output but
 * the RGB layouts of an ink context.
 * Returns 0, also when the input layout has no path to that output: then
 * nothing is written (grey input to INK_LAYOUT_BLACK_IN_BYTE3, say, or an
 * input code that is no layout).
 *   INK_ERR_PARAM  null context; an output that is not one of the above;
 *                  an ink layout whose count is not the context's; a lookup
 *                  input whose table WC4InitColorConversion has not
 *                  prepared; a negative start or end
 */
INK_API int16_t WC4BitmapColorConversion(int32_t inputFormat, int32_t outputFormat,
                                         const uint8_t *source, uint8_t *destination, int32_t width,
                                         int32_t start, int32_t end, int32_t sourceStep,
                                         ColorContext *ctx);

/*
 * Converts the run into separate ink planes (see LineBuffers); the source
 * is addressed from pixel start with sourceStep as above, every plane from
 * byte start. Inputs are the RGB and grey layouts; the lookup layouts have
 * no path here. Returns 0, also when buffers->inputFormat has no path
 * (nothing is written).
 *   INK_ERR_PARAM  null context or buffers; an RGB-output context; a
 *                  negative start or end
 */
INK_API int16_t WC4LineColorConversion(const LineBuffers *buffers, int32_t width, int32_t start,
                                       int32_t end, int32_t sourceStep, ColorContext *ctx);

/*
 * Converts one packed colour. pixelType says how color and *result pack:
 *   INK_LAYOUT_XRGB (5)   RGB-output context: R in bits 16-23, G 8-15, B 0-7
 *   INK_LAYOUT_XBGR (2)   RGB-output context: B in bits 16-23, G 8-15, R 0-7
 *   INK_LAYOUT_INK4 (13)  4-ink context: RGB as for 5 in; ink 0 in bits
 *                         24-31 down to ink 3 in bits 0-7 out
 *   INK_LAYOUT_INK4_REVERSED (15)  4-ink context: BGR as for 2 in; ink 3
 *                         in bits 24-31 down to ink 0 in bits 0-7 out
 *   INK_LAYOUT_GREY_IN_BYTE3 (22)  one-ink context: grey in bits 24-31 in,
 *                         255 minus black in bits 24-31 out
 * Returns 0, or INK_ERR_PARAM for a null context or result, or a type that
 * does not fit the context (six- and seven-ink contexts take none); *result
 * is then not written.
 */
INK_API int16_t WC4PixelColorConversion(int32_t unused, int32_t pixelType, uint32_t color,
                                        uint32_t *result, ColorContext *ctx);

/*
 * Corrects the run's RGB pixels through the print mode's correction table,
 * in place (source == destination) or into another buffer of the same
 * layout. Layouts without RGB (INDEXED, BITMAP, unknown codes) are left
 * untouched and return 0; so are all pixels when the print mode has no
 * correction table (they are copied when the buffers differ).
 * Returns 0, or INK_ERR_PARAM for a null context or a negative start or
 * end (nothing is touched).
 */
INK_API int16_t WC4BitmapColorCorrection(int32_t format, const uint8_t *source,
                                         uint8_t *destination, int32_t width, int32_t start,
                                         int32_t end, ColorContext *ctx);

/*
 * Corrects one packed colour of type INK_LAYOUT_XRGB or INK_LAYOUT_XBGR
 * (packed as for WC4PixelColorConversion; bits 24-31 ignored, written 0).
 * Returns 0; INK_ERR_PARAM for a null context or result or another type,
 * with *result set to 0 when it is not null.
 */
INK_API int16_t WC4PixelColorCorrection(int32_t type, uint32_t color, uint32_t *result,
                                        ColorContext *ctx);

/*
 * On-dot black on one line of 1-bit dot planes (pixel x at bit 7 - x % 8
 * of byte x / 8), for the run start .. width - end - 1.
 * In a four-ink context plane0..plane2 are cyan, magenta and yellow read
 * with 0 as a dot; on return 1 is a dot in all four planes: where all three
 * colours print, one black dot replaces them, elsewhere the colour bits are
 * inverted and black is clear. plane3 is cleared from byte
 * 0 for INK_DOT_LINE_BYTES(width, 1) bytes first. In a one-ink context
 * plane3's bits in the run are inverted and plane0..plane2 are not read
 * (they may be null).
 * Returns 0; INK_ERR_PARAM for a null context, a context of another ink
 * count (3, 6, 7) or a negative start or end, with nothing touched.
 */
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
