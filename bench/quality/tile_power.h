// |DFT|² of 64 × 64 tiles by a radix-2 transform of the rows, then the
// columns. 64 points need no more than this, and the tests run it in every
// build without a further library.
#pragma once

#include <array>
#include <complex>

namespace quality {

constexpr int kTileSize = 64;
constexpr int kTileCells = kTileSize * kTileSize;

class TilePower {
  public:
    TilePower();
    // Adds |DFT(tile)|² to `sum`; both are row-major kTileCells values, the
    // power at index v · 64 + u for u cycles across and v down per tile.
    void Accumulate(const double *tile, double *sum);

  private:
    void Transform(std::complex<double> *data, int stride) const;

    std::array<std::complex<double>, kTileSize / 2> twiddles_;
    std::array<int, kTileSize> reversed_;
    std::array<std::complex<double>, kTileCells> work_;
};

}  // namespace quality
