// Test support for the paired-plane method: the method's set-up records
// built from table descriptions, and a plain model of the pair
// diffusion arithmetic that computes the expected dot data from the same descriptions
// without any of the method's tables or kernels.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "halftone_node_writer.h"
#include "inkcommon.h"
#include "loaded_node.h"
#include "method.h"
#include "methods/paired_plane.h"
#include "paired_plane_tables.h"
#include "platform.h"

namespace pairtest {

// A tone curve as the common table describes it.
struct Curve {
    int32_t planeId = 0;
    // The sample value that stands for tone 255. It must be 255 shifted left by a whole number,
    // because `Expand` searches for that shift: 4080 is 255 << 4.
    int32_t fullScale = 4080;
    // Evenly spaced over tones 0 to 255. The model needs 2 to 256 of them, since it divides 255 by
    // the count less one and then divides by that step.
    std::vector<uint16_t> samples;
};

// 256 samples of 16 × t: the identity in sixteenths.
inline Curve IdentityCurve(int32_t plane) {
    Curve c{plane, 4080, {}};
    for (int t = 0; t < 256; ++t) c.samples.push_back(static_cast<uint16_t>(16 * t));
    return c;
}

inline dbw::HtNode CurveSet(const std::vector<Curve> &curves) {
    std::vector<dbw::HtNode> nodes;
    for (const Curve &c : curves)
        nodes.push_back(dbw::ScaledToneCurveNode(c.planeId, c.fullScale, c.samples));
    return dbw::ScaledCurveSetNode(nodes);
}

// A block holding node bytes, freed with the object.
class NodeBlock {
  public:
    // Copying is disabled because two objects would free the same block.
    NodeBlock() = default;
    explicit NodeBlock(const dbw::Bytes &bytes) { Assign(bytes); }
    ~NodeBlock() { MemBlockFree(&block_); }
    NodeBlock(const NodeBlock &) = delete;
    NodeBlock &operator=(const NodeBlock &) = delete;
    // The block holds the node as the loader leaves it, in host order.
    void Assign(const dbw::Bytes &bytes) {
        // Releases the previous node first, so one object can be assigned repeatedly.
        MemBlockFree(&block_);
        const dbw::Bytes loaded = testnode::HostOrder(bytes);
        if (MemBlockAlloc(static_cast<int32_t>(loaded.size()), &block_) == 0) {
            std::memcpy(MemBlockLock(&block_), loaded.data(), loaded.size());
        }
    }
    // Callers store the handle in set-up records while this object keeps ownership, so the handle
    // must be fetched again after each `Assign`.
    const MemBlock &Block() const { return block_; }

  private:
    MemBlock block_{};
};

// A simple pair of 1-bit planes (0, 4) on identity curves: codes 0 and 1 at
// 0 and 255, a 5 × 3 noise tile, two weight sets and a grid of three levels
// per plane whose cells depend on both planes.
inline dbw::PairedPlaneTable BasicTable(int32_t form, uint8_t first = 0, uint8_t second = 4) {
    dbw::PairedPlaneTable t;
    t.form = form;
    t.pair = {first, second};
    t.noiseWidth = 5;
    t.noiseHeight = 3;
    t.noise = {3, -7, 12, 0, -2, 9, -11, 4, 1, -5, 6, -3, 0, 8, -9};
    // Both sets sum to 16, so errors weighted by either share one scale. The loop below gives
    // levels 128 to 255 the second set.
    t.weightSets = {{7, 5, 3, 1}, {8, 4, 2, 2}};
    for (int i = 128; i < 256; ++i) t.levelToSet[i] = 1;
    // The model reads the value of a code at index 2 × code + 1, here 0 and 255. The first and
    // last entries only bound the target before the level search.
    t.codeValues = {-100, 0, 120, 255, 370};
    // The level changes at the floored midpoints: 64 and 191 for the first plane, 40 and 200 for
    // the second.
    t.grid.firstLevels = {0, 128, 255};
    t.grid.secondLevels = {-20, 100, 300};
    // Codes (first, second) for (i0, i1): the second plane yields when the
    // first is high.
    t.grid.cells = {0, 0, 0, 0, 1, 0,   // i1 = 0
                    0, 1, 1, 0, 1, 0,   // i1 = 1
                    0, 1, 1, 1, 1, 1};  // i1 = 2
    for (int i = 0; i < 512; ++i) t.pairThreshold[i] = static_cast<int8_t>((i * 7) % 23 - 11);
    return t;
}

// HalftoneCommon and the eight PlaneSetup records of a set-up, with the
// node blocks they point at.
struct Fixture {
    HalftoneCommon common{};
    // Indexed by plane number, like `planeNodes`, which owns the blocks these records refer to.
    PlaneSetup setups[8]{};
    NodeBlock commonNode;
    NodeBlock planeNodes[8];

