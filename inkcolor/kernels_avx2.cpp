// The AVX2 conversion kernels: eight pixels a step. The result cache is
// probed for all eight at once; the cells come from the folded axis tables,
// their nodes from gathers, and the weighted sums from 16-bit multiply-adds.
// This file alone is built for AVX2, so everything in it has internal
// linkage: no inline function built here may stand in for a portable one.
#include "fast_kernels.h"

#if INK_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "color_context.h"
#include "color_grid.h"
#include "interpolate_core.h"

namespace {

constexpr int kLanes = 8;

inline __m256i Splat(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }

inline uint32_t Lane7(__m256i v) {
    return static_cast<uint32_t>(_mm256_extract_epi32(v, kLanes - 1));
}

// Lane i takes lane i - d; lanes below d take `fill`.
template <int d>
inline __m256i ShiftUp(__m256i v, __m256i fill) {
    const __m256i up = _mm256_setr_epi32(0, 1 - d, 2 - d, 3 - d, 4 - d, 5 - d, 6 - d, 7 - d);
    const __m256i moved =
        _mm256_permutevar8x32_epi32(v, _mm256_max_epi32(up, _mm256_setzero_si256()));
    return _mm256_blend_epi32(moved, fill, (1 << d) - 1);
}

// --- reading keys ------------------------------------------------------------

// A cache key: R << 8 | G << 16 | B << 24 (kKeyShifts).
inline uint32_t KeyAt(const uint8_t *pixel, const FastSource &s) {
    return static_cast<uint32_t>(pixel[s.red]) << 8 | static_cast<uint32_t>(pixel[s.green]) << 16 |
           static_cast<uint32_t>(pixel[s.blue]) << 24;
}

// The keys of the next n pixels; lanes from n on repeat the last key, so
// that they neither probe nor change the cache.
inline __m256i KeysOneByOne(const uint8_t *pixel, const FastSource &s, int n) {
    alignas(32) uint32_t keys[kLanes];
    for (int i = 0; i < n; ++i, pixel += s.step) keys[i] = KeyAt(pixel, s);
    for (int i = n; i < kLanes; ++i) keys[i] = keys[n - 1];
    return _mm256_load_si256(reinterpret_cast<const __m256i *>(keys));
}

// Any layout and step: byte by byte.
class ByteReader {
  public:
    explicit ByteReader(const FastSource &s) : source_(s), pixel_(s.first) {}
    __m256i Next() {
        const uint8_t *p = pixel_;
        const ptrdiff_t step = source_.step;
        pixel_ += step * kLanes;
        auto key = [&](int i) { return static_cast<int>(KeyAt(p + step * i, source_)); };
        return _mm256_setr_epi32(key(0), key(1), key(2), key(3), key(4), key(5), key(6), key(7));
    }
    __m256i Partial(int n) {
        const __m256i keys = KeysOneByOne(pixel_, source_, n);
        pixel_ += static_cast<ptrdiff_t>(source_.step) * n;
        return keys;
    }

  protected:
    FastSource source_;
    const uint8_t *pixel_;
};

// Pixels of 3 or 4 bytes: eight pixels are two 16-byte loads (pixels 0-3
// and 4-7, ending at byte 24 or 32) and one byte shuffle into keys.
template <int Step>
class ShuffleReader : public ByteReader {
  public:
    static constexpr int kHighStart = Step == 3 ? 8 : 16;

    explicit ShuffleReader(const FastSource &s) : ByteReader(s) {
        alignas(32) uint8_t control[32];
        for (int lane = 0; lane < 2; ++lane) {
            for (int j = 0; j < 4; ++j) {
                const int base = (4 * lane + j) * Step - lane * kHighStart;
                uint8_t *key = control + 16 * lane + 4 * j;
                key[0] = 0x80;  // byte 0 of a key is zero
                key[1] = static_cast<uint8_t>(base + s.red);
                key[2] = static_cast<uint8_t>(base + s.green);
                key[3] = static_cast<uint8_t>(base + s.blue);
            }
        }
        control_ = _mm256_load_si256(reinterpret_cast<const __m256i *>(control));
    }
    static bool Serves(const FastSource &s) {
        return s.step == Step && s.red < Step && s.green < Step && s.blue < Step;
    }
    __m256i Next() {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixel_));
        const __m128i high =
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixel_ + kHighStart));
        pixel_ += kLanes * Step;
        return _mm256_shuffle_epi8(_mm256_setr_m128i(low, high), control_);
    }

  private:
    __m256i control_;
};

