// The references the halftoning methods are timed against, each turning
// 8-bit ink amounts (255 = full ink) into 1-bit dots, the first dot of a
// byte in its most significant bit: a plain serpentine Floyd–Steinberg
// diffusion and a plain 8 × 8 ordered dither.
#pragma once

#include <cstdint>
#include <vector>

namespace compare {

// Error diffusion with the 7, 3, 5, 1 sixteenths, left to right on even
// lines and right to left on odd ones; a dot where the amount with its
// error reaches 128. Lines must come in order; width a multiple of 8.
class SerpentineFloydSteinberg {
  public:
    explicit SerpentineFloydSteinberg(int width);
    // Starts a page: the carried errors are cleared.
    void Restart();
    void Line(const uint8_t *amounts, uint8_t *dots, int y);

  private:
    int width_;
    // Errors in sixteenths for this line and the next, one guard entry at either end.
    std::vector<int32_t> current_, next_;
};

// A dot where the amount exceeds the 8 × 8 Bayer threshold of its place.
// width a multiple of 8.
void OrderedDitherLine(const uint8_t *amounts, uint8_t *dots, int width, int y);

}  // namespace compare
