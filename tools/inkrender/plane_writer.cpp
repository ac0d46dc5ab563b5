/*
 * Turns packed rows of dot codes into an image file and, separately, into counts per code. A
 * writer puts its header out on construction, takes the rows from top to bottom and must be
 * finished last. The statistics share no state with it, but both unpack deeper codes with DotCode.
 */
#include "plane_writer.h"

#include <algorithm>
#include <cstring>

#include "errors.h"

namespace inkrender {

namespace {

RenderError WriteError(const std::string &path) {
    return RenderError(kExitOutput, "cannot write " + path,
                       "check that the output directory is writable and has space");
}

int PopCount(uint8_t byte) { return __builtin_popcount(byte); }

// Set bits of whole bytes, eight at a time: without a popcount instruction
// each count is a library call.
uint64_t OnesIn(const uint8_t *bytes, int count) {
    uint64_t ones = 0;
    int b = 0;
    for (; b + 8 <= count; b += 8) {
        uint64_t word;
        // The copy allows any alignment of the row, and byte order does not change a bit count.
        std::memcpy(&word, bytes + b, sizeof word);
        ones += uint64_t(__builtin_popcountll(word));
    }
    for (; b < count; ++b) ones += uint64_t(PopCount(bytes[b]));
    return ones;
}

}  // namespace

PlaneWriter::PlaneWriter(const std::string &path, const PlaneLayout &layout, int rows)
    : path_(path), layout_(layout), file_(std::fopen(path.c_str(), "wb")) {
    if (!file_) throw WriteError(path);
    const bool bilevel = layout.bitsPerDot == 1;
    const int written = bilevel ? std::fprintf(file_, "P4\n%d %d\n", layout.dotsPerRow, rows)
                                : std::fprintf(file_, "P5\n%d %d\n255\n", layout.dotsPerRow, rows);
    if (written < 0) throw WriteError(path);
    if (!bilevel) scratch_.resize(size_t(layout.dotsPerRow));
}

PlaneWriter::~PlaneWriter() {
    if (file_) std::fclose(file_);
}

const char *PlaneWriter::Extension(const PlaneLayout &layout) {
    return layout.bitsPerDot == 1 ? ".pbm" : ".pgm";
}

void PlaneWriter::AddRow(const uint8_t *dots) {
    size_t size = layout_.rowBytes;
    // A 1-bit row goes out as it is, since a set bit is black in P4 just as it is ink here.
    const void *data = dots;
    if (layout_.bitsPerDot != 1) {
        const int top = layout_.levels - 1;
        for (int x = 0; x < layout_.dotsPerRow; ++x) {
            // Codes past the top level print as full ink. With 3 levels, codes 0, 1, 2 and 3
            // become 255, 127, 0 and 0.
            const int code = std::min(DotCode(dots, x, layout_.bitsPerDot), top);
            scratch_[size_t(x)] = char(255 - (code * 255 + top / 2) / top);
        }
        size = scratch_.size();
        data = scratch_.data();
    }
    if (std::fwrite(data, 1, size, file_) != size) throw WriteError(path_);
}

void PlaneWriter::Finish() {
    std::FILE *file = file_;
    // Cleared before closing, so the destructor does not close the file again when this throws.
    // Buffered data may fail to be written only at the close.
    file_ = nullptr;
    if (std::fclose(file) != 0) throw WriteError(path_);
}

PlaneStats::PlaneStats(const PlaneLayout &layout)
    : layout_(layout), counts_(size_t(1) << layout.bitsPerDot, 0) {}

void PlaneStats::AddRow(const uint8_t *dots) {
    if (layout_.bitsPerDot == 1) {
        const int full = layout_.dotsPerRow / 8;
        uint64_t ones = OnesIn(dots, full);
        const int spare = layout_.dotsPerRow % 8;
        // Padding bits after the last dot are masked out: 10 dots leave 2 spare, so the mask keeps
        // the top two bits.
        if (spare) ones += uint64_t(PopCount(uint8_t(dots[full] & (0xFF << (8 - spare)))));
        counts_[1] += ones;
        counts_[0] += uint64_t(layout_.dotsPerRow) - ones;
        return;
    }
    for (int x = 0; x < layout_.dotsPerRow; ++x)
        ++counts_[size_t(DotCode(dots, x, layout_.bitsPerDot))];
}

double PlaneStats::MeanCoverage() const {
    uint64_t dots = 0;
    double sum = 0;
    const int top = layout_.levels - 1;
    for (size_t code = 0; code < counts_.size(); ++code) {
        dots += counts_[code];
        // Counts has a slot for every bit pattern, so codes above the top level are capped at full
        // coverage.
        sum += double(counts_[code]) * std::min(1.0, double(code) / top);
    }
    return dots ? sum / double(dots) : 0;
}

}  // namespace inkrender
