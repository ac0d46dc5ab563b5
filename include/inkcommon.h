/*
 * Shared declarations of the inkcolor and inkscreen libraries: the caller's
 * parameter block, the status codes, the pixel layouts both libraries name
 * by number, and the export macro.
 *
 * Threading: neither library keeps global state or takes locks. A context
 * serves one call at a time; separate contexts are independent.
 *
 * Null pointers: every export answers a null context, handle, parameter
 * block or result pointer with INK_ERR_PARAM (the close calls and the
 * matrix-size queries, which have no failure result, ignore a null handle).
 * Pixel and dot buffers are not checked beyond that: they must hold the run
 * the arguments describe.
 */
#ifndef INKCOMMON_H
#define INKCOMMON_H

#include <stdint.h>

#if defined(INK_BUILDING_LIBRARY)
#define INK_API __attribute__((visibility("default")))
#else
#define INK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define INK_VERSION_MAJOR 1
#define INK_VERSION_MINOR 0
#define INK_VERSION_PATCH 0

/*
 * Status codes. Exports return INK_OK (or a documented positive value) on
 * success and one of these negative values on failure.
 */
#define INK_OK 0
#define INK_ERR_PARAM (-128)          /* bad argument, unsupported case or malformed table */
#define INK_ERR_NOMEM (-108)          /* out of memory; also every colour-table load failure */
#define INK_ERR_FILE (-138)           /* file failed to open, seek or read; table missing */
#define INK_ERR_COMPONENT_ONLY (-200) /* inkscreen: a paired-plane mode needs HT2InitComponent */

/* The earlier names of the status codes, kept for existing callers. */
#define ERR_PARAM INK_ERR_PARAM
#define ERR_NOMEM INK_ERR_NOMEM
#define ERR_FILE INK_ERR_FILE
#define ERR_COMPONENT_ONLY INK_ERR_COMPONENT_ONLY

/*
 * Pixel layouts: how one pixel lies in memory. The colour conversions take
 * them as input and output layouts, HT2Binary and HT2BinaryComponent as the
 * layout of their 8-bit ink input. Ink channel k is the k-th ink of the
 * print mode: 0 cyan, 1 magenta, 2 yellow, 3 black, 4 to 6 the further inks
 * (light cyan, light magenta, and a seventh ink in seven-ink modes).
 * INK_LAYOUT_RGB555 is a 16-bit little-endian word: red in bits 10-14,
 * green 5-9, blue 0-4, bit 15 ignored. Codes 6, 8, 14, 17 and 20 are not
 * layouts.
 */
#define INK_LAYOUT_BGR 0             /* 3 bytes: blue, green, red */
#define INK_LAYOUT_BGRX 1            /* 4 bytes: blue, green, red, ignored */
#define INK_LAYOUT_XBGR 2            /* 4 bytes: ignored, blue, green, red (input only) */
#define INK_LAYOUT_RGB 3             /* 3 bytes: red, green, blue */
#define INK_LAYOUT_RGB555 4          /* 2 bytes: 16-bit little-endian 5-5-5 word (lookup table) */
#define INK_LAYOUT_XRGB 5            /* 4 bytes: ignored, red, green, blue */
#define INK_LAYOUT_INDEXED 7         /* 1 byte: index into the caller's palette (lookup table) */
#define INK_LAYOUT_GREY 9            /* 1 byte: grey; as output, 255 minus the black amount */
#define INK_LAYOUT_BITMAP 10         /* 1 bit a pixel, most significant bit first (lookup table) */
#define INK_LAYOUT_BLACK 11          /* 1 byte: black (one-ink output; halftoning plane 3) */
#define INK_LAYOUT_BLACK_IN_BYTE3 12 /* 4 bytes: black at byte 3 */
#define INK_LAYOUT_INK4 13           /* 4 bytes: inks 0, 1, 2, 3 at bytes 0, 1, 2, 3 */
#define INK_LAYOUT_INK4_REVERSED 15  /* 4 bytes: inks 0, 1, 2, 3 at bytes 3, 2, 1, 0 */
#define INK_LAYOUT_INK6 16           /* 6 bytes: inks 0 to 5 at bytes 0 to 5 */
#define INK_LAYOUT_INK6_REVERSED 18  /* 6 bytes: inks 0 to 5 at bytes 3, 2, 1, 0, 5, 4 */
#define INK_LAYOUT_INK7 19           /* 7 bytes: inks 0 to 6 at bytes 0 to 6 */
#define INK_LAYOUT_INK7_REVERSED 21  /* 7 bytes: inks 0 to 6 at bytes 3, 2, 1, 0, 6, 5, 4 */
#define INK_LAYOUT_GREY_IN_BYTE3 22  /* 4 bytes: grey at byte 3 (input only) */
#define INK_LAYOUT_SINGLE_PLANE 128  /* halftoning only: 1 byte fed to every plane */

