/*
 * A driver's smallest page through the installed libraries and database:
 * one grey ramp line, white to black, converted to four inks by inkcolor and
 * screened by inkscreen in the default database's four-ink ordered-dither
 * mode. CONSUMER_DATA_DIR is the installed directory of default.db.
 */
#include <inkcolor.h>
#include <inkscreen.h>
#include <stdio.h>
#include <string.h>

#ifndef CONSUMER_DATA_DIR
#error "define CONSUMER_DATA_DIR as the directory of the installed default.db"
#endif

enum { kWidth = 256, kInks = 4, kRowBytes = kWidth / 8, kQuarterBytes = kRowBytes / 4 };

static int Failed(const char *call, long status) {
    fprintf(stderr, "consumer: %s returned %ld\n", call, status);
    return 1;
}

/* Model 1, modeSelect1 0: four inks, 1-bit ordered dither (preset cmyk-dither). */
static void DitherModeParams(DriverParams *params) {
    memset(params, 0, sizeof *params);
    params->modelId = 1;
    params->modeSelect1 = 0;
    params->inputResolutionX = 600;
    params->inputResolutionY = 600;
    params->outputResolutionX = 600;
    params->outputResolutionY = 600;
    params->bandMode = 1;
    params->maxWidth = kWidth;
    strcpy(params->databaseName, "default.db");
    params->dataDirectory = CONSUMER_DATA_DIR;
}

/* 255 down to 0 across the line, red, green and blue alike. */
static void GreyRamp(uint8_t rgb[kWidth * 3]) {
    int x;
    for (x = 0; x < kWidth; ++x) memset(rgb + 3 * x, 255 - x, 3);
}

static int DotsIn(const uint8_t *bytes, int count) {
    int dots = 0, i, bit;
    for (i = 0; i < count; ++i)
        for (bit = 0; bit < 8; ++bit) dots += (bytes[i] >> bit) & 1;
    return dots;
}

/* No dot on the white pixel 0 (the top bit of byte 0), and more dots in the
 * darkest quarter of the line than in the lightest. */
static int CheckDots(uint8_t rows[kInks][kRowBytes]) {
    int plane, white = 0, light = 0, dark = 0;
    for (plane = 0; plane < kInks; ++plane) {
        white += rows[plane][0] >> 7;
        light += DotsIn(rows[plane], kQuarterBytes);
        dark += DotsIn(rows[plane] + kRowBytes - kQuarterBytes, kQuarterBytes);
    }
    printf("dots on white %d, in the lightest quarter %d, in the darkest %d\n", white, light, dark);
    return white == 0 && dark > light ? 0 : 1;
}

static int ScreenLine(const DriverParams *params, const uint8_t *ink) {
    static uint8_t rows[kInks][kRowBytes];
    HalftoneHandle *handle = NULL;
    int32_t status = HT2Open(&handle);
    int plane;
    if (status != INK_OK) return Failed("HT2Open", status);
    status = HT2Init(params, handle);
    /* deepest dot depth * 256 + plane count */
    if (status != 1 * 256 + kInks) {
        HT2Close(handle);
        return Failed("HT2Init", status);
    }
    for (plane = 0; plane < kInks; ++plane) {
        status =
            HT2Binary(ink, rows[plane], INK_LAYOUT_INK4, plane, kWidth, 0, 0, 0, 0, 0, 0, handle);
        if (status != INK_OK) {
            HT2Close(handle);
            return Failed("HT2Binary", status);
        }
    }
    HT2Close(handle);
    return CheckDots(rows);
}

int main(void) {
    static uint8_t rgb[kWidth * 3], ink[kWidth * kInks];
    DriverParams params;
    ColorContext *ctx = NULL;
    int16_t status;
    DitherModeParams(&params);
    GreyRamp(rgb);

    status = WC4Init(&ctx, &params);
    if (status != 0) return Failed("WC4Init", status);
    status = WC4InitColorConversion(ctx, INK_INPUT_DIRECT, NULL);
    if (status != kInks) {
        WC4Close(ctx);
        return Failed("WC4InitColorConversion", status);
    }
    status =
        WC4BitmapColorConversion(INK_LAYOUT_RGB, INK_LAYOUT_INK4, rgb, ink, kWidth, 0, 0, 0, ctx);
    WC4Close(ctx);
    if (status != INK_OK) return Failed("WC4BitmapColorConversion", status);
    return ScreenLine(&params, ink);
}
