/*
 * Simulates dot gain and ink mixing for one row of dots at a time. MakePlaneSpread reduces a dot's
 * code and neighbour sum to a small state number with one coverage. The DotMixer constructor then
 * splits the planes in two groups: the joint states of the first index a precomputed colour table,
 * while the second is interpolated from table corners. AddRow finds both for each dot and lets the
 * MixRow instance for that number of interpolated planes add the colours to the block sums.
 */
#include "dot_mixer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <stdexcept>

namespace render {
namespace {

// Table entries allowed (floats): about 1 MB stays in the cache.
constexpr size_t kTableBudget = size_t{1} << 18;

// Adds this plane's digit to each dot's table index, so the caller must zero `index` before the
// first plane. The rows are padded by one, so dot x is at x + 1 and its left and right neighbours
// at x and x + 2; the padding lets the edge dots go without a special case.
void AddStates(const PlaneSpread &spread, const uint8_t *up, const uint8_t *cur,
               const uint8_t *down, int width, uint32_t stride, uint32_t *index) {
    const uint16_t *stateOf = spread.stateOf.data();
    const int sumRange = spread.sumRange;
    for (int x = 0; x < width; ++x) {
        const int sum = up[x + 1] + down[x + 1] + cur[x] + cur[x + 2];
        index[x] += stride * stateOf[cur[x + 1] * sumRange + sum];
    }
}

void CoverageRow(const PlaneSpread &spread, const uint8_t *up, const uint8_t *cur,
                 const uint8_t *down, int width, float *coverage) {
    const uint16_t *stateOf = spread.stateOf.data();
    const float *coverageOf = spread.coverageOf.data();
    const int sumRange = spread.sumRange;
    for (int x = 0; x < width; ++x) {
        const int sum = up[x + 1] + down[x + 1] + cur[x] + cur[x + 2];
        coverage[x] = coverageOf[stateOf[cur[x + 1] * sumRange + sum]];
    }
}

// The table row of a dot holds its colour at every 0/1 corner of the lerp
// planes; the mix is multilinear in their coverages.
template <int NB>
void MixRow(const float *table, const uint32_t *index, const float *const *coverage, int width,
            int blockX, double *blockSums) {
    // One bit a lerp plane: corner bit j set means that plane j fully covers the dot.
    constexpr int kCorners = 1 << NB;
    for (int x0 = 0, bx = 0; x0 < width; x0 += blockX, ++bx) {
        const int x1 = std::min(width, x0 + blockX);
        float sum[3] = {0, 0, 0};
        for (int x = x0; x < x1; ++x) {
            const float *q = table + size_t{index[x]} * kCorners * 3;
            if constexpr (NB == 0) {
                sum[0] += q[0], sum[1] += q[1], sum[2] += q[2];
            } else {
                float t[kCorners * 3];
                std::memcpy(t, q, sizeof t);
                // Each pass folds the half of the corners with bit j set onto the half without it,
                // weighted by the plane's coverage. With NB = 2, j = 1 blends corners 2 and 3 into
                // 0 and 1 (half = 6 floats), then j = 0 blends corner 1 into 0, leaving the colour
                // in t[0..2]. The order must run downwards, since each pass leaves only the lower
                // half valid.
                for (int j = NB - 1; j >= 0; --j) {
                    const int half = 3 << j;
                    const float e = coverage[j][x];
                    for (int i = 0; i < half; ++i) t[i] += e * (t[i + half] - t[i]);
                }
                sum[0] += t[0], sum[1] += t[1], sum[2] += t[2];
            }
        }
        // Adds rather than stores, because a block gathers several output rows before it is
        // closed.
        for (int c = 0; c < 3; ++c) blockSums[3 * bx + c] += sum[c];
    }
}

using MixFunction = void (*)(const float *, const uint32_t *, const float *const *, int, int,
                             double *);
// Indexed by the number of lerp planes, 0 to 7, so the entries must stay in this order.
constexpr std::array<MixFunction, pm::kInkChannels + 1> kMixers = {
    MixRow<0>, MixRow<1>, MixRow<2>, MixRow<3>, MixRow<4>, MixRow<5>, MixRow<6>, MixRow<7>};

}  // namespace

double GainShareFor(const pm::PrinterModel &model, int channel) {
    // A random 50 % pattern: half the dots are full, the other half see two
    // covered neighbours on average, so its mean coverage is 0.5 + g/4.
    const double gain = 4.0 * (model.EffectiveCoverage(channel, 0.5) - 0.5);
    // Solving 0.5 + g/4 = E for g gives 4·(E − 0.5): an effective coverage of 0.6 yields 0.4. The
    // clamp keeps coverages within 0..1 when the model gives less than 0.5 or more than 0.75.
    return std::clamp(gain, 0.0, 1.0);
}

// Each code below full gets one state per neighbour sum, and the full code a single shared one: 2
// levels make 1·5 + 1 = 6 states, 4 levels 3·13 + 1 = 40. Needs at least 2 levels, as maxCode is a
// divisor.
PlaneSpread MakePlaneSpread(int levels, double gainShare) {
    PlaneSpread spread;
    const int maxCode = levels - 1;
    spread.maxCode = maxCode;
    spread.sumRange = 4 * maxCode + 1;
    spread.stateOf.resize(size_t(levels) * spread.sumRange);
    for (int code = 0; code < maxCode; ++code) {
        const double own = double(code) / maxCode;
        for (int sum = 0; sum < spread.sumRange; ++sum) {
            const double neighbours = double(sum) / (4.0 * maxCode);
            spread.stateOf[code * spread.sumRange + sum] = uint16_t(spread.coverageOf.size());
            // Code 1 of 4 levels with neighbour sum 6 and gain 0.4 gives 1/3 + 0.4·2/3·0.5, about
            // 0.467.
            spread.coverageOf.push_back(float(own + gainShare * (1.0 - own) * neighbours));
        }
    }
    // A full dot stays full whatever its neighbours print.
    for (int sum = 0; sum < spread.sumRange; ++sum)
        spread.stateOf[maxCode * spread.sumRange + sum] = uint16_t(spread.coverageOf.size());
    // Must follow the loop above, which has already stored this entry's index for every sum of the
    // full code.
    spread.coverageOf.push_back(1.0f);
    return spread;
}

DotMixer::DotMixer(const pm::PrinterModel &model, const std::vector<int> &channels,
                   std::vector<PlaneSpread> spreads, int width)
    : spreads_(std::move(spreads)), width_(width), stateRow_(size_t(width)) {
    if (channels.size() != spreads_.size() || channels.size() > size_t{pm::kInkChannels})
        throw std::invalid_argument("preview: one spread per ink plane, at most 7 planes");
    // The order matters: BuildTable and the coverage rows both depend on the plane groups and
    // strides chosen here.
    ChooseTableGroup();
    BuildTable(model, channels);
    coverageRows_.assign(lerpPlanes_.size(), std::vector<float>(size_t(width)));
}

// Planes with few states go first, as they enlarge the table least. Four planes of 40 states need
// 40·8·3 = 960 floats with one plane taken and 1600·4·3 = 19200 with two, but 64000·2·3 = 384000
// with three. That exceeds the 262144 allowed, so two are tabled and two interpolated.
void DotMixer::ChooseTableGroup() {
    std::vector<int> order(spreads_.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return spreads_[a].coverageOf.size() < spreads_[b].coverageOf.size();
    });
    // Take planes into the table while it fits; the rest are interpolated.
    size_t states = 1;
    size_t taken = 0;
    while (taken < order.size()) {
        const size_t next = states * spreads_[order[taken]].coverageOf.size();
        // Each plane left out of the table doubles the number of corners.
        const size_t corners = size_t{1} << (order.size() - taken - 1);
        if (next * corners * 3 > kTableBudget) break;
        states = next;
        ++taken;
    }
    tablePlanes_.assign(order.begin(), order.begin() + taken);
    lerpPlanes_.assign(order.begin() + taken, order.end());
    // Mixed-radix strides: for two planes of 40 states they are 1 and 40, so the joint index is s0
    // + 40·s1. The budget also keeps the product well within 32 bits.
    uint32_t stride = 1;
    for (int plane : tablePlanes_) {
        strides_.push_back(stride);
        stride *= uint32_t(spreads_[plane].coverageOf.size());
    }
}

