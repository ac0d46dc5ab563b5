// Set-up, per-line entry and close of the paired-plane method. The plane
// tables of both planes are checked item by item before anything is
// allocated; the state then holds copies of everything the kernels read.
#include <algorithm>
#include <cstring>

#include "diffusion_common.h"
#include "node.h"
#include "paired_plane.h"
#include "table_store.h"

namespace {

enum class PlaneForm { kSeparate0, kSeparate1 };

constexpr uint32_t kPairTag = ArrayTag(1, false, 2);
constexpr uint32_t kOffsetsTag = ArrayTag(1, true, 8);
constexpr uint32_t kSetNumbersTag = ArrayTag(1, false, 256);
constexpr uint32_t kThreshold001Tag = ArrayTag(1, true, 256);
constexpr uint32_t kMaxArrayCount = 0x03FFFFFFu;
constexpr int8_t kNeighbourOffsets[8] = {1, 0, 0, 1, -1, 1, -2, 1};
constexpr int32_t kMaxCurveFractionBits = 5;  // full scale 255 × 2^0 .. 255 × 2^5
constexpr int32_t kMaxWeightShift = 6;
constexpr int32_t kMaxCurves = 8;
constexpr int32_t kPairGridDimensions = 2;

// What one plane node provides, as views into the node.
struct GridTables {
    bool present = false;  // false for the dummy grid
    uint32_t levelCounts[2] = {0, 0};
    NodeArrayView levelLists;
    NodeArrayView cells;
};

struct PlaneTables {
    int32_t noiseWidth = 0;
    int32_t noiseHeight = 0;
    NodeArrayView noise;
    int32_t weightShift = 0;
    NodeArrayView weightSets;
    NodeArrayView setNumbers;
    int32_t codeCount = 0;
    NodeArrayView codeValues;
    bool hasPairThreshold = false;  // form 1, variant 0
    NodeArrayView pairThreshold;
    GridTables grid;
};

bool IntegerIs(const NodeView &node, uint32_t index, int32_t expected) {
    int32_t value;
    return NodeInteger(node, index, &value) && value == expected;
}

bool NamedWithItems(const NodeView &node, const char *name, uint32_t items) {
    return NodeNameIs(node, name) && NodeItemCount(node) == items;
}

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

// One signed byte per noise value; 16-bit noise is refused because the
// kernels read bytes.
bool ReadNoise(const NodeView &node, PlaneTables *out) {
    int32_t width, height;
    if (!NamedWithItems(node, "HTNOISE000", 5) || !NodeInteger(node, 1, &width) ||
        !NodeInteger(node, 2, &height) || !IntegerIs(node, 3, 0) || width <= 0 || height <= 0) {
        return false;
    }
    const uint64_t count = uint64_t(width) * uint64_t(height);
    if (count > kMaxArrayCount) return false;
    if (!NodeArrayTagged(node, 4, ArrayTag(1, true, static_cast<uint32_t>(count)), &out->noise)) {
        return false;
    }
    out->noiseWidth = width;
    out->noiseHeight = height;
    return true;
}

// Every set sums to the same 2^s with 1 <= s <= 6.
bool WeightShiftOf(const NodeArrayView &sets, int32_t *shift) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < 4; ++i) sum += sets.data[i];
    for (uint32_t r = 1; r < sets.count / 4; ++r) {
        uint32_t other = 0;
        for (uint32_t i = 0; i < 4; ++i) other += sets.data[4 * r + i];
        if (other != sum) return false;
    }
    for (int32_t s = 1; s <= kMaxWeightShift; ++s) {
        if (sum == (1u << s)) {
            *shift = s;
            return true;
        }
    }
    return false;
}

