// A straightforward model of dot-history error diffusion for the tests:
// one pixel at a time, every rule written out as stated, no tables shared
// with the library. Also the table sets and helpers the tests build from.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "halftone_tables.h"

namespace historytest {

using Line = std::vector<uint8_t>;

// Diffuses one plane's ink into packed dots, one line per Run call. For each pixel the curve value
// and the carried error are summed, Step picks a dot using the dots just printed, and SharesOf
// splits what is left among the neighbours. The error buffer and the last line number persist
// between calls, so lines must arrive in the order the library gets them. The functions at the end
// supply random tables, a curve and mixed pixels as input.
inline int32_t Wrap(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF)); }

// Rounds down, so that v is 16 times this plus (v & 15) even below zero: -1 splits into -1 and 15,
// where plain division would give 0.
inline int32_t FloorDiv16(int32_t v) { return v >= 0 ? v / 16 : -((-v + 15) / 16); }

// Dots fill each byte from the top bit down, and bits must divide 8 so that none crosses a byte.
// Column 5 at 2 bits is in byte 1, shifted right by 4.
inline uint32_t DotOf(const Line &line, int32_t column, int32_t bits) {
    const int32_t bit = column * bits;
    return (line[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1u);
}

inline void PutDot(Line &line, int32_t column, int32_t bits, uint32_t code) {
    const int32_t bit = column * bits;
    const int32_t shift = 8 - bits - bit % 8;
    const uint32_t mask = ((1u << bits) - 1u) << shift;
    line[bit / 8] = static_cast<uint8_t>((line[bit / 8] & ~mask) | ((code << shift) & mask));
}

struct ModelConfig {
    int32_t plane = 0;
    int32_t bitsPerDot = 1;
    int32_t levels = 2;
    bool doubledWidth = false;
    bool singleSubDot = false;
    int32_t bandHeight = 0;  // -1: never cleared
    int32_t maxWidth = 64;
};

class HistoryModel {
  public:
    // A right-to-left line writes up to index x + count + 3, hence the four spare entries; x +
    // count must not exceed maxWidth.
    HistoryModel(const ModelConfig &config, const dbw::ToneCurve &curve,
                 const dbw::HistoryTables &tables)
        : c_(config), curve_(curve), t_(tables), error_(config.maxWidth + 4, 0) {}

    int32_t Bits() const { return c_.doubledWidth ? 2 : c_.bitsPerDot; }

    // One binarize call: pixels[k * stride] is column x + k.
    void Run(const uint8_t *pixels, int32_t stride, Line &out, int32_t x, int32_t count,
             int32_t y) {
        const bool keep = y == lastLine_ + 1 || c_.bandHeight == -1 ||
                          (c_.bandHeight != 0 && lastLine_ == c_.bandHeight - 1 && y == 0);
        if (!keep) std::fill(error_.begin(), error_.end(), 0);
        if (count != 0) {
            static const int kDirections[4][4] = {
                {0, 0, 1, 1}, {0, 1, 1, 0}, {1, 0, 0, 1}, {1, 1, 0, 0}};
            if (kDirections[c_.plane % 4][y % 4] == 1) {
                LeftToRight(pixels, stride, out, x, count, y);
            } else {
                RightToLeft(pixels, stride, out, x, count, y);
            }
        }
        lastLine_ = y;
    }

  private:
    struct Quantized {
        uint32_t code;  // the dot's field value
        int32_t level;
    };

    Quantized Quantize(int32_t difference) const {
        const int32_t v = std::clamp(difference, -384, 639);
        if (c_.doubledWidth) {
            if (c_.singleSubDot) return v >= 128 ? Quantized{2, 255} : Quantized{0, 0};
            if (v >= 192) return {3, 255};
            if (v >= 64) return {2, 128};
            return {0, 0};
        }
        const int32_t n = c_.levels;
        int32_t level = 0;
        // Each threshold is the rounded midpoint between two neighbouring levels. With n = 3 the
        // levels are 0, 128 and 255 and the thresholds 64 and 191, so 100 gives level 1. n must be
        // at least 2, or the return divides by zero.
        for (int32_t l = 1; l < n; ++l) {
            if (((2 * l - 1) * 255 + n - 1) / (2 * n - 2) <= v) level = l;
        }
        return {static_cast<uint32_t>(level), (2 * level * 255 + n - 1) / (2 * n - 2)};
    }

    // Per-pixel quantise step shared by both directions; `t` is the noise
    // counter, already moved for right-to-left lines.
    Quantized Step(int32_t value, uint8_t pixel, int dir, uint32_t history, int32_t y, int64_t &t,
                   bool leftToRight) const {
        const auto &threshold = dir == 0 ? t_.thresholdLeftToRight : t_.thresholdRightToLeft;
        const auto &gate = dir == 0 ? t_.gateLeftToRight : t_.gateRightToLeft;
        int32_t limit = threshold[history];
        // Only a zero gate adds noise and moves the counter. Stepping down before the read, or up
        // after it, gives both directions the noise of the pixel's own column until a nonzero gate
        // holds the counter back.
        if (gate[history] == 0) {
            if (!leftToRight) --t;
            const int32_t row = (y % t_.noiseHeight) * t_.noiseWidth;
            limit = Wrap(limit + t_.noise[row + t % t_.noiseWidth]);
            if (leftToRight) ++t;
        }
        // A zero pixel prints no dot, however much error has reached it; that error still passes
        // on to its neighbours.
        return pixel != 0 ? Quantize(value - limit) : Quantize(0);
    }

    struct Shares {
        int32_t d0, d1, d2, d3;
    };
    // The shares are 7, 5, 3 and 1 sixteenths, kept undivided because the buffer holds sixteenths.
    // The third loses its lowest bit: an error of 5 gives 35, 25, 14 and 5.
    static Shares SharesOf(int32_t value, int32_t level) {
        const int32_t e = std::clamp(value - level, -256, 255);
        return {Wrap(7 * e), Wrap(5 * e), Wrap((3 * e) & ~1), Wrap(e)};
    }

    void LeftToRight(const uint8_t *pixels, int32_t stride, Line &out, int32_t x, int32_t count,
                     int32_t y) {
        const int32_t b = Bits();
        int32_t E = error_[x + 1], H = 0, L = 0, M = 0, O = 0;
        uint32_t h = 0;
        int64_t t = x;
        Shares d{};
        for (int32_t col = x; col < x + count; ++col) {
            const uint8_t p = pixels[static_cast<size_t>(col - x) * stride];
            // The sum is in sixteenths and wraps to 16 bits. H holds the remainder from two pixels
            // back, so it must take the old L before L is replaced.
            const int32_t S = Wrap(curve_[p] + error_[col + 2] + H + E);
            H = L;
            L = S & 15;
            const int32_t V = FloorDiv16(S);
            const Quantized q = Step(V, p, 0, h, y, t, true);
            d = SharesOf(V, q.level);
            // Index j feeds pixel j - 2 of the next line, so d1 lands straight below, d2 one pixel
            // behind and d3 two behind. M is updated before O because it needs the previous
            // pixel's d1.
            error_[col] = static_cast<int16_t>(Wrap(d.d3 + M));
            M = Wrap(d.d2 + O);
            O = d.d1;
            E = d.d0;
            h = ((h << b) | q.code) & 0xFF;
            PutDot(out, col, b, q.code);
        }
        const int32_t last = x + count - 1;
        // Pixels past the end are taken to leave the same shares as the last one, so its d3 and d2
        // are used again here.
        error_[last + 1] = static_cast<int16_t>(Wrap(d.d3 + M));
        error_[last + 2] = static_cast<int16_t>(Wrap(d.d2 + d.d3 + O));
        error_[last + 3] = static_cast<int16_t>(E);
    }

    void RightToLeft(const uint8_t *pixels, int32_t stride, Line &out, int32_t x, int32_t count,
                     int32_t y) {
        const int32_t b = Bits();
        int32_t E = error_[x + count + 2], H = 0, L = 0, M = 0, O = 0;
        uint32_t h = 0;
        int64_t t = x + count;
        Shares d{};
        for (int32_t col = x + count - 1; col >= x; --col) {
            const uint8_t p = pixels[static_cast<size_t>(col - x) * stride];
            const int32_t S = Wrap(curve_[p] + error_[col + 2] + H + E);
            H = L;
            L = S & 15;
            const int32_t V = FloorDiv16(S);
            const Quantized q = Step(V, p, 1, h, y, t, false);
            d = SharesOf(V, q.level);
            error_[col + 4] = static_cast<int16_t>(Wrap(d.d3 + M));
            M = Wrap(d.d2 + O);
            O = d.d1;
            E = d.d0;
            // New dots enter at the top here but at the bottom in LeftToRight, so in both the
            // higher bits belong to dots further left.
            h = (h >> b) | (q.code << (8 - b));
            PutDot(out, col, b, q.code);
        }
        error_[x + 3] = static_cast<int16_t>(Wrap(d.d3 + M));
        error_[x + 2] = static_cast<int16_t>(Wrap(d.d2 + d.d3 + O));
        error_[x + 1] = static_cast<int16_t>(E);
    }

    ModelConfig c_;
    dbw::ToneCurve curve_;
    dbw::HistoryTables t_;
    std::vector<int16_t> error_;
    int32_t lastLine_ = 0;
};

// Tables that reach every branch: random thresholds, gates that add noise
// for about half the histories, and noise of both signs.
inline dbw::HistoryTables RandomTables(std::mt19937 &rng, int32_t noiseWidth = 5,
                                       int32_t noiseHeight = 3) {
    dbw::HistoryTables tables;
    tables.noiseWidth = noiseWidth;
    tables.noiseHeight = noiseHeight;
    std::uniform_int_distribution<int> noise(-60, 60), threshold(-40, 40), gate(0, 1);
    tables.noise.resize(static_cast<size_t>(noiseWidth) * noiseHeight);
    for (int16_t &v : tables.noise) v = static_cast<int16_t>(noise(rng));
    for (int i = 0; i < 256; ++i) {
        tables.thresholdLeftToRight[i] = static_cast<int16_t>(threshold(rng));
        tables.thresholdRightToLeft[i] = static_cast<int16_t>(threshold(rng));
        tables.gateLeftToRight[i] = static_cast<int16_t>(gate(rng));
        // The factor 7 checks that any nonzero gate, not just 1, keeps the noise out.
        tables.gateRightToLeft[i] = static_cast<int16_t>(gate(rng) * 7);
    }
    return tables;
}

// A curve that is not the identity, so tone-curve look-ups are checked.
inline dbw::ToneCurve TestCurve(int32_t plane) { return dbw::GammaToneCurve(0.8 + 0.15 * plane); }

// Ramps, flats, zeros, full ink and noise.
inline Line MixedPixels(std::mt19937 &rng, size_t count) {
    Line line(count);
    std::uniform_int_distribution<int> kind(0, 4), byte(0, 255);
    size_t i = 0;
    while (i < count) {
        const size_t run = std::min<size_t>(count - i, 1 + byte(rng) % 20);
        const int k = kind(rng);
        const int base = byte(rng);
        for (size_t j = 0; j < run; ++j, ++i) {
            const int values[] = {base + 5 * static_cast<int>(j), base, 0, 255, byte(rng)};
            line[i] = static_cast<uint8_t>(values[k]);
        }
    }
    return line;
}

}  // namespace historytest