    Fixture(int32_t activePlanes, int32_t maxWidth, const std::vector<Curve> &curves) {
        common.activePlanes = activePlanes;
        common.inputResolutionX = common.inputResolutionY = 600;
        common.outputResolutionX = common.outputResolutionY = 600;
        common.sampleBits = 8;
        common.maxWidth = maxWidth;
        common.initialStatus = -128;
        commonNode.Assign(CurveSet(curves).Serialize());
        common.commonTable = commonNode.Block();
    }
    void Plane(int32_t p, const dbw::Bytes &table, int32_t bitsPerDot, int32_t levels,
               int32_t flags = 0) {
        planeNodes[p].Assign(table);
        setups[p].planeTable = planeNodes[p].Block();
        setups[p].bitsPerDot = bitsPerDot;
        setups[p].levels = levels;
        setups[p].planeFlags = flags;
    }
    // Both plane numbers come from `first.pair`; each plane still receives its own table.
    void Pair(const dbw::PairedPlaneTable &first, const dbw::PairedPlaneTable &second,
              int32_t bitsPerDot, int32_t levels) {
        Plane(first.pair[0], dbw::PairedPlaneTableNode(first).Serialize(), bitsPerDot, levels);
        Plane(first.pair[1], dbw::PairedPlaneTableNode(second).Serialize(), bitsPerDot, levels);
    }
    int32_t Init(int32_t plane, MemBlock *state) {
        return PairedPlaneInitComponent(plane, &common, setups, state);
    }
};

// ---------------------------------------------------------------------------
// The model.

inline int32_t Wrap16(int64_t v) { return static_cast<int32_t>(((v & 0xFFFF) ^ 0x8000) - 0x8000); }
// Rounds towards minus infinity for positive `b`, where C++ division truncates: -7 by 16 gives -1,
// not 0. The remainder taken from it is therefore never negative.
inline int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

struct ModelPlane {
    int32_t plane = 0;
    int32_t noiseWidth = 1, noiseHeight = 1;
    std::vector<int32_t> noise;
    std::vector<std::array<int32_t, 4>> weightsOfTone;  // 256 entries
    // The smallest shift whose power of two reaches the weight sum, so stored errors are in units
    // of 1 / 2^weightShift.
    int32_t weightShift = 0;
    std::vector<int32_t> codeValues;
    int32_t toneBits = 0;
    // Tone for each pixel value, with `toneBits` fraction bits.
    std::vector<int64_t> curve;  // 256 entries
    std::vector<int32_t> levels;
    // Entry c + 2 belongs to column c. The two spare entries at each end take the errors that
    // spill past the edges.
    std::vector<int16_t> errorLine;
};

class PairModel {
  public:
    PairModel(const dbw::PairedPlaneTable &first, const dbw::PairedPlaneTable &second,
              const std::vector<Curve> &curves, int32_t bitsPerDot, int32_t maxWidth,
              int32_t bandHeight)
        : bits_(bitsPerDot), bandHeight_(bandHeight) {
        const dbw::PairedPlaneTable *tables[2] = {&first, &second};
        for (int k = 0; k < 2; ++k) {
            ModelPlane &m = planes_[k];
            const dbw::PairedPlaneTable &t = *tables[k];
            m.plane = first.pair[k];
            m.noiseWidth = t.noiseWidth;
            m.noiseHeight = t.noiseHeight;
            m.noise.assign(t.noise.begin(), t.noise.end());
            // Only the first set decides the shift, which then applies to all sets. It has to be
            // known before `Expand`, which uses it for `toneBits`.
            int32_t sum = 0;
            for (uint8_t w : t.weightSets[0]) sum += w;
            while ((1 << m.weightShift) < sum) ++m.weightShift;
            for (int v = 0; v < 256; ++v) {
                const auto &set = t.weightSets[t.levelToSet[v]];
                m.weightsOfTone.push_back({set[0], set[1], set[2], set[3]});
            }
            m.codeValues.assign(t.codeValues.begin(), t.codeValues.end());
            // The first curve with a matching plane number is used. Both planes of the pair need
            // one, as `Line` indexes `curve` without checking.
            for (const Curve &c : curves) {
                if (c.planeId == m.plane) {
                    Expand(c, &m);
                    break;
                }
            }
            m.errorLine.assign(static_cast<size_t>(maxWidth) + 4, 0);
        }
        // Grid, cells and thresholds are read from the second table only.
        planes_[0].levels.assign(second.grid.firstLevels.begin(), second.grid.firstLevels.end());
        planes_[1].levels.assign(second.grid.secondLevels.begin(), second.grid.secondLevels.end());
        cells_.assign(second.grid.cells.begin(), second.grid.cells.end());
        // For form 0 these zeros remain, so subtracting the threshold changes nothing.
        threshold_.assign(512, 0);
        if (second.form == 1)
            threshold_.assign(second.pairThreshold.begin(), second.pairThreshold.end());
    }

