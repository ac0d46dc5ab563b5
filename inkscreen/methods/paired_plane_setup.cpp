// Set-up and close of the paired-plane method. The plane tables of both
// planes are checked item by item (paired_plane_nodes.h) before anything is
// allocated; the state then holds copies of everything the kernels read.
#include <algorithm>
#include <cstring>

#include "diffusion_common.h"
#include "paired_plane.h"
#include "paired_plane_nodes.h"
#include "table_store.h"

namespace {

using pairplane::CurveTables;
using pairplane::GridTables;
using pairplane::PlaneForm;
using pairplane::PlaneTables;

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
    return DotDepthIsValid(bits, levels);
}

// Scales the samples to toneBits fractional bits and interpolates them to
// 256 entries; the sample count less one must divide 255 so that every entry is filled.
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

// Cell (i0, i1) lies at i1 * q0 + i0; at most 255 * 255 + 254, inside 16 bits.
void BuildCellOffsets(PairDiffusionState *state) {
    const uint32_t strides[2] = {1u, state->levelCounts[0]};
    for (int k = 0; k < 2; ++k) {
        PairPlaneRecord &plane = state->planes[k];
        for (int32_t i = 0; i < kPairLevelIndexEntries; ++i) {
            plane.cellOffset[i] = static_cast<uint16_t>(plane.levelIndex[i] * strides[k]);
        }
    }
}

int32_t CopyPlaneTables(const PlaneTables &tables, int32_t planeIndex, PairPlaneRecord *plane) {
    plane->planeIndex = planeIndex;
    plane->noiseWidth = tables.noise.width;
    plane->noiseHeight = tables.noise.height;
    const int32_t status = CopyNoise(tables.noise, &plane->noise);
    if (status != 0) return status;
    plane->weightShift = tables.weights.shift;
    for (uint32_t level = 0; level < kPairToneLevels; ++level) {
        for (uint32_t k = 0; k < 4; ++k) {
            plane->weightSets[level][k] = WeightOfLevel(tables.weights, level, k);
        }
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
    // The plane check has refused HS export, the one flag value without a band height.
    DiffusionBandHeight(setups[0]->planeFlags, common.bandHeight, &state->bandHeight);
    state->lastLine = 0;
    for (int k = 0; k < 2; ++k) {
        PairPlaneRecord &plane = state->planes[k];
        const int32_t status = CopyPlaneTables(pair.tables[k], pair.pair[k], &plane);
        if (status != 0) return status;
        CurveTables curve;
        if (!pairplane::FindCurve(curves, pair.pair[k], &curve) ||
            !ExpandToneCurve(curve, &plane)) {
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
    BuildCellOffsets(state);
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
        if (!pairplane::ReadPlaneTables(pair->nodes[k], form, &pair->tables[k]) ||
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
    if (!NodeOpenLoaded(curveData, &curves) || !pairplane::CurveSetValid(curves)) return ERR_PARAM;

    // A negative width leaves error lines for no column: every span is refused.
    const int32_t maxWidth = std::max(common.maxWidth, 0);
    PairDiffusionState *record = nullptr;
    const int32_t status = AllocateWithErrorLines(maxWidth, 2, state, &record);
    if (status != 0) return status;
    record->errorLineLength = ErrorLineCells(maxWidth);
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
    if (!pairplane::ReadPair(pair.nodes[0], pair.pair) ||
        !pairplane::ReadForm(pair.nodes[0], &form))
        return ERR_PARAM;
    if (plane == pair.pair[0]) {
        if (!OpenPlaneNode(&setups[pair.pair[1]], &pair.nodes[1], &status)) return status;
        return PairSetUp(common, setups, &pair, form, state);
    }
    if (plane == pair.pair[1]) return MarkSecondPlane(state);
    return ERR_PARAM;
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
