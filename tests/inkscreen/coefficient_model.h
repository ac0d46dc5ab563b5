// A straightforward model of coefficient-table error diffusion, written out
// pixel by pixel, to check the kernels against.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "coefficient_tables.h"
#include "diffusion_fixture.h"

namespace difftest {

// The whole method written out plainly, one pixel at a time.
class CoefModel {
  public:
    // Doubled mode always writes 2-bit dots, whatever bits says. The four extra cells give two
    // spare columns at each end, as errors are written up to two columns outside the run; x +
    // count must not exceed maxWidth.
    CoefModel(const dbw::CoefficientTable &table, const Curve &curve, int bits, int levels,
              bool doubled, bool singleSubDot, int maxWidth, int bandHeight)
        : table_(table),
          bits_(doubled ? 2 : bits),
          levels_(levels),
          doubled_(doubled),
          single_(singleSubDot),
          bandHeight_(bandHeight),
          cells_(static_cast<size_t>(maxWidth + 4), 0) {
        const auto &set = table.weightSets[0];
        // The shift is the smallest power of two that holds the sum of the first weight set: 16
        // gives 4, 17 gives 5. It serves for all the sets.
        const int sum = set[0] + set[1] + set[2] + set[3];
        while ((1 << shift_) < sum) ++shift_;
        for (int i = 0; i < 256; ++i) {
            // Curve values are in sixteenths and are brought to shift_ fraction bits: doubled for
            // a shift of 5, halved and rounded down for 3.
            scaled_[i] =
                shift_ > 4 ? curve[i] * (1 << (shift_ - 4)) : FloorDiv(curve[i], 1 << (4 - shift_));
        }
    }

    void Binarize(const uint8_t *src, std::vector<uint8_t> &dst, int count, int x, int y,
                  int stride) {
        // Errors carry over to the following row, or from the last row of a band to row 0 of the
        // next. A band height of -1 keeps them always, and 0 allows no wrap. Any other jump starts
        // from clean cells.
        const bool keep = y == last_ + 1 || bandHeight_ == -1 ||
                          (bandHeight_ != 0 && last_ == bandHeight_ - 1 && y == 0);
        if (!keep) std::fill(cells_.begin(), cells_.end(), 0);
        if (count != 0) {
            // Direction follows the parity of y: odd rows run rightwards, even rows leftwards.
            if (y % 2 == 1) {
                LeftToRight(src, dst, count, x, y, stride);
            } else {
                RightToLeft(src, dst, count, x, y, stride);
            }
        }
        // Empty rows count too, so they do not break the sequence.
        last_ = y;
    }

  private:
    struct Pick {
        uint32_t code;
        int level;
    };
    struct Weights {
        int threshold, w1, w2, w3, w4;
    };

    int16_t &Cell(int column) { return cells_[static_cast<size_t>(column + 2)]; }

    Weights WeightsFor(int prev, int cur) const {
        // Averages the two scaled inputs and drops the fraction in one division. With a shift of
        // 4, (1600 + 1632) / 32 = 101. The clamp keeps the table index in 0..255.
        int level = FloorDiv(prev + cur, 1 << (shift_ + 1));
        level = std::max(0, std::min(255, level));
        const auto &set = table_.weightSets[table_.levelToSet[level]];
        return {table_.thresholds[level], set[0], set[1], set[2], set[3]};
    }

    int Noise(int row, int column) const {
        return table_.noise[static_cast<size_t>(row * table_.noiseWidth + column)];
    }

    Pick Quantize(uint8_t input, int64_t difference) const {
        // Blank input never gets a dot, however much error has gathered; that error is still
        // passed on.
        if (input == 0) return {0, 0};
        // Wraps the difference into -384..639, as 10-bit arithmetic would: 639 stays, 640 becomes
        // -384.
        int d = static_cast<int>(((difference % 1024) + 1024) % 1024);
        if (d >= 640) d -= 1024;
        if (doubled_) {
            if (single_) return d >= 128 ? Pick{2, 255} : Pick{0, 0};
            if (d < 64) return {0, 0};
            return d < 192 ? Pick{2, 128} : Pick{3, 255};
        }
        const int D = 2 * (levels_ - 1);
        int m = 0;
        if (d >= 255) {
            m = levels_ - 1;
        } else if (d >= 0) {
            for (int k = 1; k < levels_; ++k) {
                // Takes the highest step whose threshold is reached. Four levels have thresholds
                // 43, 128 and 213, so a difference of 100 gives code 1 with level 85.
                if ((255 * (2 * k - 1) + levels_ - 1) / D <= d) m = k;
            }
        }
        return {static_cast<uint32_t>(m), (255 * 2 * m + levels_ - 1) / D};
    }

