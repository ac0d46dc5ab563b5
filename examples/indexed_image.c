/*
 * Indexed pixels through inkcolor's palette table.
 *
 *   indexed_image <database directory>
 *
 * WC4InitColorConversion(ctx, INK_INPUT_INDEXED, palette) converts the
 * caller's 256 palette colours once; WC4BitmapColorConversion then turns
 * indexed lines (INK_LAYOUT_INDEXED) into ink by table lookup. In the
 * four-ink model of the default database, with and without colour
 * adjustment, the example checks that
 *   - every converted pixel holds what its palette colour alone gives:
 *     WC4PixelColorConversion of the colour, corrected first by
 *     WC4PixelColorCorrection when colorAdjust is 1 (the table's entries
 *     are corrected then);
 *   - only the run start .. width - end - 1 is written;
 *   - once INK_INPUT_DIRECT has freed the table, indexed input is refused.
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "inkcolor.h"
#include "status_name.h"

enum { kWidth = 300, kStart = 3, kEnd = 5, kEntries = 256, kInks = 4, kUntouched = 0xA5 };

typedef struct Adjustment {
    const char *name;
    int16_t colorAdjust;
    int16_t correctionChoice;
    int16_t gamma;
    int16_t cyanBalance;
} Adjustment;

static const Adjustment kAdjustments[] = {
    {"as printed", 0, 0, 0, 0},
    {"vivid, gamma 2.2, more cyan", 1, 2, 22, 10},
};

static int Failed(const Adjustment *adjust, const char *call, long status) {
    fprintf(stderr, "indexed_image: %s: %s failed: %s (%ld)\n", adjust->name, call,
            StatusName(status), status);
    return 1;
}

static void FillParams(DriverParams *params, const Adjustment *adjust, const char *directory) {
    memset(params, 0, sizeof *params);
    params->modelId = 1; /* four inks, key 1 */
    params->modeSelect1 = 1;
    params->inputResolutionX = params->inputResolutionY = 600;
    params->outputResolutionX = params->outputResolutionY = 600;
    params->colorAdjust = adjust->colorAdjust;
    params->correctionChoice = adjust->correctionChoice;
    params->gamma = adjust->gamma;
    params->cyanBalance = adjust->cyanBalance;
    strcpy(params->databaseName, "default.db");
    params->dataDirectory = directory;
}

/* Entries are blue, green, red, unused; the colours sweep hue and grey. */
static void MakePalette(uint8_t palette[kEntries * INK_PALETTE_ENTRY_BYTES]) {
    int i;
    for (i = 0; i < kEntries; ++i) {
        uint8_t *entry = palette + i * INK_PALETTE_ENTRY_BYTES;
        entry[0] = (uint8_t)(i * 5);
        entry[1] = (uint8_t)(255 - i);
        entry[2] = (uint8_t)i;
        entry[3] = 0;
    }
}

/* Odd steps visit every index in the first 256 pixels. */
static void MakeIndexedLine(uint8_t line[kWidth]) {
    int x;
    for (x = 0; x < kWidth; ++x) line[x] = (uint8_t)((x * 7 + 3) % kEntries);
}

/* The inks of one palette colour, converted on its own. */
static int ExpectedInks(const Adjustment *adjust, ColorContext *ctx, const uint8_t *entry,
                        uint8_t inks[kInks]) {
    uint32_t color = ((uint32_t)entry[2] << 16) | ((uint32_t)entry[1] << 8) | entry[0];
    uint32_t packed = 0;
    int16_t status;
    int k;
    if (adjust->colorAdjust == 1) {
        status = WC4PixelColorCorrection(INK_LAYOUT_XRGB, color, &color, ctx);
        if (status < 0) return Failed(adjust, "WC4PixelColorCorrection", status);
    }
    /* ink 0 in bits 24-31 down to ink 3 in bits 0-7 */
    status = WC4PixelColorConversion(0, INK_LAYOUT_INK4, color, &packed, ctx);
    if (status < 0) return Failed(adjust, "WC4PixelColorConversion", status);
    for (k = 0; k < kInks; ++k) inks[k] = (uint8_t)(packed >> (24 - 8 * k));
    return 0;
}

static int CheckLine(const Adjustment *adjust, ColorContext *ctx, const uint8_t *palette,
                     const uint8_t *line, const uint8_t *ink) {
    int x;
    for (x = 0; x < kWidth; ++x) {
        const uint8_t *pixel = ink + x * kInks;
        uint8_t expected[kInks];
        if (x < kStart || x >= kWidth - kEnd) {
            memset(expected, kUntouched, kInks);
        } else if (ExpectedInks(adjust, ctx, palette + line[x] * INK_PALETTE_ENTRY_BYTES,
                                expected)) {
            return 1;
        }
        if (memcmp(pixel, expected, kInks) != 0) {
            fprintf(stderr,
                    "indexed_image: %s: pixel %d (index %d) is %d %d %d %d, expected %d %d %d %d\n",
                    adjust->name, x, line[x], pixel[0], pixel[1], pixel[2], pixel[3], expected[0],
                    expected[1], expected[2], expected[3]);
            return 1;
        }
    }
    return 0;
}

static int ConvertIndexed(const Adjustment *adjust, ColorContext *ctx) {
    uint8_t palette[kEntries * INK_PALETTE_ENTRY_BYTES], line[kWidth], ink[kWidth * kInks];
    int16_t status;
    MakePalette(palette);
    MakeIndexedLine(line);
    status = WC4InitColorConversion(ctx, INK_INPUT_INDEXED, palette);
    if (status < 0) return Failed(adjust, "WC4InitColorConversion", status);
    if (status != kInks) return Failed(adjust, "WC4InitColorConversion (ink count)", status);
    memset(ink, kUntouched, sizeof ink);
    status = WC4BitmapColorConversion(INK_LAYOUT_INDEXED, INK_LAYOUT_INK4, line, ink, kWidth,
                                      kStart, kEnd, 0, ctx);
    if (status < 0) return Failed(adjust, "WC4BitmapColorConversion", status);
    if (CheckLine(adjust, ctx, palette, line, ink)) return 1;
    printf("%s: %d indexed pixels equal their palette colours converted one by one\n", adjust->name,
           kWidth - kStart - kEnd);

    /* Direct input frees the table: indexed lines have nothing to look up. */
    status = WC4InitColorConversion(ctx, INK_INPUT_DIRECT, NULL);
    if (status < 0) return Failed(adjust, "WC4InitColorConversion", status);
    status = WC4BitmapColorConversion(INK_LAYOUT_INDEXED, INK_LAYOUT_INK4, line, ink, kWidth, 0, 0,
                                      0, ctx);
    if (status != INK_ERR_PARAM)
        return Failed(adjust, "WC4BitmapColorConversion without a table", status);
    return 0;
}

int main(int argc, char **argv) {
    size_t a;
    if (argc != 2) {
        fprintf(stderr, "usage: indexed_image <database directory>\n");
        return 2;
    }
    for (a = 0; a < sizeof kAdjustments / sizeof kAdjustments[0]; ++a) {
        const Adjustment *adjust = &kAdjustments[a];
        DriverParams params;
        ColorContext *ctx = NULL;
        int16_t status;
        int failed;
        FillParams(&params, adjust, argv[1]);
        /* 1 when colorAdjust is 1, else 0 */
        status = WC4Init(&ctx, &params);
        if (status < 0) return Failed(adjust, "WC4Init", status);
        failed = ConvertIndexed(adjust, ctx);
        WC4Close(ctx);
        if (failed) return 1;
    }
    return 0;
}