    // One line: sources[k] is plane k's byte of pixel 0, pixels `stride`
    // apart; both planes run over [start, end).
    void Line(const uint8_t *const sources[2], int32_t stride, uint8_t *const dots[2],
              int32_t start, int32_t end, int32_t y) {
        const bool keep = y == lastLine_ + 1 || bandHeight_ == -1 ||
                          (bandHeight_ != 0 && lastLine_ == bandHeight_ - 1 && y == 0);
        if (!keep) {
            for (ModelPlane &m : planes_) std::fill(m.errorLine.begin(), m.errorLine.end(), 0);
        }
        // Recorded before the empty-span return, so a blank line still counts as the predecessor
        // of the next one.
        lastLine_ = y;
        if (start >= end) return;
        static const int kRightward[4][4] = {
            {0, 0, 1, 1}, {0, 1, 1, 0}, {1, 0, 0, 1}, {1, 1, 0, 0}};
        const bool rightward = kRightward[planes_[0].plane % 4][y % 4] == 1;

        struct Run {
            // `ahead` goes to the next pixel; `below` and `belowBack` collect shares for the next
            // line until a column has all of them. `fracNext` and `fracLater` delay the rounding
            // remainder by two pixels.
            int64_t ahead = 0, below = 0, belowBack = 0, fracLater = 0, fracNext = 0;
            int64_t tonePrev = 0, error = 0;
            std::array<int32_t, 4> w{};
        } runs[2];
        const int32_t firstColumn = rightward ? start : end - 1;
        for (int k = 0; k < 2; ++k) {
            // Starts with the error stored for the column just before the span in the running
            // direction, read before the loop can overwrite it.
            runs[k].ahead = planes_[k].errorLine[rightward ? start + 1 : end + 2];
            // Priming with the first pixel's own tone makes the first mean equal to that tone.
            runs[k].tonePrev = planes_[k].curve[sources[k][firstColumn * stride]];
        }
        for (int32_t i = 0; i < end - start; ++i) {
            const int32_t c = rightward ? start + i : end - 1 - i;
            int64_t tone[2], value[2];
            int32_t pixel[2];
            // Both planes finish this step first, because the pair level below needs the two
            // tones.
            for (int k = 0; k < 2; ++k) {
                ModelPlane &m = planes_[k];
                Run &r = runs[k];
                pixel[k] = sources[k][c * stride];
                tone[k] = m.curve[pixel[k]];
                // Brings the weighted errors to the scale of the tones. The shift cannot be
                // negative, since `Expand` makes `toneBits` at least `weightShift`.
                const int64_t s =
                    (m.errorLine[c + 2] + r.ahead) * (int64_t{1} << (m.toneBits - m.weightShift)) +
                    tone[k] + r.fracLater;
                r.fracLater = r.fracNext;
                value[k] = FloorDiv(s, int64_t{1} << m.toneBits);
                // With 4 tone bits, a sum of 1000 gives the value 62 and the remainder 8, which is
                // added back two pixels later.
                r.fracNext = s - value[k] * (int64_t{1} << m.toneBits);
            }
            const int64_t pairLevel =
                std::min<int64_t>((tone[0] + tone[1]) >> planes_[0].toneBits, 511);
            const int32_t threshold = threshold_[pairLevel];
            int32_t index[2];
            for (int k = 0; k < 2; ++k) {
                ModelPlane &m = planes_[k];
                Run &r = runs[k];
                // Mean of this tone and the previous one in whole levels: tones 1600 and 1632 at 4
                // tone bits give 3232 >> 5 = 101.
                const int64_t toneLevel =
                    std::min<int64_t>((r.tonePrev + tone[k]) >> (m.toneBits + 1), 255);
                r.w = m.weightsOfTone[toneLevel];
                r.tonePrev = tone[k];
                // The tile is addressed by absolute column and line, so the noise does not move
                // with the span.
                const int32_t noise =
                    m.noise[(y % m.noiseHeight) * m.noiseWidth + c % m.noiseWidth];
                const int64_t target = std::clamp<int64_t>(
                    value[k] - noise - threshold, m.codeValues.front(), m.codeValues.back());
                index[k] = NearestLevel(m.levels, static_cast<int32_t>(target));
            }
            // A cell holds two codes and the first plane's index runs fastest. With three levels,
            // indices (0, 1) start at entry 6.
            const size_t cell =
                2 * (static_cast<size_t>(index[1]) * planes_[0].levels.size() + index[0]);
            for (int k = 0; k < 2; ++k) {
                ModelPlane &m = planes_[k];
                Run &r = runs[k];
                // A zero pixel prints nothing, yet its index has already helped to choose the
                // other plane's code.
                const int32_t code = pixel[k] != 0 ? cells_[cell + k] & ((1 << bits_) - 1) : 0;
                SetDot(dots[k], c, code);
                // Measured from the value before noise and threshold, which therefore sway the
                // choice of dot without being counted as error.
                r.error = value[k] - m.codeValues[2 * code + 1];
                // Finishes the column two behind the current one; column c itself was read from
                // entry c + 2, so no unread entry is lost. For weights 7, 5, 3, 1 and an error of
                // 10, the next pixel gets 70, and the line below gets 50 straight down, 30 one
                // column back and 10 two back.
                m.errorLine[rightward ? c : c + 4] =
                    static_cast<int16_t>(Wrap16(r.w[3] * r.error + r.below));
                // The order matters: `below` needs the old `belowBack`, and the store above needs
                // the old `below`.
                r.below = r.w[2] * r.error + r.belowBack;
                r.belowBack = r.w[1] * r.error;
                r.ahead = r.w[0] * r.error;
            }
        }
        // Three columns are still unwritten after the loop: one behind the last pixel, the last
        // pixel itself and one beyond it. They are stored here, wrapped to 16 bits, so 40000 would
        // become -25536.
        const int32_t last = rightward ? end - 1 : start;
        for (int k = 0; k < 2; ++k) {
            std::vector<int16_t> &line = planes_[k].errorLine;
            const Run &r = runs[k];
            const int32_t near = rightward ? last + 1 : last + 3;
            const int32_t far = rightward ? last + 3 : last + 1;
            line[near] = static_cast<int16_t>(Wrap16(r.w[3] * r.error + r.below));
            line[last + 2] =
                static_cast<int16_t>(Wrap16((r.w[2] + r.w[3]) * r.error + r.belowBack));
            line[far] = static_cast<int16_t>(Wrap16(r.ahead));
        }
    }

