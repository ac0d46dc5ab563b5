// A straightforward model of fixed-threshold error diffusion: the level
// tables in closed form and the line kernel written out pixel by pixel.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "diffusion_fixture.h"

namespace difftest {

// Quantize compares only with kSwappedMethod, so every other method number gets the even table.
constexpr int32_t kEvenMethod = 2;
constexpr int32_t kSwappedMethod = 3;

struct Level {
    int m;  // level counter, the dot's code
    int t;  // error left behind
};

// The even table in closed form: boundary k lies at f + k(2f + 1) plus one
// for each of the first g steps.
inline Level EvenLevel(int i, int n) {
    // With n = 3, f is 63 and g is 1, which puts the boundaries at 63, 191 and 318.
    const int f = (256 - n) / (2 * n - 2);
    const int g = (256 - n) % (2 * n - 2);
    const int u = g != 0;
    const int top = f + 255, wrap = 511 - f - u;
    // Above top the index stands for a negative value, apart from a gap up to wrap that leaves no
    // error. With n = 2, 383 and 384 give 0 and 385 gives -127.
    if (i > top) return {0, i > wrap ? i - 512 : 0};
    auto boundary = [&](int k) { return f + k * (2 * f + 1) + std::min(k, g); };
    int m = 0;
    while (i > boundary(m)) ++m;
    const int reference = m == 0 ? 0 : boundary(m - 1) + f + 1 + (m <= g ? 1 : 0);
    return {m, i - reference};
}

// A level 1 or 2 entry whose error equals one of the listed values moves to the other level. With
// n = 4, 85 is level 1 with error 0 and becomes level 2 with error 2 * 0 - 85 = -85.
inline Level SwappedLevel(int i, int n) {
    Level level = EvenLevel(i, n);
    if (n <= 3) return level;
    const int u = (256 - n) % (2 * n - 2) != 0;
    const int errors[] = {-20, -10, -5, 0, 5, 10, 20};
    if (level.m == 1) {
        for (int s : errors) {
            if (level.t == s) level = {2, 2 * s - i + u};
        }
    }
    if (level.m == 2) {
        // The loop goes on after a match and compares the new error with the remaining values, so
        // one entry can be rewritten more than once.
        for (int s : errors) {
            if (level.t == s) level = {1, (i - s) / 2 + s + u};
        }
    }
    return level;
}

// Sub-dot codes 0 (none), 2 (left) and 3 (both).
inline Level DoubledLevel(int i, bool single) {
    if (single) {
        if (i < 128) return {0, i};
        return i < 384 ? Level{2, i - 255} : Level{0, i - 512};
    }
    if (i < 64) return {0, i};
    if (i < 192) return {2, i - 128};
    if (i < 319) return {3, i - 255};
    return i < 448 ? Level{0, 0} : Level{0, i - 512};
}

// The whole method written out plainly, one pixel at a time.
class FixedModel {
  public:
    // Doubled width forces 2 bits per dot whatever bits says. The four spare cells are needed
    // because RightToLeft writes up to Cell(x + count + 3).
    FixedModel(const Curve &curve, int method, int bits, int levels, bool doubled, bool single,
               int planeIndex, int maxWidth, int bandHeight)
        : curve_(curve),
          method_(method),
          bits_(doubled ? 2 : bits),
          levels_(levels),
          doubled_(doubled),
          single_(single),
          plane_(planeIndex),
          bandHeight_(bandHeight),
          cells_(static_cast<size_t>(maxWidth + 4), 0) {}

    void Binarize(const uint8_t *src, std::vector<uint8_t> &dst, int count, int x, int y,
                  int stride) {
        const bool keep = y == last_ + 1 || bandHeight_ == -1 ||
                          (bandHeight_ != 0 && last_ == bandHeight_ - 1 && y == 0);
        if (!keep) std::fill(cells_.begin(), cells_.end(), 0);
        static const int kDirections[4][4] = {
            {0, 0, 1, 1}, {0, 1, 1, 0}, {1, 0, 0, 1}, {1, 1, 0, 0}};
        // An empty span must skip the kernels, whose closing writes would overwrite stored errors,
        // but it still updates last_.
        if (count != 0) {
            if (kDirections[plane_ % 4][y % 4] == 1) {
                LeftToRight(src, dst, count, x, stride);
            } else {
                RightToLeft(src, dst, count, x, stride);
            }
        }
        last_ = y;
    }

