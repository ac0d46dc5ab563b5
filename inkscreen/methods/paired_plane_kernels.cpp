// The per-line entry of the paired-plane method and its six kernels: dot
// widths 1, 2 and 4, each direction.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "error_line.h"
#include "paired_plane_kernel.h"

namespace {

// Checks one plane's span: a plane without a source takes no part.
bool SpanValid(const uint8_t *source, const uint8_t *destination, int32_t start, int32_t end,
               int32_t maxWidth) {
    if (!source) return !destination && start == end;
    return destination && 0 <= start && start <= end && end <= maxWidth;
}

struct JointSpan {
    int32_t start = 0;
    int32_t end = 0;
    bool empty = true;
};

// The span from the smallest start to the largest end of the planes with
// work; false when a plane's span is refused.
bool FindJointSpan(const PairDiffusionState &pair, const uint8_t *const sources[8],
                   uint8_t *const destinations[8], const int32_t ends[8], const int32_t starts[8],
                   JointSpan *span) {
    for (const PairPlaneRecord &plane : pair.planes) {
        const int32_t p = plane.planeIndex;
        if (!SpanValid(sources[p], destinations[p], starts[p], ends[p], pair.maxWidth)) {
            return false;
        }
        if (starts[p] == ends[p]) continue;
        span->start = span->empty ? starts[p] : std::min(span->start, starts[p]);
        span->end = span->empty ? ends[p] : std::max(span->end, ends[p]);
        span->empty = false;
    }
    // The kernels run both planes over the joint span, so neither may lack
    // its lines while the other has work.
    if (span->empty) return true;
    return std::all_of(
        std::begin(pair.planes), std::end(pair.planes),
        [sources](const PairPlaneRecord &plane) { return sources[plane.planeIndex] != nullptr; });
}

// The line on the first plane's state. Line numbers must not be negative:
// the noise row is y mod noiseHeight.
int32_t BinarizePair(const uint8_t *const sources[8], uint8_t *const destinations[8],
                     int32_t ends[8], int32_t starts[8], int32_t y, int32_t stride,
                     PairDiffusionState *pair) {
    if (!sources || !destinations || !ends || !starts || y < 0) return ERR_PARAM;
    JointSpan span;
    if (!FindJointSpan(*pair, sources, destinations, ends, starts, &span)) return ERR_PARAM;
    const PairKernel kernel = pair->kernels[SerpentineDirection(pair->directionPattern, y)];
    if (!kernel) return ERR_PARAM;

    KeepOrClearErrorLines(ErrorLinesAfter(pair), 2 * pair->errorLineLength, y, pair->lastLine,
                          pair->bandHeight);
    pair->lastLine = y;
    pair->stride = stride;
    if (span.empty) return 0;

    const int32_t status = kernel(sources, destinations, span.end, span.start, y, pair);
    if (status != 0) return status;
    for (const PairPlaneRecord &plane : pair->planes) {
        starts[plane.planeIndex] = span.start;
        ends[plane.planeIndex] = span.end;
    }
    return 0;
}

}  // namespace

int32_t PairedPlaneBinarizeComponent(const uint8_t *const sources[8],
                                     uint8_t *const destinations[8], int32_t ends[8],
                                     int32_t starts[8], int32_t y, int32_t stride,
                                     MemBlock *state) {
    void *data = state ? MemBlockLock(state) : nullptr;
    if (!data) return ERR_NOMEM;
    int32_t role;
    std::memcpy(&role, data, sizeof role);
    const int32_t status = role == kPairRoleSecond
                               ? 0
                               : BinarizePair(sources, destinations, ends, starts, y, stride,
                                              static_cast<PairDiffusionState *>(data));
    MemBlockUnlock(state);
    return status;
}

bool PairKernelsFor(int32_t bitsPerDot, PairKernel kernels[2]) {
    using pairkernel::PairKernelRun;
    switch (bitsPerDot) {
        case 1:
            kernels[0] = PairKernelRun<1, false>;
            kernels[1] = PairKernelRun<1, true>;
            return true;
        case 2:
            kernels[0] = PairKernelRun<2, false>;
            kernels[1] = PairKernelRun<2, true>;
            return true;
        case 4:
            kernels[0] = PairKernelRun<4, false>;
            kernels[1] = PairKernelRun<4, true>;
            return true;
        default:
            return false;
    }
}