    const ModelPlane &Plane(int k) const { return planes_[k]; }

    // The level nearest to v; at an exact half-way point (by the floor of
    // the mean) the higher one.
    static int32_t NearestLevel(const std::vector<int32_t> &levels, int32_t v) {
        // Levels must ascend, as the last midpoint passed wins. For -20, 100, 300 the value 39
        // gives index 0, 40 gives 1 and 200 gives 2.
        const int32_t q = static_cast<int32_t>(levels.size());
        if (v < levels[0]) return 0;
        if (v >= levels[q - 1]) return q - 1;
        int32_t index = 0;
        for (int32_t i = 0; i + 1 < q; ++i) {
            if (v >= FloorDiv(levels[i] + levels[i + 1], 2)) index = i + 1;
        }
        return index;
    }

  private:
    // Replaces one dot and leaves its neighbours in the byte alone. `code` must fit in `bits_`,
    // which the caller's mask ensures. At 2 bits, column 5 is byte 1, shift 4.
    void SetDot(uint8_t *line, int32_t c, int32_t code) const {
        const int32_t bit = c * bits_;
        const int32_t shift = 8 - bits_ - bit % 8;
        uint8_t &byte = line[bit / 8];
        byte = static_cast<uint8_t>((byte & ~(((1 << bits_) - 1) << shift)) | (code << shift));
    }

    static void Expand(const Curve &c, ModelPlane *m) {
        int32_t n = 0;
        while ((255 << n) != c.fullScale) ++n;
        // The tone scale must be fine enough for both the curve and the weights, with at least 2
        // bits.
        m->toneBits = std::max({2, n, m->weightShift});
        const int64_t scale = int64_t{1} << (m->toneBits - n);
        std::vector<int64_t> s;
        for (uint16_t v : c.samples) s.push_back(static_cast<uint16_t>(v * scale));
        const int64_t step = 255 / static_cast<int64_t>(s.size() - 1);
        m->curve.assign(256, 0);
        for (int32_t t = 0; t < 256; ++t) {
            // The cap lets tone 255 use the last segment at its far end. In an 18-sample curve the
            // step is 15, so tone 20 lies 5 steps into segment 1: between 48 and 144 that gives 48
            // + 96 × 5 / 15 = 80.
            const int64_t i = std::min<int64_t>(t / step, static_cast<int64_t>(s.size()) - 2);
            const int64_t j = t - i * step;
            const int64_t rise = s[i + 1] - s[i];
            // Truncation towards zero, as the curve expansion divides.
            const int64_t part = rise * j >= 0 ? rise * j / step : -((-rise * j) / step);
            m->curve[t] = static_cast<uint16_t>(s[i] + part);
        }
    }

    ModelPlane planes_[2];
    std::vector<int32_t> cells_;
    std::vector<int32_t> threshold_;
    int32_t bits_;
    int32_t bandHeight_;
    int32_t lastLine_ = 0;
};

}  // namespace pairtest
