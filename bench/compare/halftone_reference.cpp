/*
 * Turns 8-bit ink amounts into packed 1-bit dots by error diffusion or by a fixed threshold
 * matrix. The diffusion object carries errors from one Line call to the next and needs Restart
 * between pages, whereas the ordered dither depends on nothing but its arguments.
 */
#include "halftone_reference.h"

#include <algorithm>

namespace compare {

namespace {

constexpr uint8_t kBayerRanks[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

// Ranks 0..63 to thresholds 2, 6, ..., 254: 0 never prints, 255 always does.
constexpr uint8_t Threshold(int y, int x) {
    return static_cast<uint8_t>(kBayerRanks[y][x] * 4 + 2);
}

}  // namespace

SerpentineFloydSteinberg::SerpentineFloydSteinberg(int width)
    : width_(width), current_(width + 2), next_(width + 2) {}

void SerpentineFloydSteinberg::Restart() {
    std::fill(current_.begin(), current_.end(), 0);
    std::fill(next_.begin(), next_.end(), 0);
}

void SerpentineFloydSteinberg::Line(const uint8_t *amounts, uint8_t *dots, int y) {
    const int step = y % 2 ? -1 : 1;
    int x = step > 0 ? 0 : width_ - 1;
    // Skipping the guard entry makes indexes -1 and width_ valid, so the edge pixels can spread
    // their error without a test.
    int32_t *here = current_.data() + 1, *below = next_.data() + 1;
    int32_t carry = 0;  // seven sixteenths of the last error, in sixteenths
    uint32_t byte = 0;
    for (int i = 0; i < width_; ++i, x += step) {
        // Adding 8 before the shift rounds to the nearest level. Two amounts of 100 on a clean
        // line: the first gives no dot and a carry of 700, the second becomes 100 + 44 = 144, a
        // dot with error -111.
        const int32_t value = amounts[x] + ((here[x] + carry + 8) >> 4);
        const bool dot = value >= 128;
        const int32_t error = value - (dot ? 255 : 0);
        below[x - step] += 3 * error;
        below[x] += 5 * error;
        below[x + step] += error;
        carry = 7 * error;
        byte |= static_cast<uint32_t>(dot) << (7 - (x & 7));
        // The last pixel of a byte in the scan direction completes it.
        if ((x & 7) == (step > 0 ? 7 : 0)) {
            dots[x >> 3] = static_cast<uint8_t>(byte);
            byte = 0;
        }
    }
    current_.swap(next_);
    // After the swap this buffer holds the finished line's errors, which must not leak into the
    // line after next.
    std::fill(next_.begin(), next_.end(), 0);
}

void OrderedDitherLine(const uint8_t *amounts, uint8_t *dots, int width, int y) {
    uint8_t row[8];
    for (int j = 0; j < 8; ++j) row[j] = Threshold(y & 7, j);
    for (int x = 0; x < width; x += 8) {
        uint32_t byte = 0;
        for (int j = 0; j < 8; ++j)
            byte |= static_cast<uint32_t>(amounts[x + j] > row[j]) << (7 - j);
        dots[x >> 3] = static_cast<uint8_t>(byte);
    }
}

}  // namespace compare
