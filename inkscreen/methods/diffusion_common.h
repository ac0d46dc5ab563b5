// Pieces shared by the error-diffusion methods: the serpentine direction
// table, the rule that decides whether the error line survives from one
// call to the next, the band height a method keeps, the doubled-width test
// and the 7-5-3-1 error shares.
#pragma once

#include <cstdint>

#include "inkcommon.h"
#include "method.h"

constexpr int32_t kDirectionPeriod = 4;
// [planeIndex mod 4][y mod 4]: 0 = right-to-left kernel, 1 = left-to-right.
inline constexpr int16_t kDirectionTable[4][4] = {
    {0, 0, 1, 1}, {0, 1, 1, 0}, {1, 0, 0, 1}, {1, 1, 0, 0}};

// The error line is kept for the next line, for any line when the band
// height is -1 (plain matrix-export mode), and across a band boundary.
inline bool ErrorLineContinues(int32_t y, int32_t lastLine, int32_t bandHeight) {
    return int64_t{y} == int64_t{lastLine} + 1 || bandHeight == -1 ||
           (bandHeight != 0 && lastLine == bandHeight - 1 && y == 0);
}

// The band height an error-diffusion plane keeps: -1 in plain matrix-export
// mode (never cleared by a jump in line numbers). HS export (0x100) cannot be
// served by error diffusion: ERR_PARAM.
inline int32_t DiffusionBandHeight(int32_t planeFlags, int32_t bandHeight, int32_t *out) {
    const int32_t mode = planeFlags & kPlaneFlagExportMask;
    if (mode == kPlaneFlagExportHs) return ERR_PARAM;
    *out = mode == kPlaneFlagExportPlain ? -1 : bandHeight;
    return 0;
}

inline bool DoubledWidthMode(int32_t inputResolutionX, int32_t inputResolutionY,
                             int32_t outputResolutionX, int32_t outputResolutionY) {
    return inputResolutionY != outputResolutionY || 2 * inputResolutionX == outputResolutionX;
}

// 7/16 to the next pixel, 5/16, 3/16 (lowest bit cleared) and 1/16 to the
// next line below, below-back and two back.
struct SpreadShares {
    int16_t d0, d1, d2, d3;
};
inline SpreadShares SpreadOf(int32_t e) {
    return {static_cast<int16_t>(7 * e), static_cast<int16_t>(5 * e),
            static_cast<int16_t>((3 * e) & ~1), static_cast<int16_t>(e)};
}

// Code byte for level index m at b bits per dot: m in every b-bit field.
inline uint8_t ReplicateCode(uint32_t m, int bitsPerDot) {
    uint32_t code = 0;
    for (int shift = 0; shift < 8; shift += bitsPerDot)
        code |= (m & ((1u << bitsPerDot) - 1)) << shift;
    return static_cast<uint8_t>(code);
}
