/*
 * Turns a reduced XYZ image into sRGB bytes and writes them as an 8-bit RGB PNG. The whole image
 * is checked and converted in memory before the file is opened, so bad dimensions leave no file
 * behind. The encoder reports failure by its return value, and the caller turns that or a failed
 * close into an exception.
 */
#include <png.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "preview.h"

namespace render {
namespace {

// Clamps before scaling because colours outside the sRGB gamut fall outside 0..1 and the cast to a
// byte would wrap them. Halves round up: 0.5 gives 127.5 and so 128.
uint8_t ToByte(double encoded) {
    const double clipped = encoded < 0 ? 0 : encoded > 1 ? 1 : encoded;
    return uint8_t(std::lround(clipped * 255.0));
}

std::vector<uint8_t> SrgbBytes(const XyzImage &image) {
    std::vector<uint8_t> bytes(image.pixels.size() * 3);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        double rgb[3];
        pm::XyzD50ToSrgb(image.pixels[i], rgb);
        for (int c = 0; c < 3; ++c) bytes[3 * i + c] = ToByte(rgb[c]);
    }
    return bytes;
}

struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};

// libpng reports errors by longjmp; nothing here owns resources across it
// except the png structs, which are destroyed on both paths.
bool EncodePng(FILE *file, int width, int height, const std::vector<uint8_t> &bytes, double dpi) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on an error in any later call; png and info are not reassigned after
    // this point, so both still hold valid values for the clean-up.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    if (dpi > 0) {
        // pHYs stores whole pixels per metre: 150 dpi is 5905.5, written as 5906.
        const auto perMetre = png_uint_32(std::lround(dpi / 0.0254));
        png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
    }
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, bytes.data() + size_t(y) * width * 3);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

void WritePreviewPng(const XyzImage &image, const std::string &path) {
    WritePreviewPng(image, path, 0);
}

void WritePreviewPng(const XyzImage &image, const std::string &path, double dpi) {
    // The encoder reads height rows of width * 3 bytes without checking, so the pixel count must
    // match exactly.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != size_t(image.width) * image.height)
        throw std::invalid_argument("preview png: empty or inconsistent image");
    const std::vector<uint8_t> bytes = SrgbBytes(image);
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) throw std::runtime_error("preview png: cannot open " + path);
    const bool encoded = EncodePng(file.get(), image.width, image.height, bytes, dpi);
    // Closing flushes the last buffered bytes, so a full disk may show only here. Releasing the
    // pointer first keeps the deleter from closing the file twice.
    const bool closed = std::fclose(file.release()) == 0;
    if (!encoded || !closed) throw std::runtime_error("preview png: cannot write " + path);
}

}  // namespace render
