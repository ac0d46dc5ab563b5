// Small image files written with the format libraries themselves, in a
// temporary directory that disappears with the test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imagetest {

using Bytes = std::vector<uint8_t>;

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    std::string Path(const std::string &name) const { return directory_ + "/" + name; }

  private:
    std::string directory_;
};

// Rows as the PNG file stores them (packed below 8 bits, big-endian at 16).
struct PngRecipe {
    int width = 1, height = 1, colourType = 0, bitDepth = 8;
    Bytes data;
    std::vector<uint8_t> palette;  // r, g, b triples
    Bytes transparency;            // tRNS alpha per palette entry
    bool interlaced = false;
    uint32_t pixelsPerMetre = 0;
};
void WritePng(const std::string &path, const PngRecipe &recipe);

struct JpegRecipe {
    int width = 1, height = 1, components = 3;
    Bytes data;
    int dpi = 0;
};
void WriteJpeg(const std::string &path, const JpegRecipe &recipe);

// Rows as libtiff takes them (packed below 8 bits, native order at 16).
struct TiffPageRecipe {
    int width = 1, height = 1, samples = 1, bits = 8, photometric = 1;
    int extraSample = -1;  // EXTRASAMPLE_* of a fourth/second sample, or none
    Bytes data;
    std::vector<uint16_t> colourMap;  // r..., g..., b... for palette pages
    float resolution = 0;
    int resolutionUnit = 2;
    int tileSize = 0;  // tiled when non-zero
};
void WriteTiff(const std::string &path, const std::vector<TiffPageRecipe> &pages);

struct RasterPageRecipe {
    int width = 1, height = 1, colourSpace = 19, bitsPerColor = 8, bitsPerPixel = 24;
    Bytes data;  // whole lines of the page
    int dpiX = 0, dpiY = 0;
};
void WriteRaster(const std::string &path, const std::vector<RasterPageRecipe> &pages);

void WriteBytes(const std::string &path, const Bytes &bytes);
Bytes ReadBytes(const std::string &path);
Bytes FromString(const std::string &text);
// Pseudo-random bytes, so that compressed files stay large enough to cut.
Bytes Noise(size_t size, uint32_t seed);

}  // namespace imagetest