  private:
    struct Shares {
        int16_t d0, d1, d2, d3;
    };

    Level Quantize(int value) const {
        // The second modulo makes negative values non-negative: -1 becomes index 511.
        const int i = ((value % 512) + 512) % 512;
        if (doubled_) return DoubledLevel(i, single_);
        return method_ == kSwappedMethod ? SwappedLevel(i, levels_) : EvenLevel(i, levels_);
    }
    static Shares SharesOf(int t) {
        // The weights 7, 5, 3 and 1 add up to 16, so errors are held in sixteenths. Clearing the
        // low bit rounds the third share down to even: t = -1 gives -4.
        return {Cut16(7 * t), Cut16(5 * t), Cut16((3 * t) & ~1), Cut16(t)};
    }
    int16_t &Cell(int k) { return cells_[static_cast<size_t>(k)]; }

    // The low four bits that the division by 16 drops are added back two pixels later, by way of
    // L_ and then H_.
    int16_t Sum(uint8_t p, int c) {
        const int16_t s = Cut16(curve_[p] + Cell(c + 2) + H_ + E_);
        H_ = L_;
        L_ = static_cast<int16_t>(s & 15);
        return s;
    }

    void LeftToRight(const uint8_t *src, std::vector<uint8_t> &dst, int count, int x, int stride) {
        E_ = Cell(x + 1);
        H_ = L_ = M_ = O_ = 0;
        Shares d{};
        for (int c = x; c < x + count; ++c) {
            const int V = FloorDiv(Sum(src[(c - x) * stride], c), 16);
            const Level q = Quantize(V);
            d = SharesOf(q.t);
            // Cell(c) lies two behind the Cell(c + 2) just read, so this line's errors never
            // overwrite one still to be read. The next line reads it for pixel c - 2.
            Cell(c) = Cut16(d.d3 + M_);
            M_ = Cut16(d.d2 + O_);
            O_ = d.d1;
            E_ = d.d0;
            difftest::SetDot(dst, c, bits_, static_cast<uint32_t>(q.m));
        }
        const int c = x + count - 1;
        // The last pixel's smaller shares are added again to the edge cells, and its ahead share
        // goes to Cell(x + count + 2), where a following right-to-left line starts.
        Cell(c + 1) = Cut16(d.d3 + M_);
        Cell(c + 2) = Cut16(d.d2 + d.d3 + O_);
        Cell(c + 3) = E_;
    }

    void RightToLeft(const uint8_t *src, std::vector<uint8_t> &dst, int count, int x, int stride) {
        E_ = Cell(x + count + 2);
        H_ = L_ = M_ = O_ = 0;
        Shares d{};
        for (int c = x + count - 1; c >= x; --c) {
            const int V = FloorDiv(Sum(src[(c - x) * stride], c), 16);
            const Level q = Quantize(V);
            d = SharesOf(q.t);
            // Mirror of LeftToRight: the write lands two cells to the right of the read, and the
            // next line reads it for pixel c + 2.
            Cell(c + 4) = Cut16(d.d3 + M_);
            M_ = Cut16(d.d2 + O_);
            O_ = d.d1;
            E_ = d.d0;
            difftest::SetDot(dst, c, bits_, static_cast<uint32_t>(q.m));
        }
        Cell(x + 3) = Cut16(d.d3 + M_);
        Cell(x + 2) = Cut16(d.d2 + d.d3 + O_);
        Cell(x + 1) = E_;
    }

    Curve curve_;
    int method_, bits_, levels_;
    bool doubled_, single_;
    int plane_, bandHeight_;
    int last_ = 0;
    // Both kernels reset these five at the start of a line; only cells_ and last_ carry over from
    // call to call.
    int16_t E_ = 0, H_ = 0, L_ = 0, M_ = 0, O_ = 0;
    std::vector<int16_t> cells_;
};

}  // namespace difftest
