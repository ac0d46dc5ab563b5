// The preview PNG: an 8-bit sRGB file of the preview's size, with its
// resolution when given; unwritable paths are reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "preview.h"
#include "preview_fixture.h"

namespace render::testing {
namespace {

// Ramps of cyan, magenta, yellow and black across the page, each in a band
// of rows, thresholded by a 4 × 4 ordered matrix.
XyzImage DitheredRamps(int dotsX, int dotsY, int block) {
    static const int kMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    std::vector<Codes> codes;
    for (int band = 0; band < 4; ++band)
        codes.push_back([=](int x, int y) {
            if (y * 4 / dotsY != band) return 0;
            return 16.0 * x / dotsX > kMatrix[y % 4][x % 4] + 0.5 ? 1 : 0;
        });
    return PrintOf(
        {{pm::kCyan, 1, 2}, {pm::kMagenta, 1, 2}, {pm::kYellow, 1, 2}, {pm::kBlack, 1, 2}}, codes,
        {dotsX, dotsY, 0, block, block});
}

std::vector<uint8_t> FileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t BigEndianAt(const std::vector<uint8_t> &bytes, size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
           uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

TEST(PreviewPng, WritesAnRgbFileOfThePreviewSizeAndResolution) {
    const XyzImage ramps = DitheredRamps(1200, 400, 4);
    const std::string path = ::testing::TempDir() + "inkrender_preview_ramps.png";
    WritePreviewPng(ramps, path, 150);
    const std::vector<uint8_t> bytes = FileBytes(path);
    ASSERT_GT(bytes.size(), 33u);
    EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "PNG");
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "IHDR");
    EXPECT_EQ(BigEndianAt(bytes, 16), 300u);
    EXPECT_EQ(BigEndianAt(bytes, 20), 100u);
    EXPECT_EQ(bytes[24], 8);  // bit depth
    EXPECT_EQ(bytes[25], 2);  // RGB
    const std::string phys = "pHYs";
    const auto at = std::search(bytes.begin(), bytes.end(), phys.begin(), phys.end());
    ASSERT_NE(at, bytes.end());
    EXPECT_EQ(BigEndianAt(bytes, size_t(at - bytes.begin()) + 4), 5906u);  // 150 dpi in dots/m
}

TEST(PreviewPng, UnwritablePathThrows) {
    const XyzImage one{1, 1, {TestModel().PaperXyz()}};
    EXPECT_THROW(WritePreviewPng(one, "/nonexistent-folder/preview.png"), std::runtime_error);
}

}  // namespace
}  // namespace render::testing