    void LeftToRight(const uint8_t *src, std::vector<uint8_t> &dst, int count, int x, int y,
                     int stride) {
        const int X = x + count - 1;
        // Starts with the error that the previous leftward row left beyond its end. It must be
        // read before the loop overwrites that cell.
        int64_t carry = Cell(x - 1);
        int64_t R[2] = {0, 0};
        int prev = scaled_[src[0]];
        int64_t m = 0, o = 0, e = 0;
        Weights w{};
        const int row = y % table_.noiseHeight;
        int col = x % table_.noiseWidth;
        for (int k = x; k <= X; ++k) {
            const uint8_t input = src[(k - x) * stride];
            const int j = (k - x) % 2;
            const int cur = scaled_[input];
            const int64_t T = R[j] + Cell(k) + carry + cur;
            // The fraction cut off by the division is kept for the pixel two steps on, odd and
            // even positions apart. With a shift of 4, a sum of -3 gives -1 and remainder 13.
            R[j] = T & ((1 << shift_) - 1);
            const int64_t V = FloorDiv(T, 1 << shift_);
            w = WeightsFor(prev, cur);
            prev = cur;
            const int n = Noise(row, col);
            col = (col + 1) % table_.noiseWidth;
            const Pick q = Quantize(input, V - w.threshold - n);
            e = V - q.level;
            // Writing two columns behind lets one row of cells serve as input and output. Each
            // cell gathers w2 from the pixel above it, w3 from the next one and w4 from the one
            // after.
            Cell(k - 2) = Cut16(m + w.w4 * e);
            m = o + w.w3 * e;
            o = w.w2 * e;
            carry = w.w1 * e;
            difftest::SetDot(dst, k, bits_, q.code);
        }
        Cell(X - 1) = Cut16(m + w.w4 * e);
        // Past the edge there are no more pixels, so the last error also stands in for the missing
        // ones.
        Cell(X) = Cut16(o + (w.w3 + w.w4) * e);
        Cell(X + 1) = Cut16(carry);
    }

    void RightToLeft(const uint8_t *src, std::vector<uint8_t> &dst, int count, int x, int y,
                     int stride) {
        const int X = x + count - 1;
        int64_t carry = Cell(X + 1);
        int64_t R[2] = {0, 0};
        int prev = scaled_[src[(X - x) * stride]];
        int64_t m = 0, o = 0, e = 0;
        Weights w{};
        const int row = y % table_.noiseHeight;
        // Noise is tied to the absolute column, so the pattern stays in place whichever way the
        // row runs.
        int col = X % table_.noiseWidth;
        for (int k = X; k >= x; --k) {
            const uint8_t input = src[(k - x) * stride];
            const int j = (X - k) % 2;
            const int cur = scaled_[input];
            const int64_t T = R[j] + Cell(k) + carry + cur;
            R[j] = T & ((1 << shift_) - 1);
            const int64_t V = FloorDiv(T, 1 << shift_);
            w = WeightsFor(prev, cur);
            prev = cur;
            const int n = Noise(row, col);
            col = col == 0 ? table_.noiseWidth - 1 : col - 1;
            const Pick q = Quantize(input, V - w.threshold - n);
            e = V - q.level;
            Cell(k + 2) = Cut16(m + w.w4 * e);
            m = o + w.w3 * e;
            o = w.w2 * e;
            carry = w.w1 * e;
            difftest::SetDot(dst, k, bits_, q.code);
        }
        Cell(x + 1) = Cut16(m + w.w4 * e);
        Cell(x) = Cut16(o + (w.w3 + w.w4) * e);
        // Leaves the forward error for the next rightward row to pick up.
        Cell(x - 1) = Cut16(carry);
    }

    dbw::CoefficientTable table_;
    int bits_, levels_;
    bool doubled_, single_;
    int bandHeight_;
    int shift_ = 0;
    int scaled_[256];
    int last_ = 0;
    std::vector<int16_t> cells_;
};

}  // namespace difftest
