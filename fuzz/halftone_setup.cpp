// Method set-up through HT2Init and HT2InitComponent on fuzzed plane tables,
// then a few lines through HT2Binary and HT2BinaryComponent.
//
// Input: a 17-byte header, then three plane table blobs (the rest split in
// thirds). Header byte 0: bit 0 component set-up, bits 1-2 the screen mode
// (0, 256, 2, 7), bit 3 matrix output, bit 4 screen option, bit 5 doubled
// width, bit 6 bands of 8 lines, bit 7 the first blob as the common table.
// Bytes 1-8, per plane: bits 0-2 the halftone type, bits 3-5 the dot depth,
// bits 6-7 the levels. Bytes 9-16, per plane: bits 0-1 the table (none or
// blob 1-3), bits 2-4 the plane flags, bits 5-7 the plane variant.
// Dot lines are sized exactly as a caller sizes them, so any write past a
// line shows under AddressSanitizer.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "container.h"
#include "halftone_tables.h"
#include "handle.h"
#include "inkscreen.h"
#include "mode_table_writer.h"
#include "scratch_file.h"

namespace {

constexpr size_t kHeaderBytes = 17;
constexpr int32_t kMaxWidth = 48;
constexpr uint16_t kCommonId = 1;
constexpr uint16_t kBlobIds[3] = {11, 12, 13};
constexpr int32_t kTypes[8] = {5, 304, 0, 2, 1, 3, 7, 306};
constexpr int32_t kDepths[8] = {0, 1, 2, 4, 8, 1, 2, 3};
constexpr int32_t kLevels[4] = {2, 4, 16, 3};
constexpr int16_t kScreenModes[4] = {0, 256, 2, 7};

dbw::Bytes ValidCommonTable() {
    std::vector<dbw::ToneCurve> curves;
    for (int p = 0; p < 8; ++p) curves.push_back(dbw::GammaToneCurve(0.7 + 0.2 * p));
    return dbw::ToneCurveSetNode(curves).Serialize();
}

dbw::ModeRecordRecipe Record(const uint8_t *header) {
    dbw::ModeRecordRecipe record;
    record.key.screenMode = kScreenModes[(header[0] >> 1) & 3];
    record.key.screenOption = (header[0] >> 4) & 1;
    record.commonTableId = kCommonId;
    for (int p = 0; p < 8; ++p) {
        const uint8_t kind = header[1 + p], table = header[9 + p];
        dbw::PlaneRecipe &plane = record.planes[p];
        plane.halftoneType = kTypes[kind & 7];
        plane.bitsPerDot = kDepths[(kind >> 3) & 7];
        plane.levels = kLevels[kind >> 6];
        plane.tableId = (table & 3) ? kBlobIds[(table & 3) - 1] : 0;
        plane.flags = (table >> 2) & 7;
        plane.planeVariant = table >> 5;
    }
    return record;
}

DriverParams Params(const ScratchFile &file, const uint8_t *header) {
    DriverParams params;
    std::memset(&params, 0, sizeof params);
    std::strcpy(params.databaseName, file.Name());
    params.dataDirectory = file.Directory();
    params.screenMode = kScreenModes[(header[0] >> 1) & 3];
    params.matrixOutput = (header[0] >> 3) & 1;
    params.screenOption = (header[0] >> 4) & 1;
    params.inputResolutionX = params.inputResolutionY = params.outputResolutionY = 360;
    params.outputResolutionX = (header[0] & 0x20) ? 720 : 360;
    params.bandMode = (header[0] & 0x40) ? 1 : 0;
    params.bandHeight = (header[0] & 0x40) ? 8 : 0;
    params.maxWidth = kMaxWidth;
    return params;
}

// Bytes of a dot line: doubled width writes two bits a pixel whatever the
// plane's own depth says.
size_t LineBytes(const HalftoneHandle *handle, int32_t plane, bool doubled) {
    int32_t bits = handle->slots[plane].bitsPerDot;
    if (doubled && bits > 0) bits = std::max(bits, 2);
    return std::max<size_t>(1, (static_cast<size_t>(kMaxWidth) * bits + 7) / 8);
}

void RunLines(HalftoneHandle *handle, bool component, bool doubled) {
    std::vector<uint8_t> pixels(static_cast<size_t>(kMaxWidth) * 7);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 + (i >> 2));
    std::vector<std::vector<uint8_t>> lines;
    for (int32_t p = 0; p < 8; ++p) lines.emplace_back(LineBytes(handle, p, doubled), 0);
    const int32_t spans[][4] = {{kMaxWidth, 0, 0, 0},
                                {20, 3, 5, 7},
                                {1, 0, 0, kMaxWidth - 1},
                                {9, 9, 0, 2},
                                {30, 1, 1, 18}};
    int32_t line = 0;
    for (const auto &s : spans) {
        for (int32_t format : {19, 128}) {
            for (int32_t p = 0; p < 8; ++p) {
                (void)HT2Binary(pixels.data(), lines[p].data(), format, p, s[0], s[1], s[2], s[3],
                                0, 0, line, handle);
            }
        }
        if (component) {
            const uint8_t *sources[8];
            uint8_t *destinations[8];
            int32_t starts[8], ends[8];
            for (int32_t p = 0; p < 8; ++p) {
                sources[p] = pixels.data();
                destinations[p] = lines[p].data();
                starts[p] = s[3];
                ends[p] = s[3] + s[0];
            }
            (void)HT2BinaryComponent(sources, destinations, 19, ends, starts, line, handle);
        }
        ++line;
    }
    for (const auto &l : lines) TouchBytes(l.data(), l.size());
}

void ExpectReset(const HalftoneHandle *handle) {
    if (handle->initState != 0 || handle->activePlanes != 0) __builtin_trap();
    for (int32_t p = 0; p < 8; ++p) {
        if (!MemBlockIsEmpty(&handle->states[p]) || !MemBlockIsEmpty(&handle->exportBlocks[p])) {
            __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const ScratchFile file;
    static const dbw::Bytes validCommon = ValidCommonTable();
    if (size < kHeaderBytes || size > (1u << 16)) return 0;
    const uint8_t *header = data;
    const uint8_t *rest = data + kHeaderBytes;
    const size_t third = (size - kHeaderBytes) / 3;

    dbw::ModeTableRecipe modes;
    modes.records.push_back(Record(header));
    dbw::DatabaseWriter writer;
    writer.Add(kBlobTypeModes, 1000, dbw::WriteModeTable(modes));
    for (int k = 0; k < 3; ++k) {
        const uint8_t *begin = rest + third * k;
        const uint8_t *end = k == 2 ? data + size : begin + third;
        if (end > begin) writer.Add(kBlobTypeHalftone, kBlobIds[k], dbw::Bytes(begin, end));
    }
    writer.Add(kBlobTypeHalftone, kCommonId,
               (header[0] & 0x80) && third > 0 ? dbw::Bytes(rest, rest + third) : validCommon);
    file.Write(writer.Build());

    const DriverParams params = Params(file, header);
    const bool component = header[0] & 1;
    HalftoneHandle *handle = nullptr;
    if (HT2Open(&handle) != 0) return 0;
    const int32_t result = component ? HT2InitComponent(&params, handle) : HT2Init(&params, handle);
    if (result < 0) {
        ExpectReset(handle);
    } else {
        RunLines(handle, component, (header[0] & 0x20) != 0);
    }
    HT2Close(handle);
    return 0;
}