// --- the engine: cache, cells, sums ---------------------------------------------

// Results of eight pixels: channels 0-3 of a pixel in a lane of `low`,
// channels 4-6 in `high` (the wide cache's second word; zero with four).
struct Results {
    __m256i low, high;
};

// The cells of eight pixels: the byte offsets of the four vertices, and the
// falling fractions f1 >= f2 >= f3 as 16-bit factors. The weighted sum
// (65536 - f1) n0 + (f1 - f2) n1 + (f2 - f3) n2 + f3 n3 is
// 32768 (n0 + n3) + (f1 - 32768)(n1 - n0) + (f2 - 32768)(n2 - n1) + (f3 - 32768)(n3 - n2),
// in which every factor fits a signed 16-bit word.
struct Cells {
    __m256i vertex[4];
    __m256i firstSecond;  // (f1 - 32768) | (f2 - 32768) << 16
    __m256i thirdHalf;    // (f3 - 32768) | 16384 << 16, against n3 - n2 | 2 (n0 + n3) << 16
};

// One multiply-add pair of a pixel's four channels: lanes (d1, d2) and
// (d3, 2 (n0 + n3)) of 16-bit words against the pixel's factors.
inline __m256i RoundedSum(__m256i d12, __m256i d3s, __m256i w12, __m256i w3h) {
    const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(d12, w12), _mm256_madd_epi16(d3s, w3h));
    return _mm256_srli_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(32768)), 16);
}

// Four channel bytes of each vertex, a lane a pixel, to the rounded sums in
// the same arrangement. The bytes widen to words for pixels 0, 1 | 4, 5
// (low halves) and 2, 3 | 6, 7 (high halves), so each multiply-add below
// covers one pixel of each 128-bit lane.
inline __m256i WeightedSums(const __m256i n[4], const Cells &c) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i low[4], high[4];
    for (int k = 0; k < 4; ++k) {
        low[k] = _mm256_unpacklo_epi8(n[k], zero);
        high[k] = _mm256_unpackhi_epi8(n[k], zero);
    }
    const __m256i d1l = _mm256_sub_epi16(low[1], low[0]), d1h = _mm256_sub_epi16(high[1], high[0]);
    const __m256i d2l = _mm256_sub_epi16(low[2], low[1]), d2h = _mm256_sub_epi16(high[2], high[1]);
    const __m256i d3l = _mm256_sub_epi16(low[3], low[2]), d3h = _mm256_sub_epi16(high[3], high[2]);
    const __m256i sl = _mm256_slli_epi16(_mm256_add_epi16(low[0], low[3]), 1);
    const __m256i sh = _mm256_slli_epi16(_mm256_add_epi16(high[0], high[3]), 1);
    const __m256i w12 = c.firstSecond, w3 = c.thirdHalf;
    const __m256i p0 = RoundedSum(_mm256_unpacklo_epi16(d1l, d2l), _mm256_unpacklo_epi16(d3l, sl),
                                  _mm256_shuffle_epi32(w12, 0x00), _mm256_shuffle_epi32(w3, 0x00));
    const __m256i p1 = RoundedSum(_mm256_unpackhi_epi16(d1l, d2l), _mm256_unpackhi_epi16(d3l, sl),
                                  _mm256_shuffle_epi32(w12, 0x55), _mm256_shuffle_epi32(w3, 0x55));
    const __m256i p2 = RoundedSum(_mm256_unpacklo_epi16(d1h, d2h), _mm256_unpacklo_epi16(d3h, sh),
                                  _mm256_shuffle_epi32(w12, 0xAA), _mm256_shuffle_epi32(w3, 0xAA));
    const __m256i p3 = RoundedSum(_mm256_unpackhi_epi16(d1h, d2h), _mm256_unpackhi_epi16(d3h, sh),
                                  _mm256_shuffle_epi32(w12, 0xFF), _mm256_shuffle_epi32(w3, 0xFF));
    return _mm256_packus_epi16(_mm256_packus_epi32(p0, p1), _mm256_packus_epi32(p2, p3));
}

