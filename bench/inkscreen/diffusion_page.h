// The page the error-diffusion benchmarks share: A4 at 600 dpi (4960-pixel
// lines), smooth gradients with a little grain, one byte per pixel.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace diffbench {

constexpr int32_t kLinePixels = 4960;
constexpr int32_t kLineSet = 64;  // lines cycled through

inline std::vector<uint8_t> SmoothPage() {
    std::mt19937 rng(9);
    std::vector<uint8_t> page(static_cast<size_t>(kLineSet) * kLinePixels);
    for (int32_t y = 0; y < kLineSet; ++y) {
        for (int32_t x = 0; x < kLinePixels; ++x) {
            const int32_t base = (x * 255 / kLinePixels + y * 3) % 256;
            const int32_t grain = static_cast<int32_t>(rng() % 17) - 8;
            page[static_cast<size_t>(y) * kLinePixels + x] =
                static_cast<uint8_t>(std::min(255, std::max(0, base + grain)));
        }
    }
    return page;
}

inline const uint8_t *PageLine(const std::vector<uint8_t> &page, int32_t y) {
    return page.data() + static_cast<size_t>(y % kLineSet) * kLinePixels;
}

}  // namespace diffbench
