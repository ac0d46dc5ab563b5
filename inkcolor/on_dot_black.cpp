// On-dot black: turns 1-bit cyan, magenta and yellow dot planes into a black
// plane where all three would print, or inverts the black plane of a one-ink
// context. Bits of pixel x sit at bit 7 - x % 8 of byte x / 8.
#include <cstdint>
#include <cstring>

#include "color_context.h"
#include "inkcolor.h"

namespace {

// A pixel range as whole bytes plus the bits to keep in its two end bytes.
struct BitRange {
    int32_t firstByte;
    int32_t lastByte;   // inclusive
    uint8_t keepFirst;  // bits of pixels before the range
    uint8_t keepLast;   // bits of pixels after the range
};

BitRange MakeBitRange(int32_t first, int32_t endExclusive) {
    BitRange range;
    range.firstByte = first / 8;
    range.lastByte = (endExclusive - 1) / 8;
    const int32_t lead = first % 8;
    const int32_t tail = endExclusive % 8;
    range.keepFirst = lead == 0 ? 0 : static_cast<uint8_t>(0xFF << (8 - lead));
    range.keepLast = tail == 0 ? 0 : static_cast<uint8_t>(0xFF >> tail);
    return range;
}

uint8_t Merge(uint8_t old, uint8_t fresh, uint8_t keep) {
    return static_cast<uint8_t>((old & keep) | (fresh & ~keep));
}

// The per-bit rule on whole words: k where no colour prints, colour bits
// inverted elsewhere (a k bit forces all three colour bits to 0).
template <typename Word>
struct CmykWord {
    Word c, m, y, k;
};

template <typename Word>
CmykWord<Word> ApplyOnDotRule(Word c, Word m, Word y) {
    const Word k = static_cast<Word>(~(c | m | y));
    return {static_cast<Word>(~(c | k)), static_cast<Word>(~(m | k)), static_cast<Word>(~(y | k)),
            k};
}

struct Planes {
    uint8_t *c;
    uint8_t *m;
    uint8_t *y;
    uint8_t *k;
};

void ApplyOnDotByte(const Planes &p, int32_t i, uint8_t keep) {
    const CmykWord<uint8_t> r = ApplyOnDotRule<uint8_t>(p.c[i], p.m[i], p.y[i]);
    p.c[i] = Merge(p.c[i], r.c, keep);
    p.m[i] = Merge(p.m[i], r.m, keep);
    p.y[i] = Merge(p.y[i], r.y, keep);
    p.k[i] = Merge(p.k[i], r.k, keep);
}

uint16_t LoadWord(const uint8_t *p) {
    uint16_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

void StoreWord(uint8_t *p, uint16_t w) { std::memcpy(p, &w, sizeof w); }

// Bytes first .. last-1, two at a time; the rule is bitwise, so the byte
// order inside a word does not matter.
void ApplyOnDotWhole(const Planes &p, int32_t first, int32_t last) {
    int32_t i = first;
    for (; i + 2 <= last; i += 2) {
        const CmykWord<uint16_t> r =
            ApplyOnDotRule<uint16_t>(LoadWord(p.c + i), LoadWord(p.m + i), LoadWord(p.y + i));
        StoreWord(p.c + i, r.c);
        StoreWord(p.m + i, r.m);
        StoreWord(p.y + i, r.y);
        StoreWord(p.k + i, r.k);
    }
    if (i < last) ApplyOnDotByte(p, i, 0);
}

void DeriveBlack(const Planes &p, const BitRange &range) {
    if (range.firstByte == range.lastByte) {
        ApplyOnDotByte(p, range.firstByte, range.keepFirst | range.keepLast);
        return;
    }
    ApplyOnDotByte(p, range.firstByte, range.keepFirst);
    ApplyOnDotWhole(p, range.firstByte + 1, range.lastByte);
    ApplyOnDotByte(p, range.lastByte, range.keepLast);
}

void InvertWhole(uint8_t *plane, int32_t first, int32_t last) {
    int32_t i = first;
    for (; i + 2 <= last; i += 2) StoreWord(plane + i, static_cast<uint16_t>(~LoadWord(plane + i)));
    if (i < last) plane[i] = static_cast<uint8_t>(~plane[i]);
}

void InvertBlack(uint8_t *plane, const BitRange &range) {
    if (range.firstByte == range.lastByte) {
        plane[range.firstByte] ^= static_cast<uint8_t>(~(range.keepFirst | range.keepLast));
        return;
    }
    plane[range.firstByte] ^= static_cast<uint8_t>(~range.keepFirst);
    InvertWhole(plane, range.firstByte + 1, range.lastByte);
    plane[range.lastByte] ^= static_cast<uint8_t>(~range.keepLast);
}

}  // namespace

extern "C" INK_API int16_t WC4OnDotBlack(uint8_t *plane0, uint8_t *plane1, uint8_t *plane2,
                                         uint8_t *plane3, int32_t width, int32_t start, int32_t end,
                                         int32_t /*unused*/, ColorContext *ctx) {
    if (ctx == nullptr) return ERR_PARAM;
    const int16_t channels = ctx->channelCount;
    if (channels != 1 && channels != 4) return ERR_PARAM;
    const int32_t w = static_cast<int16_t>(width);
    const int32_t s = static_cast<int16_t>(start);
    const int32_t e = static_cast<int16_t>(end);
    // Negative margins would address bits before the plane or past its width.
    if (s < 0 || e < 0) return ERR_PARAM;
    if (s > w - e) return 0;
    const bool empty = s == w - e;
    if (channels == 1) {
        if (!empty) InvertBlack(plane3, MakeBitRange(s, w - e));
        return 0;
    }
    // The whole black line is cleared, margins included.
    if (w > 0) std::memset(plane3, 0, static_cast<size_t>((w + 7) / 8));
    if (!empty) DeriveBlack(Planes{plane0, plane1, plane2, plane3}, MakeBitRange(s, w - e));
    return 0;
}