inline __m256i Gather(const void *base, __m256i index) {
    return _mm256_i32gather_epi32(static_cast<const int *>(base), index, 1);
}

// The cache slot of each key: CacheSlotOf.
inline __m256i SlotsOf(__m256i keys) {
    const __m256i low = _mm256_or_si256(_mm256_srli_epi32(keys, 20), _mm256_slli_epi32(keys, 4));
    return _mm256_or_si256(_mm256_and_si256(low, Splat(0xF0u)),
                           _mm256_and_si256(_mm256_srli_epi32(keys, 8), Splat(0xF0Fu)));
}

// True when two probing lanes share a slot: then a lane may find what an
// earlier one stored, so they must be taken in order. The lanes that do not
// probe get numbers no slot has.
inline bool SlotsClash(__m256i slots, __m256i repeat) {
    const __m256i apart =
        _mm256_setr_epi32(1 << 12, 2 << 12, 3 << 12, 4 << 12, 5 << 12, 6 << 12, 7 << 12, 8 << 12);
    const __m256i s = _mm256_or_si256(slots, _mm256_and_si256(repeat, apart));
    __m256i same = _mm256_setzero_si256();
    for (int turn = 1; turn <= 4; ++turn) {
        const __m256i by = _mm256_and_si256(
            _mm256_add_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(turn)),
            _mm256_set1_epi32(7));
        same = _mm256_or_si256(same, _mm256_cmpeq_epi32(s, _mm256_permutevar8x32_epi32(s, by)));
    }
    return !_mm256_testz_si256(same, same);
}

// One call's conversion state: the grid, the cache and the previous pixel,
// as the portable loop keeps them.
template <int Channels>
class Engine {
  public:
    static constexpr bool kWide = Channels > 4;
    static constexpr int32_t kEntryBytes = kWide ? kWideCacheEntryBytes : kCacheEntryBytes;

    explicit Engine(ColorContext *ctx) {
        GridSlot &slot = ctx->gridSlots[kGridSlotConversion];
        const auto *table = static_cast<const uint8_t *>(slot.grid.data);
        nodes_ = table + kGridNodeDataOffset;
        int32_t vertex[kTetrahedronCount][3];
        std::memcpy(vertex, table + kGridTetrahedraOffset, sizeof vertex);
        for (int v = 0; v < 3; ++v) {
            alignas(32) int32_t byCode[kLanes];
            for (int code = 0; code < kLanes; ++code) {
                byCode[code] = vertex[grid_core::kTetrahedronOf[code]][v];
            }
            vertexByCode_[v] = _mm256_load_si256(reinterpret_cast<const __m256i *>(byCode));
        }
        for (int axis = 0; axis < 3; ++axis) axes_[axis] = ctx->foldedAxes[axis];
        block_ = static_cast<uint8_t *>((kWide ? slot.wideCache : slot.cache).data);
        entries_ = block_ + kCacheEntriesOffset;
    }

    Results Convert(__m256i keys);

    // The slot of the last probe, as the portable loop leaves it.
    void Finish() {
        if (lastSlot_ < 0) return;
        const int16_t slot = static_cast<int16_t>(lastSlot_);
        std::memcpy(block_ + kCacheLastSlotOffset, &slot, sizeof slot);
    }

  private:
    Cells CellsOf(__m256i keys) const;
    Results Interpolate(__m256i keys) const;
    Results FillRepeats(Results r, __m256i repeat) const;
    void StoreMisses(__m256i keys, const uint32_t *slotOf, const Results &r, int missBits);
    Results ResolveInOrder(__m256i keys, const uint32_t *slotOf, const Results &interpolated);

    const uint8_t *nodes_;
    const uint32_t *axes_[3];
    __m256i vertexByCode_[3];
    uint8_t *block_;
    uint8_t *entries_;
    uint32_t previousKey_ = kEmptyKey;
    uint32_t previousLow_ = kConversionEmptyResult;
    uint32_t previousHigh_ = kConversionEmptyResult;
    int32_t lastSlot_ = -1;
};

