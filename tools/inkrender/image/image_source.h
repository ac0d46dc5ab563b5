// Images as streams of rows, so that a page costs memory in proportion to a
// band, not to the page. Every reader decodes with a well-kept library
// (libpng, libjpeg-turbo, libtiff, libcups) and answers a damaged or
// unsupported file with ImageError, never a crash.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace render {

// A file that cannot be read; the message says what is wrong and, for an
// unknown format, which formats are read.
class ImageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// How the pixels are stored in the file, so that the render tool can take
// palette and 1-bit images through the library's lookup paths.
enum class PixelKind {
    kRgb,      // rows of R, G, B bytes
    kGrey,     // rows of one grey byte
    kPalette,  // rows of one index byte; palette() holds the colours
    kBilevel,  // rows of one byte 0 or 1 per pixel (1 = white); palette() holds black, white
};

struct PageInfo {
    int width = 0, height = 0;
    double dpiX = 0, dpiY = 0;  // 0 when the file does not say
    PixelKind kind = PixelKind::kRgb;
    int bitsPerSample = 8;  // in the file: 1, 2, 4, 8 or 16
    bool hadAlpha = false;  // alpha was composited on white
    std::string format;     // "PNG", "JPEG", "TIFF", "PNM", "CUPS raster"
};

struct PaletteEntry {
    uint8_t r, g, b;
};

// One page of an image. Rows come in order, top to bottom, each exactly once.
class PageReader {
  public:
    virtual ~PageReader() = default;
    virtual const PageInfo &Info() const = 0;
    // kPalette: the colours (at most 256); kBilevel: {black, white}.
    virtual const std::vector<PaletteEntry> &Palette() const = 0;
    // Decodes the next row into `row`: width × 3 bytes for kRgb, width bytes
    // otherwise (alpha already composited on white, 16-bit reduced to 8).
    // Throws ImageError on damaged data.
    virtual void ReadRow(uint8_t *row) = 0;
};

// A file of one or more pages (multi-page TIFF and CUPS raster streams).
class ImageFile {
  public:
    virtual ~ImageFile() = default;
    // The next page, or null after the last one. Throws ImageError.
    virtual std::unique_ptr<PageReader> NextPage() = 0;
};

// Opens any supported file, recognised by its content, not its name.
// Throws ImageError ("cannot open ...", "unsupported format; reads PNG, ...").
std::unique_ptr<ImageFile> OpenImage(const std::string &path);

// The formats OpenImage reads, for messages: "PNG, JPEG, TIFF, PNM (PBM,
// PGM, PPM), CUPS/PWG raster".
std::string SupportedFormats();

// Rows of a page resampled to another size, still one row at a time: keeps
// at most two source rows (bilinear on RGB/grey; nearest neighbour on
// palette and bilevel pixels, whose values must stay indices).
class ScaledPage {
  public:
    ScaledPage(PageReader &source, int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }
    const PageInfo &SourceInfo() const { return source_.Info(); }
    void ReadRow(uint8_t *row);  // same row layout as the source kind

  private:
    void ResampleAcross(int slot);

    PageReader &source_;
    int width_, height_;
    int nextRow_ = 0;
    int sourceRowsRead_ = 0;
    std::vector<uint8_t> rows_[2];
    int rowIndex_[2] = {-1, -1};
    // RGB and grey: rows_[i] resampled across once, 256 × the value, for
    // every output row between the two.
    std::vector<uint16_t> across_[2];
    std::vector<uint8_t> scratch_;
    // Per output column: the left source column and the weight (0..255) of
    // the one to its right.
    std::vector<int> columns_;
    std::vector<int> columnWeights_;
};

}  // namespace render
