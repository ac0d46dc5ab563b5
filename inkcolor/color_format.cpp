#include "color_format.h"

namespace {

constexpr uint8_t X = kNoChannel;
constexpr ColorFormatRow kInvalid = {{X, X, X, X, X, X, X}, X};

constexpr ColorFormatRow kRows[kColorFormatCount] = {
    {{2, 1, 0, X, X, X, X}, 3},  // 0: blue, green, red
    {{2, 1, 0, X, X, X, X}, 4},  // 1: blue, green, red, ignored
    {{3, 2, 1, X, X, X, X}, 4},  // 2: ignored, blue, green, red
    {{0, 1, 2, X, X, X, X}, 3},  // 3: red, green, blue
    // 4: 5-5-5 in one 16-bit word; offsets mark it as RGB for the correction.
    {{0, 0, 0, X, X, X, X}, 2},
    {{1, 2, 3, X, X, X, X}, 4},  // 5: ignored, red, green, blue
    kInvalid,                    // 6
    {{X, X, X, X, X, X, X}, 1},  // 7: palette index, no RGB bytes
    kInvalid,                    // 8
    {{0, 0, 0, 0, X, X, X}, 1},  // 9: grey
    kInvalid,                    // 10: one bit per pixel, no byte layout
    {{0, 0, 0, 0, X, X, X}, 1},  // 11: black
    {{3, 3, 3, 3, X, X, X}, 4},  // 12: black at byte 3
    {{0, 1, 2, 3, X, X, X}, 4},  // 13
    kInvalid,                    // 14
    {{3, 2, 1, 0, X, X, X}, 4},  // 15
    {{0, 1, 2, 3, 4, 5, X}, 6},  // 16
    kInvalid,                    // 17
    {{3, 2, 1, 0, 5, 4, X}, 6},  // 18
    {{0, 1, 2, 3, 4, 5, 6}, 7},  // 19
    kInvalid,                    // 20
    {{3, 2, 1, 0, 6, 5, 4}, 7},  // 21
    {{3, 3, 3, 3, X, X, X}, 4},  // 22: grey at byte 3
};

}  // namespace

const ColorFormatRow &ColorFormatFind(int32_t code) {
    if (code < 0 || code >= kColorFormatCount) return kInvalid;
    return kRows[code];
}
