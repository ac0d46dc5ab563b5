// The line kernel shared by the error-diffusion methods that run a tone
// curve with a four-bit fraction, a 7-5-3-1 spread and a serpentine scan:
// one template over dot width and direction, with the quantise step as a
// policy. Everything else (sum, delayed fraction, running shares, end-of-line
// flush, packing) is the same for every method built on it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "diffusion_common.h"
#include "dot_packer.h"

// The error arithmetic is 16-bit by design: sums wrap instead of saturating.
inline int16_t Wrap16(int32_t value) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value)));
}

// What the quantise step decides for one pixel: the code byte (the dot's code
// in every field) and the four shares of the error it leaves. Sixteen bytes,
// so that a table of them is indexed by a mask of the sum, with no multiply.
struct alignas(16) DiffusedDot {
    uint8_t code;
    SpreadShares shares;
};

// Diffuses `count` pixels at columns [x, x + count) of one line.
//   src        the plane's byte of pixel x; pixels lie `stride` bytes apart
//   errorLine  maxWidth + 4 cells; cell k belongs to column k - 2
//   quantize   DiffusedDot quantize(int32_t sum, uint8_t pixel), called
//              once per pixel in scan order; only the low 16 bits of the sum
//              count (the error arithmetic wraps at 16 bits)
// Left to right, pixel c sends 7/16 on to c + 1 and 5/16, 3/16, 1/16 to
// columns c, c - 1, c - 2 of the next line; right to left is the mirror.
// Requires x >= 0, count >= 1 and x + count <= maxWidth.
template <int Bits, bool LeftToRight, typename Quantize>
inline void DiffuseLine(const uint8_t *src, uint8_t *dst, int32_t count, int32_t x, int32_t stride,
                        const int16_t *toneCurve, int16_t *errorLine, Quantize &quantize) {
    if (count <= 0) return;
    // The carry takes 7/16 along the line; the two pending sums hold the
    // shares still owed to the cells one and two columns back, so each pixel
    // writes one cell. They run unwrapped: every value is narrowed to 16 bits
    // where it is stored or quantised, and the low bits of a sum do not
    // depend on the high bits of its terms.
    int32_t carry = LeftToRight ? errorLine[x + 1] : errorLine[x + count + 2];
    int32_t pendingOneBack = 0;
    int32_t pendingTwoBack = 0;
    // The fraction of a pixel enters the sum two pixels later.
    int32_t fractionLater = 0;
    int32_t fractionNext = 0;
    int32_t lastBack = 0;  // the last pixel's 3/16 and 1/16
    int32_t lastTwoBack = 0;

    auto pixel = [&](int32_t c) -> uint8_t {
        const uint8_t p = src[static_cast<ptrdiff_t>(c - x) * stride];
        // The carry comes last: it is the one term that waits for the pixel before.
        const int32_t sum = toneCurve[p] + errorLine[c + 2] + fractionLater + carry;
        fractionLater = fractionNext;
        fractionNext = sum & 15;
        const DiffusedDot dot = quantize(sum, p);
        const SpreadShares &shares = dot.shares;
        errorLine[LeftToRight ? c : c + 4] = Wrap16(shares.belowTwoBack + pendingOneBack);
        pendingOneBack = shares.belowBack + pendingTwoBack;
        pendingTwoBack = shares.below;
        carry = shares.ahead;
        lastBack = shares.belowBack;
        lastTwoBack = shares.belowTwoBack;
        return dot.code;
    };
    PackDots<Bits, LeftToRight>(dst, x, count, pixel);

    // The end-of-line state the next line starts from: the last pixel's 1/16
    // lands in three cells and its 3/16 in two, and its 7/16 waits beyond the
    // span for a line that runs the other way.
    const int32_t c = LeftToRight ? x + count - 1 : x;
    const int32_t step = LeftToRight ? 1 : -1;
    errorLine[c + 2 - step] = Wrap16(lastTwoBack + pendingOneBack);
    errorLine[c + 2] = Wrap16(lastBack + lastTwoBack + pendingTwoBack);
    errorLine[c + 2 + step] = Wrap16(carry);
}