template <int Channels>
Cells Engine<Channels>::CellsOf(__m256i keys) const {
    const __m256i byteMask = Splat(0xFFu), lowHalf = Splat(0xFFFFu);
    const __m256i ea =
        _mm256_i32gather_epi32(reinterpret_cast<const int *>(axes_[0]),
                               _mm256_and_si256(_mm256_srli_epi32(keys, 8), byteMask), 4);
    const __m256i eb =
        _mm256_i32gather_epi32(reinterpret_cast<const int *>(axes_[1]),
                               _mm256_and_si256(_mm256_srli_epi32(keys, 16), byteMask), 4);
    const __m256i ec = _mm256_i32gather_epi32(reinterpret_cast<const int *>(axes_[2]),
                                              _mm256_srli_epi32(keys, 24), 4);
    const __m256i base = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_and_si256(ea, lowHalf), _mm256_and_si256(eb, lowHalf)),
        _mm256_and_si256(ec, lowHalf));
    const __m256i fa = _mm256_srai_epi32(ea, 16), fb = _mm256_srai_epi32(eb, 16),
                  fc = _mm256_srai_epi32(ec, 16);
    const __m256i first = _mm256_max_epi32(fa, _mm256_max_epi32(fb, fc));
    const __m256i third = _mm256_min_epi32(fa, _mm256_min_epi32(fb, fc));
    const __m256i second = _mm256_sub_epi32(
        _mm256_sub_epi32(_mm256_add_epi32(_mm256_add_epi32(fa, fb), fc), first), third);
    // The index of kTetrahedronOf: fb > fc, fa > fc, fa > fb.
    const __m256i code =
        _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(_mm256_cmpgt_epi32(fa, fb), Splat(1)),
                                        _mm256_and_si256(_mm256_cmpgt_epi32(fa, fc), Splat(2))),
                        _mm256_and_si256(_mm256_cmpgt_epi32(fb, fc), Splat(4)));
    Cells c;
    c.vertex[0] = base;
    for (int v = 0; v < 3; ++v) {
        c.vertex[v + 1] =
            _mm256_add_epi32(base, _mm256_permutevar8x32_epi32(vertexByCode_[v], code));
    }
    c.firstSecond =
        _mm256_or_si256(_mm256_and_si256(first, lowHalf), _mm256_slli_epi32(second, 16));
    c.thirdHalf = _mm256_or_si256(_mm256_and_si256(third, lowHalf), Splat(16384u << 16));
    return c;
}

// Channels 0-3 from the bytes at each vertex, the rest from the four bytes
// that end the node (channels 2-5 or 3-6), shifted down into the second word.
template <int Channels>
Results Engine<Channels>::Interpolate(__m256i keys) const {
    const Cells c = CellsOf(keys);
    __m256i n[4];
    for (int k = 0; k < 4; ++k) n[k] = Gather(nodes_, c.vertex[k]);
    Results r{WeightedSums(n, c), _mm256_setzero_si256()};
    if (kWide) {
        for (int k = 0; k < 4; ++k) n[k] = Gather(nodes_ + (Channels - 4), c.vertex[k]);
        r.high = _mm256_srli_epi32(WeightedSums(n, c), 8 * (8 - Channels));
    }
    return r;
}

// A lane equal to its left neighbour takes that neighbour's result, lane 0
// the previous pixel's: three doubling steps cover a run over all lanes.
template <int Channels>
Results Engine<Channels>::FillRepeats(Results r, __m256i repeat) const {
    const __m256i low = Splat(previousLow_), high = Splat(previousHigh_),
                  none = _mm256_setzero_si256();
    __m256i open = repeat;
    r.low = _mm256_blendv_epi8(r.low, ShiftUp<1>(r.low, low), open);
    if (kWide) r.high = _mm256_blendv_epi8(r.high, ShiftUp<1>(r.high, high), open);
    open = _mm256_and_si256(open, ShiftUp<1>(open, none));
    r.low = _mm256_blendv_epi8(r.low, ShiftUp<2>(r.low, low), open);
    if (kWide) r.high = _mm256_blendv_epi8(r.high, ShiftUp<2>(r.high, high), open);
    open = _mm256_and_si256(open, ShiftUp<2>(open, none));
    r.low = _mm256_blendv_epi8(r.low, ShiftUp<4>(r.low, low), open);
    if (kWide) r.high = _mm256_blendv_epi8(r.high, ShiftUp<4>(r.high, high), open);
    return r;
}

