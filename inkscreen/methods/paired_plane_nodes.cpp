/*
 * Checks the node trees that configure paired-plane diffusion and copies their contents into
 * PlaneTables and CurveTables. ReadForm picks the form from a node's name, and ReadPlaneTables
 * then hands the node to the reader of that form, which takes the children at fixed positions,
 * item 0 being the name. Curves come from a separate set: CurveSetValid vets the whole set, then
 * FindCurve picks the curve of one plane. A reader stops at the first mismatch and returns false,
 * and by then the output may be partly filled, so it counts only after true.
 */
#include "paired_plane_nodes.h"

#include <algorithm>
#include <cstring>

#include "paired_plane.h"

namespace pairplane {
namespace {

constexpr uint32_t kPairTag = ArrayTag(1, false, 2);
constexpr uint32_t kThreshold001Tag = ArrayTag(1, true, 256);
constexpr int32_t kMaxCurveFractionBits = 5;  // full scale 255 × 2^0 .. 255 × 2^5
constexpr int32_t kMaxWeightShift = 6;
constexpr int32_t kMaxCurves = 8;
constexpr int32_t kPairGridDimensions = 2;

// One signed byte per noise value; 16-bit noise is refused because the
// kernels read bytes.
bool ReadNoise(const NodeView &node, PlaneTables *out) {
    return ReadNoiseNode(node, 1, &out->noise);
}

bool ReadCoefficients(const NodeView &node, PlaneTables *out) {
    return ReadWeightNode(node, kMaxWeightShift, &out->weights);
}

// Form 0 must carry this table, but its values go nowhere: the view is dropped and
// hasPairThreshold stays as it was.
bool ReadThreshold001(const NodeView &node) {
    NodeArrayView unused;
    return NodeNamedWithItems(node, "HTTHRESHOLD001", 3) && NodeIntegerIs(node, 1, 0) &&
           NodeArrayTagged(node, 2, kThreshold001Tag, &unused);
}

// The method indexes one table of 2 × 256 entries, so every plane node must
// hold exactly that, not only the one whose table is used.
bool ReadThreshold002(const NodeView &node, PlaneTables *out) {
    if (!NodeNamedWithItems(node, "HTTHRESHOLD002", 4) ||
        !NodeIntegerIs(node, 1, kPairThresholdCount) || !NodeIntegerIs(node, 2, 0) ||
        !NodeArrayTagged(node, 3, ArrayTag(1, true, kPairThresholdEntries), &out->pairThreshold)) {
        return false;
    }
    // Set only after the name, both integers and the 512-entry array have matched.
    out->hasPairThreshold = true;
    return true;
}

// Strictly increasing code values within the targets -128..383.
bool ReadCodeValues(const NodeView &node, PlaneTables *out) {
    int32_t count;
    if (!NodeNamedWithItems(node, "HTTHANDE0000", 4) || !NodeInteger(node, 1, &count) ||
        count < 2 || count > kPairMaxCodes || !NodeIntegerIs(node, 2, 0)) {
        return false;
    }
    // Each code has its nominal value at an odd index with a bound on either side. Four codes give
    // 9 entries: nominals at 1, 3, 5 and 7, lowest and highest target at 0 and 8. The limit on
    // count above keeps this at 513 or less.
    const uint32_t entries = 2 * static_cast<uint32_t>(count) + 1;
    NodeArrayView &values = out->codeValues;
    if (!NodeArrayTagged(node, 3, ArrayTag(2, true, entries), &values)) return false;
    // The strict rise also puts the first entry below the last, which the kernel needs when it
    // clamps a target between the two.
    for (uint32_t i = 1; i < entries; ++i) {
        if (ArrayElement(values, i) <= ArrayElement(values, i - 1)) return false;
    }
    // With the order proven, the two ends bound every entry. A clamped target plus 128 then stays
    // within 0..511, the index range of levelIndex.
    if (ArrayElement(values, 0) < kPairLowestTarget ||
        ArrayElement(values, entries - 1) > kPairHighestTarget) {
        return false;
    }
    out->codeCount = count;
    return true;
}

// Each dimension's level list: at least one level, strictly increasing,
// from -128 up to 384.
bool LevelListsValid(const NodeArrayView &counts, const NodeArrayView &lists) {
    // Start of the current dimension's list, as the lists lie end to end. Counts 3 and 2 put the
    // first at entries 0..2 and the second at 3..4.
    uint32_t at = 0;
    for (uint32_t d = 0; d < counts.count; ++d) {
        const uint32_t q = counts.data[d];
        if (q == 0) return false;
        if (ArrayElement(lists, at) < -128 || ArrayElement(lists, at + q - 1) > 384) return false;
        for (uint32_t i = at + 1; i < at + q; ++i) {
            if (ArrayElement(lists, i) <= ArrayElement(lists, i - 1)) return false;
        }
        at += q;
    }
    return true;
}

bool ReadGrid(const NodeView &node, GridTables *out) {
    // A placeholder node is a success without a grid; levelCounts and the views keep their old
    // contents.
    if (NodeNamedWithItems(node, "HTBINGRIDDUM000", 1)) {
        out->present = false;
        return true;
    }
    // The method's grids are joint tables of two planes: 2 dimensions in
    // every plane node, not only in the one whose grid is used.
    int32_t dimensions;
    if (!NodeNamedWithItems(node, "HTBINGRID000", 6) || !NodeInteger(node, 1, &dimensions) ||
        dimensions != kPairGridDimensions || !NodeIntegerIs(node, 2, 0)) {
        return false;
    }
    NodeArrayView counts;
    if (!NodeArrayTagged(node, 3, ArrayTag(1, false, static_cast<uint32_t>(dimensions)), &counts)) {
        return false;
    }
    uint32_t levelTotal = 0;
    // Starts at the number of dimensions because a cell holds one byte for each plane: 3 by 2
    // levels need 2 × 3 × 2 = 12 bytes. Capping just above the limit keeps the product small while
    // still failing the test below.
    uint64_t cellCount = static_cast<uint64_t>(dimensions);
    for (uint32_t d = 0; d < counts.count; ++d) {
        levelTotal += counts.data[d];
        cellCount = std::min<uint64_t>(cellCount * counts.data[d], uint64_t{kArrayMaxCount} + 1);
    }
    // The order matters: the size limit comes before cellCount is narrowed to 32 bits, and the tag
    // check proves that the lists hold levelTotal entries before LevelListsValid indexes them.
    if (cellCount > kArrayMaxCount ||
        !NodeArrayTagged(node, 4, ArrayTag(2, true, levelTotal), &out->levelLists) ||
        !NodeArrayTagged(node, 5, ArrayTag(1, false, static_cast<uint32_t>(cellCount)),
                         &out->cells) ||
        !LevelListsValid(counts, out->levelLists)) {
        return false;
    }
    out->present = true;
    out->levelCounts[0] = counts.data[0];
    out->levelCounts[1] = counts.data[1];
    return true;
}

// Form 0: pair, noise, coefficients, unused threshold, code values, grid.
bool ReadForm0(const NodeView &node, PlaneTables *out) {
    uint8_t pair[2];
    NodeView noise, coefficients, threshold, codes, grid;
    // Seven items include the name. Requiring an ascending pair also refuses a plane paired with
    // itself.
    return NodeItemCount(node) == 7 && ReadPair(node, pair) && pair[0] < pair[1] &&
           NodeChild(node, 2, &noise) && ReadNoise(noise, out) &&
           NodeChild(node, 3, &coefficients) && ReadCoefficients(coefficients, out) &&
           NodeChild(node, 4, &threshold) && ReadThreshold001(threshold) &&
           NodeChild(node, 5, &codes) && ReadCodeValues(codes, out) && NodeChild(node, 6, &grid) &&
           ReadGrid(grid, &out->grid);
}

// Form 1: pair, variant, noise, coefficients, code values, and with variant
// 0 the pair threshold table and the grid.
bool ReadForm1(const NodeView &node, PlaneTables *out) {
    uint8_t pair[2];
    int32_t variant;
    NodeView noise, coefficients, codes;
    if (!ReadPair(node, pair) || !NodeInteger(node, 2, &variant)) return false;
    const uint32_t items = NodeItemCount(node);
    // Variant 1 lacks the last two children, so it leaves the grid and the threshold fields of the
    // output untouched.
    if (!((variant == 0 && items == 8) || (variant == 1 && items == 6))) return false;
    if (!NodeChild(node, 3, &noise) || !ReadNoise(noise, out) ||
        !NodeChild(node, 4, &coefficients) || !ReadCoefficients(coefficients, out) ||
        !NodeChild(node, 5, &codes) || !ReadCodeValues(codes, out)) {
        return false;
    }
    if (variant == 1) return true;  // no grid: refused once the shared tables are chosen
    NodeView threshold, grid;
    return NodeChild(node, 6, &threshold) && ReadThreshold002(threshold, out) &&
           NodeChild(node, 7, &grid) && ReadGrid(grid, &out->grid);
}

// The fraction bits n of a curve whose full scale is 255 × 2^n; false for any other full scale.
bool FractionBitsOf(int32_t fullScale, int32_t *bits) {
    for (int32_t n = 0; n <= kMaxCurveFractionBits; ++n) {
        // A full scale of 4080 is 255 × 16 and gives 4 bits; 4000 matches no step and is refused.
        if (fullScale == (255 << n)) {
            *bits = n;
            return true;
        }
    }
    return false;
}

bool ReadCurve(const NodeView &node, CurveTables *out) {
    int32_t fullScale;
    if (!NodeNamedWithItems(node, "HTTRC000", 6) || !NodeInteger(node, 1, &out->planeId) ||
        out->planeId > kHalftonePlanes || !NodeIntegerIs(node, 2, 0) ||
        !NodeIntegerIs(node, 3, 0) || !NodeInteger(node, 4, &fullScale) ||
        !FractionBitsOf(fullScale, &out->fractionBits)) {
        return false;
    }
    NodeArrayView &samples = out->samples;
    // The length is free: the expected tag is built from the array's own count, so only the
    // element type is tested.
    if (!NodeArray(node, 5, &samples) || samples.tag != ArrayTag(2, true, samples.count)) {
        return false;
    }
    for (uint32_t i = 1; i < samples.count; ++i) {
        // Samples are compared as unsigned, so a step from 32767 to 32768 counts as a rise
        // although the stored value turns negative. Equal neighbours are allowed.
        if (uint16_t(ArrayElement(samples, i)) < uint16_t(ArrayElement(samples, i - 1))) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Both numbers must be below kHalftonePlanes.
bool ReadPair(const NodeView &node, uint8_t pair[2]) {
    NodeArrayView array;
    if (!NodeArrayTagged(node, 1, kPairTag, &array)) return false;
    pair[0] = array.data[0];
    pair[1] = array.data[1];
    return pair[0] < kHalftonePlanes && pair[1] < kHalftonePlanes;
}

bool ReadForm(const NodeView &node, PlaneForm *form) {
    if (NodeNameIs(node, "HTEDSEPTBL000")) {
        *form = PlaneForm::kSeparate0;
    } else if (NodeNameIs(node, "HTEDSEPTBL001")) {
        *form = PlaneForm::kSeparate1;
    } else {
        return false;
    }
    return true;
}

// The name is tested again, so a node of the other form is refused even if it is well formed.
bool ReadPlaneTables(const NodeView &node, PlaneForm form, PlaneTables *out) {
    return form == PlaneForm::kSeparate0
               ? NodeNameIs(node, "HTEDSEPTBL000") && ReadForm0(node, out)
               : NodeNameIs(node, "HTEDSEPTBL001") && ReadForm1(node, out);
}

// Items are the name, the curve count and the curves: a set of 6 items must state 4. Testing for
// fewer than 3 items first keeps the unsigned items - 2 from wrapping.
bool CurveSetValid(const NodeView &set) {
    const uint32_t items = NodeItemCount(set);
    if (!NodeNameIs(set, "HTTCS000") || items < 3 || items - 2 > kMaxCurves ||
        !NodeIntegerIs(set, 1, static_cast<int32_t>(items - 2))) {
        return false;
    }
    for (uint32_t j = 2; j < items; ++j) {
        NodeView child;
        CurveTables curve;
        if (!NodeChild(set, j, &child) || !ReadCurve(child, &curve)) return false;
    }
    return true;
}

// The first curve with the plane's id wins. Unreadable curves are skipped here, not reported, and
// out is overwritten by each curve tried, so after false it may hold another plane's data.
bool FindCurve(const NodeView &set, int32_t plane, CurveTables *out) {
    for (uint32_t j = 2; j < NodeItemCount(set); ++j) {
        NodeView child;
        if (NodeChild(set, j, &child) && ReadCurve(child, out) && out->planeId == plane)
            return true;
    }
    return false;
}

}  // namespace pairplane
