// Packing of dot codes into a line of dot data: `Bits` bits per dot, the dot
// of the smaller column in the higher bits of a byte. Bits of columns outside
// the span keep their value, so a span may start and end inside a byte.
#pragma once

#include <cstdint>

// Mask of the field that column c takes in its byte.
template <int Bits>
constexpr uint8_t DotFieldMask(int32_t column) {
    constexpr int kPerByte = 8 / Bits;
    return static_cast<uint8_t>(((1u << Bits) - 1u) << (8 - Bits * (column % kPerByte + 1)));
}

// Visits the columns [x, x + count) in scan order (ascending when LeftToRight,
// else descending) and stores what `dotCode(column)` returns: a code byte
// with the dot's code in every field, of which the column's field is kept.
// Whole bytes are stored without reading `dst`; partial bytes at the ends of
// the span are merged with the bits already there.
template <int Bits, bool LeftToRight, typename DotCode>
inline void PackDots(uint8_t *dst, int32_t x, int32_t count, DotCode &&dotCode) {
    static_assert(Bits == 1 || Bits == 2 || Bits == 4 || Bits == 8, "dot width");
    constexpr int32_t kPerByte = 8 / Bits;
    if (count <= 0) return;
    const int32_t first = x;
    const int32_t end = x + count;  // one past the last column
    // Columns [lo, hi) all in one byte, merged into it.
    auto partial = [&](int32_t lo, int32_t hi) {
        uint8_t bits = 0, mask = 0;
        for (int32_t k = 0; k < hi - lo; ++k) {
            const int32_t c = LeftToRight ? lo + k : hi - 1 - k;
            const uint8_t field = DotFieldMask<Bits>(c);
            bits = static_cast<uint8_t>(bits | (dotCode(c) & field));
            mask = static_cast<uint8_t>(mask | field);
        }
        uint8_t &byte = dst[lo / kPerByte];
        byte = static_cast<uint8_t>((byte & ~mask) | bits);
    };
    // Columns [lo, lo + kPerByte), a whole byte.
    auto whole = [&](int32_t lo) {
        uint8_t bits = 0;
        for (int32_t k = 0; k < kPerByte; ++k) {
            const int32_t j = LeftToRight ? k : kPerByte - 1 - k;
            bits = static_cast<uint8_t>(bits | (dotCode(lo + j) & DotFieldMask<Bits>(j)));
        }
        dst[lo / kPerByte] = bits;
    };

    if (first / kPerByte == (end - 1) / kPerByte) {
        partial(first, end);  // the span lies inside one byte
        return;
    }
    const int32_t headEnd = (first + kPerByte - 1) / kPerByte * kPerByte;  // first byte edge
    const int32_t tailStart = end / kPerByte * kPerByte;                   // last byte edge
    if (LeftToRight) {
        if (first < headEnd) partial(first, headEnd);
        for (int32_t c = headEnd; c < tailStart; c += kPerByte) whole(c);
        if (tailStart < end) partial(tailStart, end);
    } else {
        if (tailStart < end) partial(tailStart, end);
        for (int32_t c = tailStart - kPerByte; c >= headEnd; c -= kPerByte) whole(c);
        if (first < headEnd) partial(first, headEnd);
    }
}