template <int Channels>
void Engine<Channels>::StoreMisses(__m256i keys, const uint32_t *slotOf, const Results &r,
                                   int missBits) {
    alignas(32) uint32_t key[kLanes], low[kLanes], high[kLanes];
    _mm256_store_si256(reinterpret_cast<__m256i *>(key), keys);
    _mm256_store_si256(reinterpret_cast<__m256i *>(low), r.low);
    if (kWide) _mm256_store_si256(reinterpret_cast<__m256i *>(high), r.high);
    for (; missBits != 0; missBits &= missBits - 1) {
        const int i = __builtin_ctz(static_cast<unsigned>(missBits));
        uint8_t *entry = entries_ + slotOf[i] * kEntryBytes;
        std::memcpy(entry, &key[i], 4);
        std::memcpy(entry + 4, &low[i], 4);
        if (kWide) std::memcpy(entry + 8, &high[i], 4);
    }
}

// The portable loop's order, lane by lane, for batches whose lanes share a
// slot; a miss takes the lane's interpolated result.
template <int Channels>
Results Engine<Channels>::ResolveInOrder(__m256i keys, const uint32_t *slotOf,
                                         const Results &interpolated) {
    alignas(32) uint32_t key[kLanes], low[kLanes], high[kLanes] = {};
    _mm256_store_si256(reinterpret_cast<__m256i *>(key), keys);
    _mm256_store_si256(reinterpret_cast<__m256i *>(low), interpolated.low);
    if (kWide) _mm256_store_si256(reinterpret_cast<__m256i *>(high), interpolated.high);
    uint32_t previous = previousKey_, resultLow = previousLow_, resultHigh = previousHigh_;
    for (int i = 0; i < kLanes; ++i) {
        if (key[i] != previous) {
            previous = key[i];
            uint8_t *entry = entries_ + slotOf[i] * kEntryBytes;
            uint32_t stored;
            std::memcpy(&stored, entry, 4);
            if (stored == key[i]) {
                std::memcpy(&resultLow, entry + 4, 4);
                if (kWide) std::memcpy(&resultHigh, entry + 8, 4);
            } else {
                resultLow = low[i], resultHigh = high[i];
                std::memcpy(entry, &key[i], 4);
                std::memcpy(entry + 4, &resultLow, 4);
                if (kWide) std::memcpy(entry + 8, &resultHigh, 4);
            }
            lastSlot_ = static_cast<int32_t>(slotOf[i]);
        }
        low[i] = resultLow, high[i] = resultHigh;
    }
    return {_mm256_load_si256(reinterpret_cast<const __m256i *>(low)),
            _mm256_load_si256(reinterpret_cast<const __m256i *>(high))};
}

// Lanes equal to their left neighbour (lane 0: to the previous pixel) take
// its result without a probe; the others probe the slot of their key. While
// no two probing lanes share a slot, every probe sees the cache as it was
// before the batch.
template <int Channels>
Results Engine<Channels>::Convert(__m256i keys) {
    const __m256i previous = ShiftUp<1>(keys, Splat(previousKey_));
    const __m256i repeat = _mm256_cmpeq_epi32(keys, previous);
    const int repeatBits = _mm256_movemask_ps(_mm256_castsi256_ps(repeat));
    if (repeatBits == 0xFF) return {Splat(previousLow_), Splat(previousHigh_)};

    const __m256i slots = SlotsOf(keys);
    const __m256i index = kWide ? _mm256_add_epi32(slots, _mm256_slli_epi32(slots, 1)) : slots;
    constexpr int kScale = kWide ? 4 : 8;  // entry bytes over the index
    const __m256i stored =
        _mm256_i32gather_epi32(reinterpret_cast<const int *>(entries_), index, kScale);
    const __m256i hit = _mm256_andnot_si256(repeat, _mm256_cmpeq_epi32(stored, keys));
    const int probeBits = ~repeatBits & 0xFF;
    const int hitBits = _mm256_movemask_ps(_mm256_castsi256_ps(hit));
    const int missBits = probeBits & ~hitBits;
    const bool clash = SlotsClash(slots, repeat);
    Results r{_mm256_setzero_si256(), _mm256_setzero_si256()};
    if (missBits != 0 || clash) r = Interpolate(keys);
    alignas(32) uint32_t slotOf[kLanes];
    _mm256_store_si256(reinterpret_cast<__m256i *>(slotOf), slots);
    if (clash) {
        r = ResolveInOrder(keys, slotOf, r);
    } else {
        if (hitBits != 0) {
            r.low = _mm256_blendv_epi8(
                r.low,
                _mm256_i32gather_epi32(reinterpret_cast<const int *>(entries_ + 4), index, kScale),
                hit);
            if (kWide) {
                r.high = _mm256_blendv_epi8(
                    r.high,
                    _mm256_i32gather_epi32(reinterpret_cast<const int *>(entries_ + 8), index,
                                           kScale),
                    hit);
            }
        }
        if (repeatBits != 0) r = FillRepeats(r, repeat);
        StoreMisses(keys, slotOf, r, missBits);
        lastSlot_ =
            static_cast<int32_t>(slotOf[31 - __builtin_clz(static_cast<unsigned>(probeBits))]);
    }
    previousKey_ = Lane7(keys);
    previousLow_ = Lane7(r.low);
    previousHigh_ = Lane7(r.high);
    return r;
}