/*
 * Bytes a line of dot data needs when its last dot is in column
 * columns - 1 (for HT2Binary: xOffset + width) at bitsPerDot 1, 2, 4 or 8.
 * Dots are packed from the most significant bit of byte 0.
 */
#define INK_DOT_LINE_BYTES(columns, bitsPerDot) \
    ((((int32_t)(columns)) * ((int32_t)(bitsPerDot)) + 7) / 8)

/* Length of the database file name field of DriverParams, terminator included. */
#define INK_DATABASE_NAME_FIELD 20

/* DriverParams.screenMode that asks for the HS dither-matrix export. */
#define INK_SCREEN_MODE_MATRIX_EXPORT 256

#pragma pack(push, 1)
/*
 * The caller's parameter block: 190 bytes, every field at a fixed offset.
 * Both libraries only read it. Fields without a name are the caller's own;
 * inkcolor compares some of them to decide whether a context can be kept.
 *
 * Both libraries read modelId, the mode-key fields (screenMode,
 * screenOption, the four resolutions, modeSelect1..4), databaseName and
 * dataDirectory: they pick the print mode and the file. Set every field
 * (zero the block first); a field left as stack garbage picks another mode.
 *   inkcolor also reads colorAdjust, gamma, density and rgbOutputMode, and,
 *     when colorAdjust is not 0, correctionChoice and the four balances
 *     (which screenOption other than 0 turns off).
 *   inkscreen also reads bandMode, maxWidth (the longest line HT2Binary may
 *     be given: xOffset + width + margin must not exceed it), bandHeight and
 *     matrixOutput.
 * databaseName is a bare file name (no separator, not "." or ".."), looked
 * up in dataDirectory, or in the working directory when that is null.
 */
typedef struct DriverParams {
    int16_t reserved0;         /*   0 compared by WC4Reset */
    int16_t modelId;           /*   2 print-mode table id is modelId + 1000 */
    int16_t reserved4[5];      /*   4 compared by WC4Reset */
    int16_t screenMode;        /*  14 print-mode key bits 5-13; 256 = matrix export */
    int16_t screenOption;      /*  16 print-mode key bits 14-15 */
    int16_t inputResolutionX;  /*  18 */
    int16_t inputResolutionY;  /*  20 */
    int16_t outputResolutionX; /*  22 */
    int16_t outputResolutionY; /*  24 */
    int16_t bandMode;          /*  26 must be 1 when bandHeight is not 0 */
    char databaseName[INK_DATABASE_NAME_FIELD]; /* 28 bare file name */
    int16_t colorAdjust;                        /*  48 1 = colour adjustments below in force */
    int16_t correctionChoice;                   /*  50 0..3 */
    int16_t gamma;                              /*  52 tenths: 10, 14, 18, 22, 32 */
    int16_t reserved54;                         /*  54 */
    int16_t cyanBalance;                        /*  56 -50..50 */
    int16_t magentaBalance;                     /*  58 */
    int16_t yellowBalance;                      /*  60 */
    int16_t blackBalance;                       /*  62 */
    int16_t density;                            /*  64 -50..50 */
    int16_t rgbOutputMode;                      /*  66 1 = produce RGB instead of ink */
    uint8_t reserved68[26];                     /*  68 */
    int16_t modeSelect1;                        /*  94 print-mode key bits 0-4 */
    uint8_t reserved96[8];                      /*  96 */
    int16_t modeSelect2;                        /* 104 */
    int16_t modeSelect3;                        /* 106 */
    int16_t modeSelect4;                        /* 108 */
    uint8_t reserved110[14];                    /* 110 */
    int16_t maxWidth;                           /* 124 longest line in pixels */
    uint16_t bandHeight;                        /* 126 lines per band */
    int16_t matrixOutput;                       /* 128 1 = plain dither-matrix export */
    uint8_t reserved130[4];                     /* 130 */
    int32_t reserved134;                        /* 134 compared by WC4Reset */
    uint8_t reserved138[12];                    /* 138 */
    const char *dataDirectory;                  /* 150 directory of the database, or null */
    uint8_t reserved158[32];                    /* 158 (a 64-bit host's pointer fills 150..157) */
} DriverParams;
#pragma pack(pop)

#if defined(__cplusplus)
static_assert(sizeof(DriverParams) == 190, "DriverParams must be 190 bytes");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(DriverParams) == 190, "DriverParams must be 190 bytes");
#endif

#ifdef __cplusplus
}
#endif

#endif /* INKCOMMON_H */
