// Test content shared by the comparisons: RGB rows of photo-like, flat and
// random pixels, one 8-bit plane of the photo-like field, and a model of the
// colour library's result cache that tells how often content would hit it.
#pragma once

#include <cstdint>
#include <vector>

namespace compare {

enum class Content { kPhoto, kFlat, kRandom };

const char *ContentName(Content content);

// rows × width pixels of 3 bytes (R, G, B).
//   photo   a smooth random field (a few long-wave cosines per channel) with
//           ±3 of independent noise per channel, as a scanned photograph
//           at print resolution looks
//   flat    runs of 256 to 2048 pixels of one colour
//   random  every byte drawn anew
std::vector<uint8_t> RgbRows(Content content, int width, int rows, uint32_t seed);

// One 8-bit plane of the photo-like field (its first channel).
std::vector<uint8_t> PhotoPlane(int width, int rows, uint32_t seed);

// Share of pixels that the conversion's result cache answers: a pixel
// equal to the one before it in its row, or one whose 4096-entry
// direct-mapped slot (low four bits of each channel) holds its colour.
// Counted over a second pass of the rows, one row a call, after a first
// pass has warmed the cache, so it is the steady rate of a page.
double CacheHitRate(const std::vector<uint8_t> &rgb, int width, int rows);

}  // namespace compare