bool ReadCoefficients(const NodeView &node, PlaneTables *out) {
    NodeArrayView offsets;
    if (!NamedWithItems(node, "HTEDCOF000", 6) || !IntegerIs(node, 1, 4) ||
        !IntegerIs(node, 2, 0) || !NodeArrayTagged(node, 3, kOffsetsTag, &offsets) ||
        std::memcmp(offsets.data, kNeighbourOffsets, sizeof kNeighbourOffsets) != 0) {
        return false;
    }
    NodeArrayView &sets = out->weightSets;
    if (!NodeArray(node, 4, &sets) || sets.elementSize != 1 || sets.isSigned || sets.count < 4 ||
        sets.count % 4 != 0 || !NodeArrayTagged(node, 5, kSetNumbersTag, &out->setNumbers)) {
        return false;
    }
    const uint32_t setCount = sets.count / 4;
    for (uint32_t t = 0; t < 256; ++t) {
        if (out->setNumbers.data[t] >= setCount) return false;
    }
    return WeightShiftOf(sets, &out->weightShift);
}

bool ReadThreshold001(const NodeView &node) {
    NodeArrayView unused;
    return NamedWithItems(node, "HTTHRESHOLD001", 3) && IntegerIs(node, 1, 0) &&
           NodeArrayTagged(node, 2, kThreshold001Tag, &unused);
}

// The method indexes one table of 2 × 256 entries, so every plane node must
// hold exactly that, not only the one whose table is used.
bool ReadThreshold002(const NodeView &node, PlaneTables *out) {
    if (!NamedWithItems(node, "HTTHRESHOLD002", 4) || !IntegerIs(node, 1, kPairThresholdCount) ||
        !IntegerIs(node, 2, 0) ||
        !NodeArrayTagged(node, 3, ArrayTag(1, true, kPairThresholdEntries), &out->pairThreshold)) {
        return false;
    }
    out->hasPairThreshold = true;
    return true;
}

