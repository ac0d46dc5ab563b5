// Opening an image: the format is recognised from its first bytes.
#include "image_source.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "reader_common.h"

namespace render {

// Picks a reader for a file from its first bytes and holds the checks and messages the readers
// share. OpenImage reads up to 8 bytes, closes the file, lets Recognise match them against known
// signatures and passes the path to the chosen reader, which opens it afresh. Problems leave as
// ImageError, with the text put on one line by OneLine.
void Fail(const std::string &path, const std::string &what) {
    throw ImageError(OneLine(path + ": " + what));
}

// Each line break becomes a space and trailing spaces are then dropped, so a library message
// ending in a newline leaves no gap: "bad data\r\n" becomes "bad data".
std::string OneLine(std::string text) {
    for (char &c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The 64-bit sides hold unsigned 32-bit header values without turning them negative. The sign and
// side checks come first, so the cast and the product in the row check work on a small positive
// width. Callers pass the widest pixel they may have to buffer.
void CheckSize(const std::string &path, int64_t width, int64_t height, uint64_t bytesPerPixel) {
    if (width <= 0 || height <= 0) {
        Fail(path, "image has no pixels (" + std::to_string(width) + " x " +
                       std::to_string(height) + ")");
    }
    if (width > kMaxSide || height > kMaxSide) {
        Fail(path, "image of " + std::to_string(width) + " x " + std::to_string(height) +
                       " pixels is larger than " + std::to_string(kMaxSide) + " a side");
    }
    if (static_cast<uint64_t>(width) * bytesPerPixel > kMaxRowBytes) {
        Fail(path, "a row of the image is larger than 2^31 bytes");
    }
}

// The order is fixed by the pixel values: entry 0 is black and entry 1 is white.
const std::vector<PaletteEntry> &BilevelPalette() {
    static const std::vector<PaletteEntry> palette = {{0, 0, 0}, {255, 255, 255}};
    return palette;
}

void CountedPage::ReadRow(uint8_t *row) {
    if (rowsRead_ >= info_.height) {
        Fail(path_, "read past the last row (" + std::to_string(info_.height) + ")");
    }
    // The count rises only after a successful decode, so during DecodeRow rowsRead_ is the
    // zero-based index of the row being produced.
    DecodeRow(row);
    ++rowsRead_;
}

std::string SupportedFormats() {
    return "PNG, JPEG, TIFF, PNM (PBM, PGM, PPM, PAM), CUPS/PWG raster";
}

namespace {

enum class Format { kUnknown, kPng, kJpeg, kTiff, kPnm, kCupsRaster };

// The length is passed in because some signatures contain zero bytes, which would end a string
// comparison early. Testing size first keeps a short file from matching on the zero padding of the
// buffer.
bool StartsWith(const unsigned char *bytes, size_t size, const char *magic, size_t length) {
    return size >= length && std::memcmp(bytes, magic, length) == 0;
}

bool IsPnmMagic(const unsigned char *bytes, size_t size) {
    if (size < 3 || bytes[0] != 'P' || bytes[1] < '1' || bytes[1] > '7') return false;
    // strchr also finds the terminating zero of its string, so a zero byte has to be ruled out
    // separately: "P6\n" passes, "P6\0" does not.
    return std::strchr(" \t\r\n", bytes[2]) != nullptr && bytes[2] != '\0';
}

Format Recognise(const unsigned char *bytes, size_t size) {
    if (StartsWith(bytes, size, "\x89PNG\r\n\x1a\n", 8)) return Format::kPng;
    if (StartsWith(bytes, size, "\xff\xd8\xff", 3)) return Format::kJpeg;
    if (StartsWith(bytes, size, "II*\0", 4) || StartsWith(bytes, size, "MM\0*", 4) ||
        StartsWith(bytes, size, "II+\0", 4) || StartsWith(bytes, size, "MM\0+", 4)) {
        return Format::kTiff;
    }
    if (IsPnmMagic(bytes, size)) return Format::kPnm;
    // Each signature is listed with its byte-reversed form, so streams of either byte order are
    // recognised.
    static const char *const kRasterMagic[] = {"RaSt", "tSaR", "RaS2", "2SaR", "RaS3", "3SaR"};
    for (const char *magic : kRasterMagic) {
        if (StartsWith(bytes, size, magic, 4)) return Format::kCupsRaster;
    }
    return Format::kUnknown;
}

}  // namespace

std::unique_ptr<ImageFile> OpenImage(const std::string &path) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) throw ImageError(OneLine("cannot open " + path + ": " + std::strerror(errno)));
    unsigned char head[8] = {};
    const size_t size = std::fread(head, 1, sizeof head, file);
    // The error flag must be fetched before fclose, after which the FILE is gone. It separates a
    // failed read from an empty file.
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (readError) Fail(path, "cannot read the file");
    if (size == 0) Fail(path, "empty file");
    switch (Recognise(head, size)) {
        case Format::kPng:
            return OpenPng(path);
        case Format::kJpeg:
            return OpenJpeg(path);
        case Format::kTiff:
            return OpenTiff(path);
        case Format::kPnm:
            return OpenPnm(path);
        case Format::kCupsRaster:
            return OpenCupsRaster(path);
        case Format::kUnknown:
            break;
    }
    Fail(path, "unsupported format; reads " + SupportedFormats());
}

}  // namespace render