// --- writing results -----------------------------------------------------------

// A channel's byte of a pixel's result words.
inline uint8_t ChannelOf(uint32_t low, uint32_t high, int k) {
    return static_cast<uint8_t>(k < 4 ? low >> (8 * k) : high >> (8 * (k - 4)));
}

// Ink layouts of `Channels` bytes a pixel holding the channels in any order
// (13, 15, 16, 18, 19, 21): one byte shuffle puts them in place. Four
// channels are one 32-byte store; six and seven are pixel pairs of 16-byte
// stores, each overwriting the spare bytes of the one before, so the last
// pair of a run goes through a buffer instead.
template <int Channels>
class PackedSink {
  public:
    explicit PackedSink(const FastDestination &d) : pixel_(d.first) {
        uint8_t channelAt[Channels];
        for (int k = 0; k < Channels; ++k) channelAt[d.offset[k]] = static_cast<uint8_t>(k);
        alignas(32) uint8_t control[32];
        std::memset(control, 0x80, sizeof control);
        constexpr int kPerLane = Channels == 4 ? 4 : 2;  // pixels a 128-bit lane holds
        constexpr int kSource = Channels == 4 ? 4 : 8;   // their bytes there
        for (int lane = 0; lane < 2; ++lane) {
            for (int j = 0; j < kPerLane; ++j) {
                for (int o = 0; o < Channels; ++o) {
                    control[16 * lane + Channels * j + o] =
                        static_cast<uint8_t>(kSource * j + channelAt[o]);
                }
            }
        }
        control_ = _mm256_load_si256(reinterpret_cast<const __m256i *>(control));
    }
    static bool Serves(const FastDestination &d) {
        if (d.planes != nullptr || d.step != Channels) return false;
        int seen = 0;
        for (int k = 0; k < Channels; ++k) {
            if (d.offset[k] >= Channels) return false;
            seen |= 1 << d.offset[k];
        }
        return seen == (1 << Channels) - 1;
    }
    void Write(const Results &r, int n, bool roomAfter) {
        if (Channels == 4) {
            const __m256i bytes = _mm256_shuffle_epi8(r.low, control_);
            if (n == kLanes) {
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(pixel_), bytes);
            } else {
                alignas(32) uint8_t buffer[32];
                _mm256_store_si256(reinterpret_cast<__m256i *>(buffer), bytes);
                std::memcpy(pixel_, buffer, static_cast<size_t>(n) * 4);
            }
        } else {
            const __m256i even =
                _mm256_shuffle_epi8(_mm256_unpacklo_epi32(r.low, r.high), control_);
            const __m256i odd = _mm256_shuffle_epi8(_mm256_unpackhi_epi32(r.low, r.high), control_);
            if (n == kLanes && roomAfter) {
                Spread(pixel_, even, odd);
            } else {
                uint8_t buffer[kLanes * Channels + 16];
                Spread(buffer, even, odd);
                std::memcpy(pixel_, buffer, static_cast<size_t>(n) * Channels);
            }
        }
        pixel_ += static_cast<ptrdiff_t>(n) * Channels;
    }

  private:
    // Pixels 0-1, 4-5 in `even`, 2-3, 6-7 in `odd`, a pair in each 128-bit lane.
    static void Spread(uint8_t *p, __m256i even, __m256i odd) {
        auto store = [](uint8_t *at, __m128i v) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(at), v);
        };
        store(p, _mm256_castsi256_si128(even));
        store(p + 2 * Channels, _mm256_castsi256_si128(odd));
        store(p + 4 * Channels, _mm256_extracti128_si256(even, 1));
        store(p + 6 * Channels, _mm256_extracti128_si256(odd, 1));
    }

    uint8_t *pixel_;
    __m256i control_;
};

