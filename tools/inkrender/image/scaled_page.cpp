// Resampling a page while it streams. Pixel centres are aligned: output
// pixel x sits at source position (x + 0.5) · sourceWidth / width − 0.5.
// RGB and grey are bilinear with 8-bit fixed-point weights, also when
// shrinking far (no area averaging: one output row reads two source rows,
// so a large reduction aliases fine detail). Palette and bilevel pixels
// take the nearest source pixel so that they stay indices.
#include <cstring>

#include "image_source.h"
#include "reader_common.h"

namespace render {
namespace {

bool IsSmooth(PixelKind kind) { return kind == PixelKind::kRgb || kind == PixelKind::kGrey; }

// Position of output pixel `i` of `outSize` in a source of `inSize`, in 1/256
// of a pixel, clamped to the first and last source pixel.
void BilinearPosition(int64_t i, int64_t outSize, int64_t inSize, int *left, int *weight) {
    const int64_t numerator = ((2 * i + 1) * inSize - outSize) * 256;
    const int64_t denominator = 2 * outSize;
    const int64_t position = numerator <= 0 ? 0 : (2 * numerator + denominator) / (2 * denominator);
    *left = static_cast<int>(position >> 8);
    *weight = static_cast<int>(position & 255);
    if (*left >= inSize - 1) {
        *left = static_cast<int>(inSize - 1);
        *weight = 0;
    }
}

int NearestPosition(int64_t i, int64_t outSize, int64_t inSize) {
    const int64_t position = (2 * i + 1) * inSize / (2 * outSize);
    return static_cast<int>(position < inSize ? position : inSize - 1);
}

}  // namespace

ScaledPage::ScaledPage(PageReader &source, int width, int height)
    : source_(source), width_(width), height_(height) {
    const PageInfo &info = source_.Info();
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        throw ImageError("cannot scale a page to " + std::to_string(width) + " x " +
                         std::to_string(height) + " pixels");
    }
    const size_t rowBytes = RowBytesFor(info);
    rows_[0].resize(rowBytes);
    rows_[1].resize(rowBytes);
    scratch_.resize(rowBytes);
    const bool smooth = IsSmooth(info.kind);
    if (smooth) {
        const size_t values = size_t(width) * (info.kind == PixelKind::kRgb ? 3 : 1);
        across_[0].resize(values);
        across_[1].resize(values);
    }
    columns_.resize(width);
    columnWeights_.assign(width, 0);
    for (int x = 0; x < width; ++x) {
        if (smooth) {
            BilinearPosition(x, width, info.width, &columns_[x], &columnWeights_[x]);
        } else {
            columns_[x] = NearestPosition(x, width, info.width);
        }
    }
}

// Each channel of the row against its right neighbour, kept unrounded so
// that the rows between reuse it and round once, as in one step.
void ScaledPage::ResampleAcross(int slot) {
    const int channels = source_.Info().kind == PixelKind::kRgb ? 3 : 1;
    const uint8_t *in = rows_[slot].data();
    uint16_t *out = across_[slot].data();
    for (int x = 0; x < width_; ++x) {
        const size_t left = static_cast<size_t>(columns_[x]) * channels;
        const uint32_t wx = static_cast<uint32_t>(columnWeights_[x]);
        const size_t right = wx ? left + channels : left;
        for (int c = 0; c < channels; ++c)
            *out++ = static_cast<uint16_t>(in[left + c] * (256 - wx) + in[right + c] * wx);
    }
}

void ScaledPage::ReadRow(uint8_t *row) {
    const PageInfo &info = source_.Info();
    if (nextRow_ >= height_) {
        throw ImageError("read past the last scaled row (" + std::to_string(height_) + ")");
    }
    const bool smooth = IsSmooth(info.kind);
    int top = 0, weight = 0;
    if (smooth) {
        BilinearPosition(nextRow_, height_, info.height, &top, &weight);
    } else {
        top = NearestPosition(nextRow_, height_, info.height);
    }
    const int bottom = weight ? top + 1 : top;
    // Rows come in order, so the two kept rows are always the latest read.
    while (sourceRowsRead_ <= bottom) {
        if (sourceRowsRead_ < top) {
            source_.ReadRow(scratch_.data());
        } else {
            const int slot = rowIndex_[0] <= rowIndex_[1] ? 0 : 1;
            source_.ReadRow(rows_[slot].data());
            rowIndex_[slot] = sourceRowsRead_;
            if (smooth) ResampleAcross(slot);
        }
        ++sourceRowsRead_;
    }
    const int upperSlot = rowIndex_[0] == top ? 0 : 1;
    const int lowerSlot = rowIndex_[0] == bottom ? 0 : 1;
    ++nextRow_;
    if (!smooth) {
        const uint8_t *upper = rows_[upperSlot].data();
        for (int x = 0; x < width_; ++x) row[x] = upper[columns_[x]];
        return;
    }
    const uint16_t *upper = across_[upperSlot].data();
    const uint16_t *lower = across_[lowerSlot].data();
    const uint32_t wy = static_cast<uint32_t>(weight);
    const size_t values = across_[0].size();
    for (size_t i = 0; i < values; ++i)
        row[i] = static_cast<uint8_t>((upper[i] * (256 - wy) + lower[i] * wy + 32768) >> 16);
}

}  // namespace render
