// Pieces shared by the error-diffusion method tests: a tone-curve set, a
// plane driven straight through its method descriptor, dot packing for the
// reference models, and test content.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "halftone_node_writer.h"
#include "halftone_tables.h"
#include "inkcommon.h"
#include "loaded_node.h"
#include "method.h"
#include "platform.h"

namespace difftest {

using Curve = dbw::ToneCurve;

inline Curve LinearCurve() { return dbw::LinearToneCurve(); }

// "HTTCS000" with curve j for plane j.
inline dbw::Bytes ToneCurveSet(const std::vector<Curve> &curves) {
    return dbw::ToneCurveSetNode(curves).Serialize();
}

// One plane set up through a method descriptor, as the framework would.
struct MethodPlane {
    MethodInitArgs args{};
    MemBlock states[kHalftonePlanes]{};
    dbw::Bytes common;
    dbw::Bytes planeTable;                      // empty: no plane table
    dbw::Bytes loadedCommon, loadedPlaneTable;  // the two as the method reads them

    MethodPlane(int32_t methodIndex, int32_t bitsPerDot, int32_t levels, int32_t maxWidth) {
        args.methodIndex = methodIndex;
        args.activePlanes = 1;
        args.inputResolutionX = args.inputResolutionY = 600;
        args.outputResolutionX = args.outputResolutionY = 600;
        args.bitsPerDot = bitsPerDot;
        args.levels = levels;
        args.maxWidth = maxWidth;
        common = ToneCurveSet(std::vector<Curve>(kHalftonePlanes, LinearCurve()));
    }
    ~MethodPlane() { Close(); }
    MethodPlane(const MethodPlane &) = delete;
    MethodPlane &operator=(const MethodPlane &) = delete;

    void SetDoubledWidth() { args.outputResolutionX = 2 * args.inputResolutionX; }
    const MethodDescriptor &Method() const { return kMethodTable[args.methodIndex]; }
    MemBlock &State() { return states[args.planeIndex]; }

    int32_t Init() {
        loadedCommon = testnode::HostOrder(common);
        loadedPlaneTable = testnode::HostOrder(planeTable);
        args.commonTables = loadedCommon.data();
        args.planeTables = loadedPlaneTable.empty() ? nullptr : loadedPlaneTable.data();
        args.planeStates = states;
        return Method().init(&args, &State());
    }
    int32_t Binarize(const uint8_t *src, uint8_t *dst, int32_t count, int32_t x, int32_t y,
                     int32_t stride = 1) {
        return Method().binarize(src, dst, count, x, y, stride, &State());
    }
    void Close() {
        for (MemBlock &state : states) {
            if (!MemBlockIsEmpty(&state)) Method().close(&state);
        }
    }
};

// Sets column c's code in a line of `bits`-bit dots, top bits first.
inline void SetDot(std::vector<uint8_t> &line, int32_t column, int32_t bits, uint32_t code) {
    const int32_t bit = column * bits;
    const int32_t shift = 8 - bits - bit % 8;
    const uint32_t mask = ((1u << bits) - 1u) << shift;
    uint8_t &byte = line[static_cast<size_t>(bit / 8)];
    byte = static_cast<uint8_t>((byte & ~mask) | ((code << shift) & mask));
}

inline uint32_t DotAt(const std::vector<uint8_t> &line, int32_t column, int32_t bits) {
    const int32_t bit = column * bits;
    return (line[static_cast<size_t>(bit / 8)] >> (8 - bits - bit % 8)) & ((1u << bits) - 1u);
}

inline int32_t FloorDiv(int64_t value, int64_t divisor) {
    int64_t q = value / divisor;
    if (value % divisor != 0 && (value < 0) != (divisor < 0)) --q;
    return static_cast<int32_t>(q);
}

inline int16_t Cut16(int64_t value) { return static_cast<int16_t>(value & 0xFFFF); }

// A line mixing smooth ramps, flat runs, zeros, full ink and noise: the
// kinds of content that reach every branch of a quantiser.
inline std::vector<uint8_t> MixedLine(std::mt19937 &rng, int32_t pixels) {
    std::vector<uint8_t> line(static_cast<size_t>(pixels));
    std::uniform_int_distribution<int> kind(0, 4), byte(0, 255);
    int32_t i = 0;
    while (i < pixels) {
        const int32_t run = std::min<int32_t>(pixels - i, 1 + byte(rng) % 24);
        const int k = kind(rng);
        const int base = byte(rng);
        for (int32_t j = 0; j < run; ++j, ++i) {
            switch (k) {
                case 0:
                    line[i] = static_cast<uint8_t>(base + 3 * j);
                    break;
                case 1:
                    line[i] = static_cast<uint8_t>(base);
                    break;
                case 2:
                    line[i] = 0;
                    break;
                case 3:
                    line[i] = 255;
                    break;
                default:
                    line[i] = static_cast<uint8_t>(byte(rng));
                    break;
            }
        }
    }
    return line;
}

// Line numbers mostly in sequence, with repeats, jumps, and wraps to 0 that
// follow the last line of a 16-line band.
inline std::vector<int32_t> LineSequence(std::mt19937 &rng, int32_t lines) {
    std::vector<int32_t> ys;
    std::uniform_int_distribution<int> event(0, 19);
    int32_t y = 0;
    for (int32_t i = 0; i < lines; ++i) {
        ys.push_back(y);
        const int e = event(rng);
        if (e == 0) {
            y += 2 + static_cast<int32_t>(rng() % 3);  // a jump clears the error line
        } else if (e == 1) {
            // stays: a repeated line number also clears it
        } else if (e == 2) {
            y = 15;  // the next line wraps to 0 after the band's last line
        } else {
            y = y == 15 ? 0 : y + 1;
        }
    }
    return ys;
}

// Drives `plane` and `model` through the same 160-line sequence of mixed
// content with random strides and spans, on output bytes pre-filled with
// random values so that bits outside each span are checked too. `bits` is
// the dot width the kernel writes; the line holds `width` pixels.
template <typename Model>
void ExpectLinesMatchModel(std::mt19937 &rng, MethodPlane &plane, Model &model, int32_t width,
                           int32_t bits) {
    const size_t lineBytes = static_cast<size_t>((width * bits + 7) / 8);
    for (int32_t y : LineSequence(rng, 160)) {
        const int stride = 1 + static_cast<int>(rng() % 3);
        const std::vector<uint8_t> pixels = MixedLine(rng, width * stride);
        int x = 0, count = width;
        if (rng() % 3 != 0) {
            x = static_cast<int>(rng() % width);
            count = static_cast<int>(rng() % (width - x + 1));
        }
        std::vector<uint8_t> expected(lineBytes);
        for (uint8_t &b : expected) b = static_cast<uint8_t>(rng());
        std::vector<uint8_t> actual = expected;
        model.Binarize(pixels.data(), expected, count, x, y, stride);
        ASSERT_EQ(plane.Binarize(pixels.data(), actual.data(), count, x, y, stride), 0);
        ASSERT_EQ(actual, expected) << "line " << y << " x " << x << " count " << count;
    }
}

}  // namespace difftest
