// What the format readers share: size limits, sample conversion and alpha
// compositing on white, and the one-page file wrapper.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "image_source.h"

namespace render {

// Larger images are refused before anything is allocated for them.
constexpr int kMaxSide = 65535;
constexpr uint64_t kMaxRowBytes = uint64_t{1} << 31;
// Readers that must hold a whole image or strip (interlaced PNG, a TIFF strip)
// refuse to when it would need more than this.
constexpr uint64_t kMaxBufferBytes = uint64_t{256} << 20;

[[noreturn]] void Fail(const std::string &path, const std::string &what);

// One line: library messages may end in or contain newlines.
std::string OneLine(std::string text);

// Throws unless width and height are within kMaxSide and a row of
// `bytesPerPixel` × width fits in kMaxRowBytes.
void CheckSize(const std::string &path, int64_t width, int64_t height, uint64_t bytesPerPixel);

// A sample of maxval `max` scaled to 0..255 with rounding.
inline uint8_t ToByte(uint32_t value, uint32_t max) {
    if (value >= max) return 255;
    return static_cast<uint8_t>((uint64_t{value} * 255 + max / 2) / max);
}

// Colour `c` with straight alpha `a` (both of maxval `max`) over white:
// a·c + (1 − a)·max, scaled to 0..255 with rounding.
inline uint8_t OverWhite(uint32_t c, uint32_t a, uint32_t max) {
    if (a > max) a = max;
    if (c > max) c = max;
    const uint64_t m = max;
    const uint64_t numerator = 255 * (uint64_t{a} * c + (m - a) * m);
    const uint64_t denominator = m * m;
    return static_cast<uint8_t>((numerator + denominator / 2) / denominator);
}

// The same for a colour already multiplied by its alpha: c + (1 − a)·max.
inline uint8_t PremultipliedOverWhite(uint32_t c, uint32_t a, uint32_t max) {
    if (a > max) a = max;
    uint64_t sum = uint64_t{c} + (max - a);
    if (sum > max) sum = max;
    return static_cast<uint8_t>((sum * 255 + max / 2) / max);
}

inline size_t RowBytesFor(const PageInfo &info) {
    return static_cast<size_t>(info.width) * (info.kind == PixelKind::kRgb ? 3 : 1);
}

const std::vector<PaletteEntry> &BilevelPalette();

// Every page keeps a row counter so that reading past the last row is an
// error, not a read out of bounds.
class CountedPage : public PageReader {
  public:
    const PageInfo &Info() const override { return info_; }
    const std::vector<PaletteEntry> &Palette() const override { return palette_; }
    void ReadRow(uint8_t *row) final;

  protected:
    explicit CountedPage(std::string path) : path_(std::move(path)) {}
    virtual void DecodeRow(uint8_t *row) = 0;
    int RowsRead() const { return rowsRead_; }

    std::string path_;
    PageInfo info_;
    std::vector<PaletteEntry> palette_;

  private:
    int rowsRead_ = 0;
};

// A file of exactly one page.
class SinglePageFile : public ImageFile {
  public:
    explicit SinglePageFile(std::unique_ptr<PageReader> page) : page_(std::move(page)) {}
    std::unique_ptr<PageReader> NextPage() override { return std::move(page_); }

  private:
    std::unique_ptr<PageReader> page_;
};

// The format readers, called once the content has been recognised.
std::unique_ptr<ImageFile> OpenPng(const std::string &path);
std::unique_ptr<ImageFile> OpenJpeg(const std::string &path);
std::unique_ptr<ImageFile> OpenTiff(const std::string &path);
std::unique_ptr<ImageFile> OpenPnm(const std::string &path);
std::unique_ptr<ImageFile> OpenCupsRaster(const std::string &path);

}  // namespace render
