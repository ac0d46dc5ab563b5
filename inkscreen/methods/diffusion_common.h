// Pieces shared by the error-diffusion methods beside their error line
// (error_line.h): the doubled-width test, and the 7-5-3-1 error shares.
#pragma once

#include <cstdint>

#include "dot_packer.h"
#include "error_line.h"

inline bool DoubledWidthMode(int32_t inputResolutionX, int32_t inputResolutionY,
                             int32_t outputResolutionX, int32_t outputResolutionY) {
    return inputResolutionY != outputResolutionY || 2 * inputResolutionX == outputResolutionX;
}

// The shares of an error, in sixteenths: 7/16 to the next pixel of the
// line, 5/16 below, 3/16 (lowest bit cleared) below and one back, and 1/16
// below and two back.
struct SpreadShares {
    int16_t ahead, below, belowBack, belowTwoBack;
};
inline SpreadShares SpreadOf(int32_t error) {
    return {static_cast<int16_t>(7 * error), static_cast<int16_t>(5 * error),
            static_cast<int16_t>((3 * error) & ~1), static_cast<int16_t>(error)};
}