// Any other interleaved layout, a byte at a time in the portable order.
template <int Channels>
class ScatterSink {
  public:
    explicit ScatterSink(const FastDestination &d) : pixel_(d.first), step_(d.step) {
        std::memcpy(offset_, d.offset, Channels);
    }
    void Write(const Results &r, int n, bool) {
        alignas(32) uint32_t low[kLanes], high[kLanes];
        _mm256_store_si256(reinterpret_cast<__m256i *>(low), r.low);
        _mm256_store_si256(reinterpret_cast<__m256i *>(high), r.high);
        for (int p = 0; p < n; ++p, pixel_ += step_) {
            for (int k = 0; k < Channels; ++k) pixel_[offset_[k]] = ChannelOf(low[p], high[p], k);
        }
    }

  private:
    uint8_t *pixel_;
    ptrdiff_t step_;
    uint8_t offset_[Channels];
};

template <int Channels>
class PlanesSink {
  public:
    explicit PlanesSink(const FastDestination &d) {
        for (int k = 0; k < Channels; ++k) plane_[k] = d.planes[k];
    }
    void Write(const Results &r, int n, bool) {
        alignas(32) uint32_t low[kLanes], high[kLanes];
        _mm256_store_si256(reinterpret_cast<__m256i *>(low), r.low);
        _mm256_store_si256(reinterpret_cast<__m256i *>(high), r.high);
        for (int p = 0; p < n; ++p) {
            for (int k = 0; k < Channels; ++k) *plane_[k]++ = ChannelOf(low[p], high[p], k);
        }
    }

  private:
    uint8_t *plane_[Channels];
};

// --- the row -----------------------------------------------------------------

template <int Channels, typename Reader, typename Sink>
void ConvertWith(Reader reader, Sink sink, int32_t count, ColorContext *ctx) {
    Engine<Channels> engine(ctx);
    int32_t left = count;
    for (; left >= kLanes; left -= kLanes) {
        sink.Write(engine.Convert(reader.Next()), kLanes, left > kLanes);
    }
    if (left > 0) sink.Write(engine.Convert(reader.Partial(left)), left, false);
    engine.Finish();
}

template <int Channels, typename Sink>
void ConvertInto(const FastSource &s, Sink sink, ColorContext *ctx) {
    if (ShuffleReader<3>::Serves(s)) {
        ConvertWith<Channels>(ShuffleReader<3>(s), sink, s.count, ctx);
    } else if (ShuffleReader<4>::Serves(s)) {
        ConvertWith<Channels>(ShuffleReader<4>(s), sink, s.count, ctx);
    } else {
        ConvertWith<Channels>(ByteReader(s), sink, s.count, ctx);
    }
}

template <int Channels>
void ConvertRun(const FastSource &s, const FastDestination &d, ColorContext *ctx) {
    if (d.planes != nullptr) {
        ConvertInto<Channels>(s, PlanesSink<Channels>(d), ctx);
    } else if (PackedSink<Channels>::Serves(d)) {
        ConvertInto<Channels>(s, PackedSink<Channels>(d), ctx);
    } else {
        ConvertInto<Channels>(s, ScatterSink<Channels>(d), ctx);
    }
}

constexpr FastKernelSet kAvx2Set = {"avx2", ConvertRun<4>, ConvertRun<6>, ConvertRun<7>};

}  // namespace

const FastKernelSet *Avx2KernelSet() { return &kAvx2Set; }

#endif  // INK_HAVE_AVX2_KERNELS
