// Loading of the colour tables during initialisation: curves, the
// correction grid, the ink grid and the extended identification record.
#pragma once

#include <cstdint>

#include "color_context.h"

// Where the node positions and node data of one colour table are.
struct ColorTableForm {
    int32_t format;  // 0, 1 or 2 (a plain table reads as format 0)
    uint8_t count;   // nodes per axis, 0 = the default grid
    const uint8_t *positions;
    const uint8_t *nodeData;
};

// What the loader asks of a table.
struct ColorTableRequest {
    int32_t channels;
    bool variantsAllowed;  // format 2 is accepted for correction tables only
    int32_t variant;       // which position list of a format-2 table
    bool defaultGrid;      // format 1: ignore the stored positions
};

// Parses a plain or headed table. ERR_FILE for an unknown or disallowed
// format, more than 64 positions, a variant not below the variant count, or
// a blob shorter than its header, positions and node data.
int16_t ColorTableParse(const uint8_t *blob, int32_t length, const ColorTableRequest &request,
                        ColorTableForm *form);

// Variant of a format-2 correction table for the set-up's gamma.
int32_t CorrectionVariant(const ColorSetup &setup);

int16_t ColorDbOpen(ColorSetup *setup);
void ColorDbClose(ColorSetup *setup);
void BalanceCurvesBuild(ColorContext *ctx, const ColorSetup &setup);
int16_t CorrectionTableLoad(ColorContext *ctx, ColorSetup *setup);
int16_t InkTableLoad(ColorContext *ctx, ColorSetup *setup);
int16_t InputCurveBuild(ColorContext *ctx, const ColorSetup &setup);
int16_t ExtendedRecordLoad(ColorSetup *setup);

// Kind 1: the luminance of the corrected grey ramp, with flat steps filled
// from neighbouring drops of two or more. Needs the correction grid.
void InputCurveFromCorrection(ColorContext *ctx, uint8_t curve[kCurveSize]);
// The spreading passes of kind 1 on a curve already holding 255 − luminance.
void InputCurveSpread(uint8_t curve[kCurveSize]);
