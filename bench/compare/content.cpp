/*
 * Generates repeatable test pixels and estimates how often a small colour cache would answer them.
 * RgbRows sizes the buffer and hands it to the filler for the requested content, while PhotoPlane
 * uses the photo filler with a single channel. Each filler seeds its own generator, so equal
 * arguments give equal pixels and no state passes between calls. CacheHitRate works on finished
 * RGB rows, whichever filler made them.
 */
#include "content.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace compare {

namespace {

constexpr int kWaves = 4;              // cosines per channel
// Four cosines of 30 around 128 stay within 8 to 248, and grain of ±3 widens that to 5 to 251, so
// the photo field never saturates.
constexpr double kAmplitude = 30;      // of each cosine, in levels
constexpr double kShortestWave = 160;  // pixels
constexpr double kLongestWave = 640;
constexpr int kNoise = 3;  // ± levels of grain
constexpr int kShortestRun = 256, kLongestRun = 2048;

uint8_t Clamp(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// One channel of the field: a sum of plane waves, each split as
// cos(ux + φ) cos(vy) − sin(ux + φ) sin(vy) so that a pixel costs a few
// multiplications instead of a cosine per wave.
class SmoothChannel {
  public:
    SmoothChannel(int width, int rows, std::mt19937 &rng) {
        std::uniform_real_distribution<double> wave(kShortestWave, kLongestWave);
        std::uniform_real_distribution<double> angle(0, 2 * M_PI);
        for (Wave &w : waves_) {
            // The draws happen in the order written, wave, direction, phase; changing that order
            // changes the content a seed produces.
            const double k = 2 * M_PI / wave(rng), direction = angle(rng), phase = angle(rng);
            for (int x = 0; x < width; ++x) {
                // The amplitude goes into the x tables alone, so each product in At carries it
                // once.
                w.cosX.push_back(kAmplitude * std::cos(k * std::cos(direction) * x + phase));
                w.sinX.push_back(kAmplitude * std::sin(k * std::cos(direction) * x + phase));
            }
            for (int y = 0; y < rows; ++y) {
                w.cosY.push_back(std::cos(k * std::sin(direction) * y));
                w.sinY.push_back(std::sin(k * std::sin(direction) * y));
            }
        }
    }
    double At(int x, int y) const {
        double v = 128;
        for (const Wave &w : waves_) v += w.cosX[x] * w.cosY[y] - w.sinX[x] * w.sinY[y];
        return v;
    }

  private:
    struct Wave {
        std::vector<double> cosX, sinX, cosY, sinY;
    };
    Wave waves_[kWaves];
};

void FillPhoto(std::vector<uint8_t> &pixels, int channels, int width, int rows, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<SmoothChannel> field;
    // All fields are drawn before any grain. A one-channel fill therefore has the same smooth
    // field as the first of three channels with the same seed and size, but its grain differs from
    // the second pixel on.
    for (int c = 0; c < channels; ++c) field.emplace_back(width, rows, rng);
    std::uniform_int_distribution<int> grain(-kNoise, kNoise);
    uint8_t *p = pixels.data();
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) *p++ = Clamp(field[c].At(x, y) + grain(rng));
        }
    }
}

void FillFlat(std::vector<uint8_t> &pixels, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> runLength(kShortestRun, kLongestRun), byte(0, 255);
    uint8_t colour[3] = {};
    // Zero makes the first pixel draw a colour. A drawn length of 256 reaches zero again after
    // exactly 256 pixels; runs take no notice of row ends.
    int left = 0;
    for (size_t i = 0; i < pixels.size(); i += 3, --left) {
        if (left == 0) {
            for (uint8_t &v : colour) v = static_cast<uint8_t>(byte(rng));
            left = runLength(rng);
        }
        std::memcpy(&pixels[i], colour, 3);
    }
}

void FillRandom(std::vector<uint8_t> &pixels, uint32_t seed) {
    std::mt19937 rng(seed);
    // Keeps the low eight bits of each draw.
    for (uint8_t &v : pixels) v = static_cast<uint8_t>(rng());
}

// The slot of a colour in the 4096-entry cache: green, blue, red low nibbles.
uint32_t CacheSlot(uint32_t r, uint32_t g, uint32_t b) {
    // Colour (0x12, 0x34, 0x56) goes to slot 0x462. Colours that differ only in their high nibbles
    // share a slot and evict each other.
    return (g & 15) << 8 | (b & 15) << 4 | (r & 15);
}

}  // namespace

const char *ContentName(Content content) {
    switch (content) {
        case Content::kPhoto:
            return "photo";
        case Content::kFlat:
            return "flat";
        case Content::kRandom:
            return "random";
    }
    return "?";
}

std::vector<uint8_t> RgbRows(Content content, int width, int rows, uint32_t seed) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * rows * 3);
    switch (content) {
        case Content::kPhoto:
            FillPhoto(pixels, 3, width, rows, seed);
            break;
        case Content::kFlat:
            FillFlat(pixels, seed);
            break;
        case Content::kRandom:
            FillRandom(pixels, seed);
            break;
    }
    return pixels;
}

std::vector<uint8_t> PhotoPlane(int width, int rows, uint32_t seed) {
    std::vector<uint8_t> plane(static_cast<size_t>(width) * rows);
    FillPhoto(plane, 1, width, rows, seed);
    return plane;
}

double CacheHitRate(const std::vector<uint8_t> &rgb, int width, int rows) {
    // Real colours use 24 bits, so this value can never count as a hit.
    constexpr uint32_t kNoColour = 0xFFFFFFFFu;
    std::vector<uint32_t> slots(4096, kNoColour);
    int64_t hits = 0;
    for (int pass = 0; pass < 2; ++pass) {
        // Only the count starts again; the slots keep what the first pass left in them.
        hits = 0;
        const uint8_t *p = rgb.data();
        for (int y = 0; y < rows; ++y) {
            // Each row is a separate conversion call, so the last pixel of one row is not compared
            // with the first of the next.
            uint32_t previous = kNoColour;
            for (int x = 0; x < width; ++x, p += 3) {
                const uint32_t colour = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                uint32_t &slot = slots[CacheSlot(p[0], p[1], p[2])];
                // A pixel that matches both ways still adds one.
                hits += colour == previous || slot == colour;
                slot = colour;
                previous = colour;
            }
        }
    }
    return static_cast<double>(hits) / (static_cast<double>(width) * rows);
}

}  // namespace compare