// Strictly increasing code values within the targets -128..383.
bool ReadCodeValues(const NodeView &node, PlaneTables *out) {
    int32_t count;
    if (!NamedWithItems(node, "HTTHANDE0000", 4) || !NodeInteger(node, 1, &count) || count < 2 ||
        count > kPairMaxCodes || !IntegerIs(node, 2, 0)) {
        return false;
    }
    const uint32_t entries = 2 * static_cast<uint32_t>(count) + 1;
    NodeArrayView &values = out->codeValues;
    if (!NodeArrayTagged(node, 3, ArrayTag(2, true, entries), &values)) return false;
    for (uint32_t i = 1; i < entries; ++i) {
        if (ArrayElement(values, i) <= ArrayElement(values, i - 1)) return false;
    }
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
    if (NamedWithItems(node, "HTBINGRIDDUM000", 1)) {
        out->present = false;
        return true;
    }
    // The method's grids are joint tables of two planes: 2 dimensions in
    // every plane node, not only in the one whose grid is used.
    int32_t dimensions;
    if (!NamedWithItems(node, "HTBINGRID000", 6) || !NodeInteger(node, 1, &dimensions) ||
        dimensions != kPairGridDimensions || !IntegerIs(node, 2, 0)) {
        return false;
    }
    NodeArrayView counts;
    if (!NodeArrayTagged(node, 3, ArrayTag(1, false, static_cast<uint32_t>(dimensions)), &counts)) {
        return false;
    }
    uint32_t levelTotal = 0;
    uint64_t cellCount = static_cast<uint64_t>(dimensions);
    for (uint32_t d = 0; d < counts.count; ++d) {
        levelTotal += counts.data[d];
        cellCount = std::min<uint64_t>(cellCount * counts.data[d], uint64_t{kMaxArrayCount} + 1);
    }
    if (cellCount > kMaxArrayCount ||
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

bool ReadPlaneTables(const NodeView &node, PlaneForm form, PlaneTables *out) {
    return form == PlaneForm::kSeparate0
               ? NodeNameIs(node, "HTEDSEPTBL000") && ReadForm0(node, out)
               : NodeNameIs(node, "HTEDSEPTBL001") && ReadForm1(node, out);
}

// The dot width and levels a plane may run with.
bool PlaneCheckPasses(const HalftoneCommon &common, const PlaneSetup &setup, int32_t plane) {
    if (common.activePlanes < 1 || common.activePlanes > kHalftonePlanes) return false;
    if (common.activePlanes == 1 ? plane != 3 : plane >= common.activePlanes) return false;
    if (common.sampleBits != 8) return false;
    if ((setup.planeFlags & kPlaneFlagExportMask) == kPlaneFlagExportHs) return false;
    if (common.inputResolutionY != common.outputResolutionY) return false;
    const bool singleSubDot = (setup.planeFlags & kPlaneFlagSingleSubDot) != 0;
    const int32_t bits = setup.bitsPerDot;
    const int32_t levels = setup.levels;
    // Doubled width has no code of its own: the tables hold 2-bit sub-dot codes.
    if (common.outputResolutionX == 2 * common.inputResolutionX) {
        return bits == 2 && (singleSubDot ? levels == 2 : levels == 3);
    }
    if (common.outputResolutionX != common.inputResolutionX || singleSubDot) return false;
    return (bits == 1 || bits == 2 || bits == 4 || bits == 8) && levels >= 2 &&
           levels <= (1 << bits);
}

// The full scale F = 255 × 2^n of a curve; false for any other value.
bool FractionBitsOf(int32_t fullScale, int32_t *bits) {
    for (int32_t n = 0; n <= kMaxCurveFractionBits; ++n) {
        if (fullScale == (255 << n)) {
            *bits = n;
            return true;
        }
    }
    return false;
}

struct CurveTables {
    int32_t planeId = 0;
    int32_t fractionBits = 0;
    NodeArrayView samples;
};

bool ReadCurve(const NodeView &node, CurveTables *out) {
    int32_t fullScale;
    if (!NamedWithItems(node, "HTTRC000", 6) || !NodeInteger(node, 1, &out->planeId) ||
        out->planeId > kHalftonePlanes || !IntegerIs(node, 2, 0) || !IntegerIs(node, 3, 0) ||
        !NodeInteger(node, 4, &fullScale) || !FractionBitsOf(fullScale, &out->fractionBits)) {
        return false;
    }
    NodeArrayView &samples = out->samples;
    if (!NodeArray(node, 5, &samples) || samples.tag != ArrayTag(2, true, samples.count)) {
        return false;
    }
    for (uint32_t i = 1; i < samples.count; ++i) {
        if (uint16_t(ArrayElement(samples, i)) < uint16_t(ArrayElement(samples, i - 1))) {
            return false;
        }
    }
    return true;
}

// The whole "HTTCS000" node in its general form: N curves, 1 <= N <= 8.
bool CurveSetValid(const NodeView &set) {
    const uint32_t items = NodeItemCount(set);
    if (!NodeNameIs(set, "HTTCS000") || items < 3 || items - 2 > kMaxCurves ||
        !IntegerIs(set, 1, static_cast<int32_t>(items - 2))) {
        return false;
    }
    for (uint32_t j = 2; j < items; ++j) {
        NodeView child;
        CurveTables curve;
        if (!NodeChild(set, j, &child) || !ReadCurve(child, &curve)) return false;
    }
    return true;
}

bool FindCurve(const NodeView &set, int32_t plane, CurveTables *out) {
    for (uint32_t j = 2; j < NodeItemCount(set); ++j) {
        NodeView child;
        if (NodeChild(set, j, &child) && ReadCurve(child, out) && out->planeId == plane)
            return true;
    }
    return false;
}

// Scales the samples to toneBits fractional bits and interpolates them to
// 256 entries; S - 1 must divide 255 so that every entry is filled.
bool ExpandToneCurve(const CurveTables &curve, PairPlaneRecord *plane) {
    const uint32_t count = curve.samples.count;
    if (count < 2 || 255 % (count - 1) != 0) return false;
    const int32_t toneBits = std::max({2, curve.fractionBits, plane->weightShift});
    plane->toneBits = toneBits;
    plane->toneMask = (1 << toneBits) - 1;
    plane->errorShift = toneBits - plane->weightShift;
    const int32_t scale = toneBits - curve.fractionBits;
    auto sample = [&](uint32_t i) -> int32_t {
        return static_cast<uint16_t>(static_cast<uint16_t>(ArrayElement(curve.samples, i))
                                     << scale);
    };
    const int32_t step = 255 / static_cast<int32_t>(count - 1);
    plane->toneCurve[0] = static_cast<uint16_t>(sample(0));
    for (uint32_t i = 0; i + 1 < count; ++i) {
        const int32_t from = sample(i);
        const int32_t rise = sample(i + 1) - from;
        for (int32_t j = 1; j <= step; ++j) {
            plane->toneCurve[static_cast<int32_t>(i) * step + j] =
                static_cast<uint16_t>(from + rise * j / step);
        }
    }
    return true;
}

int32_t FloorHalf(int32_t sum) { return sum >= 0 ? sum / 2 : -((1 - sum) / 2); }

// For every target -128..383 the nearest level; a target exactly half-way
// goes to the higher one.
void BuildLevelIndex(const NodeArrayView &lists, uint32_t first, uint32_t count,
                     uint8_t index[kPairLevelIndexEntries]) {
    auto level = [&](uint32_t i) { return ArrayElement(lists, first + i); };
    uint32_t i = 0;
    for (int32_t v = kPairLowestTarget; v <= kPairHighestTarget; ++v) {
        uint32_t entry;
        if (v < level(0)) {
            entry = 0;
        } else if (v >= level(count - 1)) {
            entry = count - 1;
        } else {
            if (i < count - 1 && v >= FloorHalf(level(i) + level(i + 1))) ++i;
            entry = i;
        }
        index[v - kPairLowestTarget] = static_cast<uint8_t>(entry);
    }
}

int32_t CopyPlaneTables(const PlaneTables &tables, int32_t planeIndex, PairPlaneRecord *plane) {
    plane->planeIndex = planeIndex;
    plane->noiseWidth = tables.noiseWidth;
    plane->noiseHeight = tables.noiseHeight;
    const int32_t noiseBytes = static_cast<int32_t>(tables.noise.count);
    if (MemBlockAlloc(noiseBytes, &plane->noise) != 0) return ERR_NOMEM;
    std::memcpy(MemBlockLock(&plane->noise), tables.noise.data, tables.noise.count);
    plane->weightShift = tables.weightShift;
    for (int32_t t = 0; t < kPairToneLevels; ++t) {
        std::memcpy(plane->weightSets[t], tables.weightSets.data + 4 * tables.setNumbers.data[t],
                    4);
    }
    plane->codeCount = tables.codeCount;
    for (uint32_t i = 0; i < tables.codeValues.count; ++i) {
        plane->codeValues[i] = static_cast<int16_t>(ArrayElement(tables.codeValues, i));
    }
    return 0;
}

// Every cell code becomes its low b bits in every b-bit field, beside the
// nominal value of that field. A code without a nominal value in its
// plane's code values is refused.
int32_t BuildCells(const GridTables &grid, int32_t bitsPerDot, PairDiffusionState *state) {
    const uint32_t count = grid.cells.count / 2;
    if (MemBlockAlloc(static_cast<int32_t>(count * sizeof(PairCell)), &state->cells) != 0) {
        return ERR_NOMEM;
    }
    auto *cells = static_cast<PairCell *>(MemBlockLock(&state->cells));
    const uint32_t field = (1u << bitsPerDot) - 1u;
    for (uint32_t i = 0; i < count; ++i) {
        for (int k = 0; k < 2; ++k) {
            const PairPlaneRecord &plane = state->planes[k];
            const uint32_t code = grid.cells.data[2 * i + k] & field;
            if (code >= static_cast<uint32_t>(plane.codeCount)) return ERR_PARAM;
            cells[i].codes[k] = ReplicateCode(code, bitsPerDot);
            cells[i].nominals[k] = plane.codeValues[2 * code + 1];
        }
    }
    return 0;
}

struct PairNodes {
    NodeView nodes[2];
    PlaneTables tables[2];
    uint8_t pair[2];
};

int32_t BuildPairState(const HalftoneCommon &common, const PlaneSetup *setups[2],
                       const PairNodes &pair, const NodeView &curves, PairDiffusionState *state) {
    state->role = kPairRoleOwner;
    state->maxWidth = common.maxWidth;
    state->bandHeight = (setups[0]->planeFlags & kPlaneFlagExportMask) == kPlaneFlagExportPlain
                            ? -1
                            : common.bandHeight;
    state->lastLine = 0;
    for (int k = 0; k < 2; ++k) {
        PairPlaneRecord &plane = state->planes[k];
        const int32_t status = CopyPlaneTables(pair.tables[k], pair.pair[k], &plane);
        if (status != 0) return status;
        CurveTables curve;
        if (!FindCurve(curves, pair.pair[k], &curve) || !ExpandToneCurve(curve, &plane)) {
            return ERR_PARAM;
        }
    }
    // The shared tables in use are those of the second plane's node; form 0
    // has none of its own and runs with a threshold table of zeros. The node
    // check has fixed their sizes, so only a missing grid is left to refuse.
    const PlaneTables &shared = pair.tables[1];
    if (shared.hasPairThreshold) {
        std::memcpy(state->pairThreshold, shared.pairThreshold.data, kPairThresholdEntries);
    }
    const GridTables &grid = shared.grid;
    if (!grid.present) return ERR_PARAM;
    state->levelCounts[0] = static_cast<uint8_t>(grid.levelCounts[0]);
    state->levelCounts[1] = static_cast<uint8_t>(grid.levelCounts[1]);
    BuildLevelIndex(grid.levelLists, 0, grid.levelCounts[0], state->planes[0].levelIndex);
    BuildLevelIndex(grid.levelLists, grid.levelCounts[0], grid.levelCounts[1],
                    state->planes[1].levelIndex);
    for (int i = 0; i < kDirectionPeriod; ++i) {
        state->directionPattern[i] = kDirectionTable[pair.pair[0] % 4][i];
    }
    const int32_t bits = setups[0]->bitsPerDot;
    if (bits != 1 && bits != 2 && bits != 4) return ERR_PARAM;
    const int32_t status = BuildCells(grid, bits, state);
    if (status != 0) return status;
    return PairKernelsFor(bits, state->kernels) ? 0 : ERR_PARAM;
}

bool OpenPlaneNode(PlaneSetup *setup, NodeView *node, int32_t *status) {
    const auto *data = static_cast<const uint8_t *>(MemBlockLock(&setup->planeTable));
    if (!data) {
        *status = ERR_NOMEM;
        return false;
    }
    if (!NodeOpenLoaded(data, node)) {
        *status = ERR_PARAM;
        return false;
    }
    return true;
}

int32_t PairSetUp(const HalftoneCommon &common, PlaneSetup *setups, PairNodes *pair, PlaneForm form,
                  MemBlock *state) {
    const PlaneSetup *pairSetups[2] = {&setups[pair->pair[0]], &setups[pair->pair[1]]};
    for (int k = 0; k < 2; ++k) {
        if (!ReadPlaneTables(pair->nodes[k], form, &pair->tables[k]) ||
            !PlaneCheckPasses(common, *pairSetups[k], pair->pair[k])) {
            return ERR_PARAM;
        }
    }
    if (pairSetups[0]->bitsPerDot != pairSetups[1]->bitsPerDot ||
        pairSetups[0]->levels != pairSetups[1]->levels) {
        return ERR_PARAM;
    }
    MemBlock commonTable = common.commonTable;
    const auto *curveData = static_cast<const uint8_t *>(MemBlockLock(&commonTable));
    if (!curveData) return ERR_NOMEM;
    NodeView curves;
    if (!NodeOpenLoaded(curveData, &curves) || !CurveSetValid(curves)) return ERR_PARAM;

    const int32_t errorLineLength = std::max(common.maxWidth, 0) + 4;
    const int32_t size = static_cast<int32_t>(sizeof(PairDiffusionState)) + 2 * errorLineLength * 2;
    if (MemBlockAlloc(size, state) != 0) return ERR_NOMEM;
    auto *record = static_cast<PairDiffusionState *>(MemBlockLock(state));
    record->errorLineLength = errorLineLength;
    return BuildPairState(common, pairSetups, *pair, curves, record);
}

int32_t MarkSecondPlane(MemBlock *state) {
    if (MemBlockAlloc(sizeof(int32_t), state) != 0) return ERR_NOMEM;
    const int32_t role = kPairRoleSecond;
    std::memcpy(MemBlockLock(state), &role, sizeof role);
    return 0;
}

int32_t InitComponent(int32_t plane, const HalftoneCommon &common, PlaneSetup *setups,
                      MemBlock *state) {
    PairNodes pair;
    int32_t status = 0;
    if (!OpenPlaneNode(&setups[plane], &pair.nodes[0], &status)) return status;
    PlaneForm form;
    if (!ReadPair(pair.nodes[0], pair.pair) || !ReadForm(pair.nodes[0], &form)) return ERR_PARAM;
    if (plane == pair.pair[0]) {
        if (!OpenPlaneNode(&setups[pair.pair[1]], &pair.nodes[1], &status)) return status;
        return PairSetUp(common, setups, &pair, form, state);
    }
    if (plane == pair.pair[1]) return MarkSecondPlane(state);
    return ERR_PARAM;
}

// Checks one plane's span: a plane without a source takes no part.
bool SpanValid(const uint8_t *source, const uint8_t *destination, int32_t start, int32_t end,
               int32_t maxWidth) {
    if (!source) return !destination && start == end;
    return destination && 0 <= start && start <= end && end <= maxWidth;
}

}  // namespace

int32_t PairedPlaneInitComponent(int32_t plane, const HalftoneCommon *common, PlaneSetup *setups,
                                 MemBlock *state) {
    if (!state) return ERR_PARAM;
    MemBlockClear(state);
    if (!common || !setups || plane < 0 || plane >= kHalftonePlanes) return ERR_PARAM;
    const int32_t status = InitComponent(plane, *common, setups, state);
    if (status != 0) PairedPlaneClose(state);
    return status;
}

int32_t PairedPlaneBinarizeComponent(const uint8_t *const sources[8],
                                     uint8_t *const destinations[8], int32_t ends[8],
                                     int32_t starts[8], int32_t y, int32_t stride,
                                     MemBlock *state) {
    void *data = state ? MemBlockLock(state) : nullptr;
    if (!data) return ERR_NOMEM;
    int32_t role;
    std::memcpy(&role, data, sizeof role);
    if (role == kPairRoleSecond) return 0;
    auto *pair = static_cast<PairDiffusionState *>(data);
    if (!sources || !destinations || !ends || !starts || y < 0) return ERR_PARAM;

    int32_t spanStart = 0, spanEnd = 0;
    bool spanEmpty = true;
    for (const PairPlaneRecord &plane : pair->planes) {
        const int32_t p = plane.planeIndex;
        if (!SpanValid(sources[p], destinations[p], starts[p], ends[p], pair->maxWidth)) {
            return ERR_PARAM;
        }
        if (starts[p] == ends[p]) continue;
        spanStart = spanEmpty ? starts[p] : std::min(spanStart, starts[p]);
        spanEnd = spanEmpty ? ends[p] : std::max(spanEnd, ends[p]);
        spanEmpty = false;
    }
    // The kernels run both planes over the joint span, so neither may lack
    // its lines while the other has work.
    if (!spanEmpty) {
        for (const PairPlaneRecord &plane : pair->planes) {
            if (!sources[plane.planeIndex]) return ERR_PARAM;
        }
    }
    const PairKernel kernel = pair->kernels[pair->directionPattern[y % kDirectionPeriod]];
    if (!kernel) return ERR_PARAM;

    if (!ErrorLineContinues(y, pair->lastLine, pair->bandHeight)) {
        std::memset(PairErrorLine(pair, 0), 0, 2 * sizeof(int16_t) * pair->errorLineLength);
    }
    pair->lastLine = y;
    pair->stride = stride;
    if (spanEmpty) return 0;

    const int32_t status = kernel(sources, destinations, spanEnd, spanStart, y, pair);
    if (status != 0) return status;
    for (const PairPlaneRecord &plane : pair->planes) {
        starts[plane.planeIndex] = spanStart;
        ends[plane.planeIndex] = spanEnd;
    }
    return 0;
}

void PairedPlaneClose(MemBlock *state) {
    if (!state || MemBlockIsEmpty(state)) return;
    void *data = MemBlockLock(state);
    if (data) {
        int32_t role;
        std::memcpy(&role, data, sizeof role);
        if (role == kPairRoleOwner) {
            auto *pair = static_cast<PairDiffusionState *>(data);
            MemBlockFree(&pair->cells);
            for (PairPlaneRecord &plane : pair->planes) MemBlockFree(&plane.noise);
        }
    }
    MemBlockFree(state);
}