void DotMixer::BuildTable(const pm::PrinterModel &model, const std::vector<int> &channels) {
    size_t states = 1;
    for (int plane : tablePlanes_) states *= spreads_[plane].coverageOf.size();
    const size_t corners = size_t{1} << lerpPlanes_.size();
    table_.resize(states * corners * 3);
    // Channels that no plane prints stay at zero coverage throughout.
    std::array<double, pm::kInkChannels> effective{};
    for (size_t joint = 0; joint < states; ++joint) {
        for (size_t i = 0; i < tablePlanes_.size(); ++i) {
            const PlaneSpread &spread = spreads_[tablePlanes_[i]];
            // Undoes the index that AddStates builds, so both must use the same strides.
            const size_t state = joint / strides_[i] % spread.coverageOf.size();
            effective[channels[tablePlanes_[i]]] = spread.coverageOf[state];
        }
        for (size_t corner = 0; corner < corners; ++corner) {
            for (size_t j = 0; j < lerpPlanes_.size(); ++j)
                effective[channels[lerpPlanes_[j]]] = double((corner >> j) & 1);
            const std::array<double, 3> yn = model.YnOf(effective);
            float *entry = &table_[(joint * corners + corner) * 3];
            for (int c = 0; c < 3; ++c) entry[c] = float(yn[c]);
        }
    }
}

void DotMixer::AddRow(const std::vector<const uint8_t *> &up,
                      const std::vector<const uint8_t *> &cur,
                      const std::vector<const uint8_t *> &down, int blockX, double *blockSums) {
    std::fill(stateRow_.begin(), stateRow_.end(), 0u);
    for (size_t i = 0; i < tablePlanes_.size(); ++i) {
        const int p = tablePlanes_[i];
        AddStates(spreads_[p], up[p], cur[p], down[p], width_, strides_[i], stateRow_.data());
    }
    std::array<const float *, pm::kInkChannels> coverage{};
    for (size_t j = 0; j < lerpPlanes_.size(); ++j) {
        const int p = lerpPlanes_[j];
        CoverageRow(spreads_[p], up[p], cur[p], down[p], width_, coverageRows_[j].data());
        coverage[j] = coverageRows_[j].data();
    }
    kMixers[lerpPlanes_.size()](table_.data(), stateRow_.data(), coverage.data(), width_, blockX,
                                blockSums);
}

}  // namespace render
