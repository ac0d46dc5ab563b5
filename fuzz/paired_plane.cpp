// Paired-plane set-up and lines on fuzzed tables. The last four bytes are
// options: bits per dot (bits 0-1 of the first byte: 1, 2, 4 or 8), levels
// (second byte), bit 0 of the third byte for doubled width, bit 1 for one
// sub-dot, bit 2 to read the rest as the common table (curve set) instead of
// the plane table, and the fourth byte the first span's start. The rest is
// the table blob, checked as the table store checks it. As a plane table it
// stands for every plane, so whatever pair it names finds its tables.
#include "methods/paired_plane.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "byte_order.h"
#include "checked_node.h"
#include "inkcommon.h"
#include "paired_plane_tables.h"
#include "scratch_file.h"
#include "table_store.h"

namespace {

constexpr size_t kOptionBytes = 4;
constexpr int32_t kWidth = 70;
constexpr int32_t kStride = 8;

// Curves of every form the method accepts, one per plane.
dbw::Bytes DefaultCurves() {
    std::vector<dbw::HtNode> curves;
    for (int32_t p = 0; p < 8; ++p) {
        const int32_t n = p % 6;
        const int32_t count = p % 2 ? 256 : 18;
        std::vector<uint16_t> samples;
        for (int32_t i = 0; i < count; ++i) {
            samples.push_back(static_cast<uint16_t>(i * (255 << n) / (count - 1)));
        }
        curves.push_back(dbw::ScaledToneCurveNode(p, 255 << n, samples));
    }
    return dbw::ScaledCurveSetNode(curves).Serialize();
}

dbw::Bytes DefaultPlaneTable() {
    dbw::PairedPlaneTable table;
    table.form = 1;
    table.pair = {0, 4};
    table.grid = dbw::DarkLightGrid({});
    return dbw::PairedPlaneTableNode(table).Serialize();
}

class Block {
  public:
    explicit Block(const std::vector<uint8_t> &bytes) {
        if (!bytes.empty() && MemBlockAlloc(static_cast<int32_t>(bytes.size()), &block_) == 0) {
            std::memcpy(MemBlockLock(&block_), bytes.data(), bytes.size());
        }
    }
    ~Block() { MemBlockFree(&block_); }
    const MemBlock &Get() const { return block_; }

  private:
    MemBlock block_{};
};

// Lines in both directions, with spans at both ends, breaks and repeats,
// and spans that differ between the planes.
void RunLines(MemBlock *state, int32_t firstX) {
    std::vector<uint8_t> src(kWidth * kStride);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 29 + (i >> 3));
    std::vector<uint8_t> dots[8];
    const uint8_t *sources[8];
    uint8_t *destinations[8];
    for (int p = 0; p < 8; ++p) {
        dots[p].assign(kWidth / 2 + 1, 0);
        sources[p] = src.data() + p;
        destinations[p] = dots[p].data();
    }
    const int32_t spans[][3] = {
        {firstX % kWidth, kWidth, 0}, {0, kWidth, 1}, {5, 9, 2},  {0, 1, 3},
        {kWidth - 1, kWidth, 3},      {13, 40, 9},    {0, 0, 10}, {3, kWidth - 3, 11}};
    int32_t shift = 0;
    for (const auto &span : spans) {
        int32_t starts[8], ends[8];
        for (int p = 0; p < 8; ++p) {
            // Every other plane's span moves inside the line.
            const int32_t move = p % 2 ? shift % (kWidth - span[1] + 1) : 0;
            starts[p] = span[0] + move;
            ends[p] = span[1] + move;
            if (starts[p] > ends[p]) starts[p] = ends[p];
        }
        if (PairedPlaneBinarizeComponent(sources, destinations, ends, starts, span[2], kStride,
                                         state) != 0) {
            __builtin_trap();
        }
        shift += 7;
    }
    for (const auto &line : dots) TouchBytes(line.data(), line.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < kOptionBytes || size > (1u << 16)) return 0;
    const uint8_t *o = data + size - kOptionBytes;
    const std::vector<uint8_t> blob = CheckedNode(data, size - kOptionBytes);
    const bool blobIsCurves = (o[2] & 4) != 0;
    const std::vector<uint8_t> curveBytes = DefaultCurves(), planeBytes = DefaultPlaneTable();
    const Block curves(blobIsCurves ? blob : curveBytes);
    const Block planeTable(blobIsCurves ? planeBytes : blob);

    HalftoneCommon common{};
    common.activePlanes = 8;
    common.inputResolutionX = common.inputResolutionY = common.outputResolutionY = 360;
    common.outputResolutionX = (o[2] & 1) ? 720 : 360;
    common.sampleBits = 8;
    common.maxWidth = kWidth;
    common.bandHeight = 8;
    common.commonTable = curves.Get();
    PlaneSetup setups[8]{};
    for (PlaneSetup &setup : setups) {
        setup.bitsPerDot = 1 << (o[0] & 3);
        setup.levels = o[1];
        setup.planeFlags = (o[2] & 2) ? kPlaneFlagSingleSubDot : 0;
        setup.planeTable = planeTable.Get();
    }
    MemBlock states[8]{};
    for (int32_t p = 0; p < 8; ++p) {
        const int32_t result = PairedPlaneInitComponent(p, &common, setups, &states[p]);
        if (result == 0) {
            RunLines(&states[p], o[3]);
        } else if (!MemBlockIsEmpty(&states[p])) {
            __builtin_trap();  // a failed set-up leaves its state empty
        }
    }
    for (MemBlock &state : states) PairedPlaneClose(&state);
    return 0;
}
