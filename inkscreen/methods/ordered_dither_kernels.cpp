// The ordered-dither kernels. Each output byte is made at once: the pixels
// that fall into it are spread over the eight byte lanes of a 64-bit word
// (one lane per output bit, a pixel fills two lanes at 2 bits per dot), all
// lanes are compared with the matching thresholds of the matrix row in one
// go, and the eight results are gathered into the byte. Only a partial byte
// at either end of the span is merged with what the line already holds.
#include <cstring>

#include "byte_order.h"
#include "ordered_dither.h"

namespace {

constexpr uint64_t kLaneHighBits = 0x8080808080808080ull;
// Bit 0 of lane i to bit 63 - i: shifts of 63 - 9i. The other products land
// either above bit 63 or, at distinct positions, below bit 56.
constexpr uint64_t kLaneGather = 0x8040201008040201ull;
constexpr uint8_t kNeverDot = 255;  // no input byte is greater

// 0x80 in every lane where a > t, as unsigned bytes. (t | H) - (a & ~H)
// cannot borrow across lanes, and its top bit says t >= a on the low 7
// bits; the top bits decide the rest.
inline uint64_t LanesGreater(uint64_t a, uint64_t t) {
    const uint64_t low = (t | kLaneHighBits) - (a & ~kLaneHighBits);
    const uint64_t atLeast = (t & ~a) | (~(t ^ a) & low);
    return ~atLeast & kLaneHighBits;
}

// Lane i's result to bit 7 - i of one output byte (first dot in the top bit).
inline uint8_t LanesPack(uint64_t greater) {
    return static_cast<uint8_t>(((greater >> 7) * kLaneGather) >> 56);
}

inline uint64_t LoadLanes64(const uint8_t *p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

// Lanes 2i and 2i + 1 both take byte i of the low 32 bits.
inline uint64_t LanesDoubled(uint64_t fourBytes) {
    uint64_t v = (fourBytes | (fourBytes << 16)) & 0x0000FFFF0000FFFFull;
    v = (v | (v << 8)) & 0x00FF00FF00FF00FFull;
    return v | (v << 8);
}

// The input lanes of one whole output byte: its 8 / kBits pixels, one per
// byte, then spread over two lanes each at 2 bits per dot.
template <int kBits, bool kContiguous>
inline uint64_t PixelLanes(const uint8_t *src, int32_t stride) {
    constexpr int kPixels = 8 / kBits;
    uint64_t v = 0;
    if constexpr (kContiguous && kBits == 1) {
        v = LoadLanes64(src);
    } else if constexpr (kContiguous) {
        v = static_cast<uint64_t>(LoadLe32(src));
    } else {
        for (int i = 0; i < kPixels; ++i) v |= static_cast<uint64_t>(src[i * stride]) << (8 * i);
    }
    if constexpr (kBits == 2) v = LanesDoubled(v);
    return v;
}

// A byte only partly inside the span [column, stop): missing pixels read
// as 0, which never prints, and the mask keeps the line's other bits.
template <int kBits>
void PartialByteMerge(const uint8_t *src, uint8_t *dst, int32_t column, int32_t stop,
                      int32_t stride, const uint64_t *rowLanes) {
    constexpr int32_t kPixels = 8 / kBits;
    constexpr uint32_t kCodeMask = (1u << kBits) - 1;
    const int32_t byteIndex = column / kPixels;
    uint64_t lanes = 0;
    uint32_t mask = 0;
    for (int32_t c = column; c < stop; ++c, src += stride) {
        const int32_t slot = c % kPixels;
        for (int32_t b = 0; b < kBits; ++b)
            lanes |= static_cast<uint64_t>(*src) << (8 * (slot * kBits + b));
        mask |= kCodeMask << (8 - kBits * (slot + 1));
    }
    const uint32_t bits = LanesPack(LanesGreater(lanes, rowLanes[byteIndex % kBits])) & mask;
    dst[byteIndex] = static_cast<uint8_t>((dst[byteIndex] & ~mask) | bits);
}

template <int kBits, bool kContiguous>
inline uint8_t WholeByte(const uint8_t *src, int32_t stride, uint64_t rowLanes) {
    return LanesPack(LanesGreater(PixelLanes<kBits, kContiguous>(src, stride), rowLanes));
}

// Output byte j takes the row lanes j mod kBits: at 2 bits per dot a byte
// holds four pixels, half of the 8-column tile. The main loop runs over
// whole tiles with the row's lanes in registers; single bytes before and
// after it align the span to the tile.
template <int kBits, bool kContiguous>
void SpanDither(const uint8_t *src, uint8_t *dst, int32_t count, int32_t x, int32_t stride,
                const uint64_t *rowLanes) {
    constexpr int32_t kPixels = 8 / kBits;
    int32_t column = x;
    const int32_t end = x + count;
    if (column % kPixels != 0) {
        const int32_t stop =
            end < (column / kPixels + 1) * kPixels ? end : (column / kPixels + 1) * kPixels;
        PartialByteMerge<kBits>(src, dst, column, stop, stride, rowLanes);
        src += (stop - column) * stride;
        column = stop;
    }
    for (; column % kDitherColumns != 0 && end - column >= kPixels; column += kPixels) {
        dst[column / kPixels] = WholeByte<kBits, kContiguous>(src, stride, rowLanes[1 % kBits]);
        src += kPixels * stride;
    }
    const uint64_t firstLanes = rowLanes[0];
    const uint64_t lastLanes = rowLanes[kBits - 1];
    uint8_t *out = dst + column / kPixels;
    const int32_t tiles = (end - column) / kDitherColumns;
    for (int32_t n = 0; n < tiles; ++n, out += kBits, src += kDitherColumns * stride) {
        out[0] = WholeByte<kBits, kContiguous>(src, stride, firstLanes);
        if constexpr (kBits == 2)
            out[1] = WholeByte<kBits, kContiguous>(src + kPixels * stride, stride, lastLanes);
    }
    column += tiles * kDitherColumns;
    for (; end - column >= kPixels; column += kPixels) {
        dst[column / kPixels] = WholeByte<kBits, kContiguous>(src, stride, firstLanes);
        src += kPixels * stride;
    }
    if (column < end) PartialByteMerge<kBits>(src, dst, column, end, stride, rowLanes);
}

template <int kBits>
void LineDither(const uint8_t *src, uint8_t *dst, int32_t count, int32_t x, int16_t stride,
                const uint64_t *rowLanes) {
    if (stride == 1)
        SpanDither<kBits, true>(src, dst, count, x, 1, rowLanes);
    else
        SpanDither<kBits, false>(src, dst, count, x, stride, rowLanes);
}

// Row y mod 8 of a matrix `width` cells wide; thresholds are the cells' low
// bytes.
const uint8_t *MatrixRow(const DitherState *state, int32_t y, int32_t width) {
    const auto *cells = static_cast<const uint8_t *>(state->matrix.data);
    return cells + (static_cast<uint32_t>(y) % kDitherRows) * width * 2;
}

uint8_t CellThreshold(const uint8_t *row, int32_t column) {
    return static_cast<uint8_t>(LoadHost<int16_t>(row + 2 * column) & 0xFF);
}

// Eight consecutive thresholds of a row, lane i = column first + i.
uint64_t RowLanes(const uint8_t *row, int32_t first) {
    uint64_t lanes = 0;
    for (int32_t i = 0; i < 8; ++i)
        lanes |= static_cast<uint64_t>(CellThreshold(row, first + i)) << (8 * i);
    return lanes;
}

// Four thresholds of a row in the left-sub-dot lanes; the right lanes never
// print.
uint64_t LeftSubDotLanes(const uint8_t *row, int32_t first) {
    uint64_t lanes = 0;
    for (int32_t i = 0; i < 4; ++i) {
        lanes |= static_cast<uint64_t>(CellThreshold(row, first + i)) << (16 * i);
        lanes |= static_cast<uint64_t>(kNeverDot) << (16 * i + 8);
    }
    return lanes;
}

}  // namespace

void DitherPlainKernel(const uint8_t *src, uint8_t *dst, int32_t count, int32_t x, int32_t y,
                       int16_t stride, const DitherState *state) {
    const uint8_t *row = MatrixRow(state, y, kDitherColumns);
    const uint64_t lanes[1] = {RowLanes(row, 0)};
    LineDither<1>(src, dst, count, x, stride, lanes);
}

void DitherSingleSubDotKernel(const uint8_t *src, uint8_t *dst, int32_t count, int32_t x, int32_t y,
                              int16_t stride, const DitherState *state) {
    const uint8_t *row = MatrixRow(state, y, kDitherColumns);
    const uint64_t lanes[2] = {LeftSubDotLanes(row, 0), LeftSubDotLanes(row, 4)};
    LineDither<2>(src, dst, count, x, stride, lanes);
}

void DitherPairedKernel(const uint8_t *src, uint8_t *dst, int32_t count, int32_t x, int32_t y,
                        int16_t stride, const DitherState *state) {
    const uint8_t *row = MatrixRow(state, y, kDitherWideColumns);
    const uint64_t lanes[2] = {RowLanes(row, 0), RowLanes(row, 8)};
    LineDither<2>(src, dst, count, x, stride, lanes);
}
