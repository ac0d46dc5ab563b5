// Dot codes and their packing into lines of dot data: `Bits` bits per dot,
// the dot of the smaller column in the higher bits of a byte. Bits of
// columns outside the span keep their value, so a span may start and end
// inside a byte.
#pragma once

#include <cstdint>

// The dot widths a plane can run with, and the level counts each can code.
inline bool DotDepthIsValid(int32_t bitsPerDot, int32_t levels) {
    const bool widthOk = bitsPerDot == 1 || bitsPerDot == 2 || bitsPerDot == 4 || bitsPerDot == 8;
    return widthOk && levels >= 2 && levels <= (1 << bitsPerDot);
}

// Code byte of `level` at `bitsPerDot` bits per dot: the level in every field.
inline uint8_t ReplicateCode(uint32_t level, int bitsPerDot) {
    uint32_t code = 0;
    for (int shift = 0; shift < 8; shift += bitsPerDot)
        code |= (level & ((1u << bitsPerDot) - 1)) << shift;
    return static_cast<uint8_t>(code);
}

// Mask of the field that column c takes in its byte.
template <int Bits>
constexpr uint8_t DotFieldMask(int32_t column) {
    constexpr int kPerByte = 8 / Bits;
    return static_cast<uint8_t>(((1u << Bits) - 1u) << (8 - Bits * (column % kPerByte + 1)));
}

// Walks the columns [x, x + count), count >= 1, in scan order by bytes:
// partial(lo, hi) for the columns [lo, hi) of a byte the span covers only in
// part, whole(lo) for a byte it covers from its first column lo. Inlined, so
// that the running values of a kernel's steps stay in registers.
template <int Bits, bool LeftToRight, typename Partial, typename Whole>
__attribute__((always_inline)) inline void VisitByteRuns(int32_t x, int32_t count,
                                                         Partial &&partial, Whole &&whole) {
    constexpr int32_t kPerByte = 8 / Bits;
    const int32_t end = x + count;  // one past the last column
    if (x / kPerByte == (end - 1) / kPerByte) {
        partial(x, end);  // the span lies inside one byte
        return;
    }
    const int32_t headEnd = (x + kPerByte - 1) / kPerByte * kPerByte;  // first byte edge
    const int32_t tailStart = end / kPerByte * kPerByte;               // last byte edge
    if (LeftToRight) {
        if (x < headEnd) partial(x, headEnd);
        for (int32_t c = headEnd; c < tailStart; c += kPerByte) whole(c);
        if (tailStart < end) partial(tailStart, end);
    } else {
        if (tailStart < end) partial(tailStart, end);
        for (int32_t c = tailStart - kPerByte; c >= headEnd; c -= kPerByte) whole(c);
        if (x < headEnd) partial(x, headEnd);
    }
}

// Visits the columns [x, x + count) in scan order (ascending when LeftToRight,
// else descending) and stores, for each of the `Planes` lines of dot data,
// what `dotCodes(column, codes)` leaves in codes[k]: a code byte with the
// dot's code in every field, of which the column's field is kept. Whole bytes
// are stored without reading the line; partial bytes at the ends of the span
// are merged with the bits already there.
template <int Bits, bool LeftToRight, int Planes, typename DotCodes>
inline void PackDotPlanes(uint8_t *const (&dst)[Planes], int32_t x, int32_t count,
                          DotCodes &&dotCodes) {
    static_assert(Bits == 1 || Bits == 2 || Bits == 4 || Bits == 8, "dot width");
    constexpr int32_t kPerByte = 8 / Bits;
    if (count <= 0) return;
    uint8_t codes[Planes];
    // Columns [lo, hi) all in one byte, merged into it. Both steps are
    // inlined, so that the running values of `dotCodes` stay in registers.
    auto partial = [&](int32_t lo, int32_t hi) __attribute__((always_inline)) {
        uint8_t bits[Planes] = {};
        uint8_t mask = 0;
        for (int32_t k = 0; k < hi - lo; ++k) {
            const int32_t c = LeftToRight ? lo + k : hi - 1 - k;
            const uint8_t field = DotFieldMask<Bits>(c);
            dotCodes(c, codes);
            for (int p = 0; p < Planes; ++p)
                bits[p] = static_cast<uint8_t>(bits[p] | (codes[p] & field));
            mask = static_cast<uint8_t>(mask | field);
        }
        for (int p = 0; p < Planes; ++p) {
            uint8_t &byte = dst[p][lo / kPerByte];
            byte = static_cast<uint8_t>((byte & ~mask) | bits[p]);
        }
    };
    // Columns [lo, lo + kPerByte), a whole byte. Each code shifts into a
    // register from the side its column comes from, so every step is the same
    // two operations and the byte is stored once.
    auto whole = [&](int32_t lo) __attribute__((always_inline)) {
        constexpr uint32_t kLowField = (1u << Bits) - 1u;
        constexpr uint32_t kHighField = kLowField << (8 - Bits);
        uint32_t bits[Planes] = {};
#pragma GCC unroll 8
        for (int32_t k = 0; k < kPerByte; ++k) {
            dotCodes(LeftToRight ? lo + k : lo + kPerByte - 1 - k, codes);
            for (int p = 0; p < Planes; ++p) {
                bits[p] = LeftToRight ? (bits[p] << Bits) | (codes[p] & kLowField)
                                      : (bits[p] >> Bits) | (codes[p] & kHighField);
            }
        }
        for (int p = 0; p < Planes; ++p) dst[p][lo / kPerByte] = static_cast<uint8_t>(bits[p]);
    };

    VisitByteRuns<Bits, LeftToRight>(x, count, partial, whole);
}

// One line of dot data; `dotCode(column)` returns the column's code byte.
template <int Bits, bool LeftToRight, typename DotCode>
inline void PackDots(uint8_t *dst, int32_t x, int32_t count, DotCode &&dotCode) {
    uint8_t *const lines[1] = {dst};
    PackDotPlanes<Bits, LeftToRight, 1>(
        lines, x, count, [&dotCode](int32_t c, uint8_t(&codes)[1]) { codes[0] = dotCode(c); });
}
