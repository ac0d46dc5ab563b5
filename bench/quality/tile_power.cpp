/*
 * Turns 64 × 64 tiles into power spectra and adds them to the caller's running sum. The
 * constructor fills the twiddle and bit-reversal tables once; Accumulate then copies a tile into
 * work_, transforms it there and adds the squared magnitudes. As work_ is scratch space kept in
 * the object, two threads must not call Accumulate on the same TilePower at once.
 */
#include "tile_power.h"

#include <cmath>
#include <utility>

namespace quality {

namespace {

constexpr int kLogSize = 6;  // 2^6 = kTileSize

int ReverseBits(int value) {
    int reversed = 0;
    // Bit 0 moves to bit 5, bit 1 to bit 4 and so on: 6 (000110) becomes 24 (011000).
    for (int bit = 0; bit < kLogSize; ++bit)
        reversed |= ((value >> bit) & 1) << (kLogSize - 1 - bit);
    return reversed;
}

}  // namespace

TilePower::TilePower() {
    const double pi = std::acos(-1.0);
    for (int k = 0; k < kTileSize / 2; ++k) twiddles_[k] = std::polar(1.0, -2 * pi * k / kTileSize);
    for (int i = 0; i < kTileSize; ++i) reversed_[i] = ReverseBits(i);
}

// In place, decimation in time: bit-reversed order, then log2(64) stages.
void TilePower::Transform(std::complex<double> *data, int stride) const {
    for (int i = 0; i < kTileSize; ++i) {
        const int j = reversed_[i];
        // Reversal is its own inverse, so without i < j the second visit to a pair would swap it
        // back.
        if (i < j) std::swap(data[i * stride], data[j * stride]);
    }
    for (int half = 1; half < kTileSize; half *= 2) {
        // Shorter stages reuse the 64-point table by skipping: half = 1 needs entry 0 alone, half
        // = 32 takes all 32.
        const int step = kTileSize / (2 * half);
        for (int start = 0; start < kTileSize; start += 2 * half) {
            for (int k = 0; k < half; ++k) {
                std::complex<double> &even = data[(start + k) * stride];
                std::complex<double> &odd = data[(start + k + half) * stride];
                const std::complex<double> turned = odd * twiddles_[k * step];
                odd = even - turned;
                even += turned;
            }
        }
    }
}

void TilePower::Accumulate(const double *tile, double *sum) {
    for (int i = 0; i < kTileCells; ++i) work_[i] = tile[i];
    for (int row = 0; row < kTileSize; ++row) Transform(&work_[row * kTileSize], 1);
    for (int column = 0; column < kTileSize; ++column) Transform(&work_[column], kTileSize);
    for (int i = 0; i < kTileCells; ++i) sum[i] += std::norm(work_[i]);
}

}  // namespace quality
