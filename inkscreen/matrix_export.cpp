// The dither-matrix exports: the matrix nodes that ordered-dither planes left
// in the handle's export blocks, copied into the caller's buffers in the
// plane order that the driver expects for its plane count.
#include <cstring>

#include "byte_order.h"
#include "handle.h"
#include "inkscreen.h"
#include "node.h"
#include "table_store.h"

namespace {

constexpr int32_t kHsMaxSide = 8;
constexpr int32_t kBufferHeader = 2;       // int16 record count
constexpr int32_t kHsRecordHeader = 6;     // width, height, size
constexpr int32_t kPlainRecordHeader = 8;  // width, height, size, count
constexpr int32_t kSlotSize = static_cast<int32_t>(sizeof(void *));

// Export order per plane count: colour planes reversed for the four-ink and
// larger sets.
const int8_t *ExportOrder(int32_t activePlanes) {
    static constexpr int8_t kNatural[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    static constexpr int8_t kFour[8] = {3, 2, 1, 0, 4, 5, 6, 7};
    static constexpr int8_t kSix[8] = {3, 2, 1, 0, 5, 4, 6, 7};
    static constexpr int8_t kSeven[8] = {3, 2, 1, 0, 6, 5, 4, 7};
    static constexpr int8_t kEight[8] = {3, 2, 1, 0, 7, 6, 5, 4};
    switch (activePlanes) {
        case 4:
            return kFour;
        case 6:
            return kSix;
        case 7:
            return kSeven;
        case 8:
            return kEight;
        default:
            return kNatural;
    }
}

// The shape and thresholds of one exported "HTDTM000" node.
struct ExportedMatrix {
    int32_t width;
    int32_t height;
    int32_t count;
    const uint8_t *values;  // count x width x height int16, host order
};

// False for a block that does not hold a readable matrix node; the matrices
// it declares must all lie inside the node.
bool ExportedMatrixRead(const MemBlock &block, ExportedMatrix *out) {
    NodeView node;
    if (!NodeOpenLoaded(static_cast<const uint8_t *>(block.data), &node)) return false;
    uint32_t tag, offset;
    if (!NodeInteger(node, 1, &out->width) || !NodeInteger(node, 2, &out->height) ||
        !NodeInteger(node, 3, &out->count) || !NodeItem(node, 7, &tag, &offset))
        return false;
    // Every shape field of a record is 16 bits wide.
    constexpr int32_t kFieldMax = 0x7FFF;
    if (out->width < 0 || out->height < 0 || out->count < 1 || out->width > kFieldMax ||
        out->height > kFieldMax || out->count > kFieldMax)
        return false;
    if (!TagIsArray(tag) || ArrayElementSize(tag) != 2 || offset > node.size) return false;
    const uint64_t bytes = uint64_t{2} * static_cast<uint32_t>(out->count) *
                           static_cast<uint32_t>(out->width) * static_cast<uint32_t>(out->height);
    if (bytes > node.size - offset) return false;
    out->values = node.base + offset;
    return true;
}

int16_t ThresholdAt(const ExportedMatrix &matrix, int64_t index) {
    return LoadHost<int16_t>(matrix.values + 2 * index);
}

// Sizes both forms the same way: the sum over every export block, or 0
// when a block cannot be given in the form or fewer blocks exist than
// planes. No planes and no blocks is the bare record count.
template <typename RecordSize>
int32_t BufferSize(const HalftoneHandle *handle, RecordSize recordSize) {
    if (!HandleIsOpen(handle)) return 0;
    int64_t size = kBufferHeader;
    int32_t counted = 0;
    for (const MemBlock &block : handle->exportBlocks) {
        if (!block.data) continue;
        ExportedMatrix matrix;
        if (!ExportedMatrixRead(block, &matrix)) return 0;
        const int32_t bytes = recordSize(matrix);
        if (bytes <= 0) return 0;
        size += bytes;
        ++counted;
    }
    if (counted < handle->activePlanes || size > 0x7FFFFFFF) return 0;
    return static_cast<int32_t>(size);
}

int32_t HsRecordSize(const ExportedMatrix &m) {
    if (m.width > kHsMaxSide || m.height > kHsMaxSide || m.count > 1) return 0;
    return m.width * m.height * 2 + kHsRecordHeader;
}

int32_t PlainRecordSize(const ExportedMatrix &m) {
    return m.count * kSlotSize + kPlainRecordHeader;
}

void PutInt16(uint8_t *p, int32_t value) { StoreHost<int16_t>(p, static_cast<int16_t>(value)); }
int32_t GetInt16(const uint8_t *p) { return LoadHost<int16_t>(p); }

int32_t HsRecordWrite(const ExportedMatrix &m, uint8_t *record) {
    const int32_t cells = m.width * m.height;
    const int32_t size = cells * 2 + kHsRecordHeader;
    PutInt16(record, m.width);
    PutInt16(record + 2, m.height);
    PutInt16(record + 4, size);
    std::memcpy(record + kHsRecordHeader, m.values, static_cast<size_t>(cells) * 2);
    return size;
}

int32_t PlainRecordWrite(const ExportedMatrix &m, uint8_t *record) {
    const int32_t size = m.count * kSlotSize + kPlainRecordHeader;
    PutInt16(record, m.width);
    PutInt16(record + 2, m.height);
    PutInt16(record + 4, size);
    PutInt16(record + 6, m.count);
    std::memset(record + kPlainRecordHeader, 0, static_cast<size_t>(m.count) * kSlotSize);
    return size;
}

// Writes the record count, then visits one record per export block in
// export order, at most activePlanes of them. `visit` handles the record at
// the current position of the buffer and says how far the next one lies.
template <typename RecordVisit>
int32_t RecordsVisit(void *buffer, HalftoneHandle *handle, RecordVisit visit) {
    if (!HandleIsOpen(handle) || !buffer) return ERR_PARAM;
    auto *out = static_cast<uint8_t *>(buffer);
    const int32_t records = handle->activePlanes;
    PutInt16(out, records);
    const int8_t *order = ExportOrder(records);
    int64_t position = kBufferHeader;
    int32_t visited = 0;
    for (int32_t i = 0; i < kHalftonePlanes && visited < records; ++i) {
        const MemBlock &block = handle->exportBlocks[order[i]];
        if (!block.data) continue;
        ExportedMatrix matrix;
        if (!ExportedMatrixRead(block, &matrix)) return ERR_PARAM;
        int64_t step = 0;
        const int32_t status = visit(matrix, out + position, &step);
        if (status != 0) return status;
        position += step;
        ++visited;
    }
    return 0;
}

// A visitor that writes one record of the given form.
template <int32_t (*RecordWrite)(const ExportedMatrix &, uint8_t *)>
int32_t WriteRecord(const ExportedMatrix &matrix, uint8_t *record, int64_t *step) {
    *step = RecordWrite(matrix, record);
    return 0;
}

// Fills the caller's buffer of each slot with matrix k's thresholds, using
// the shape that the caller's record gives; it may not ask for values
// beyond the node's own matrices.
int16_t SlotsFill(const ExportedMatrix &matrix, const uint8_t *record) {
    const int32_t width = GetInt16(record);
    const int32_t height = GetInt16(record + 2);
    const int32_t count = GetInt16(record + 6);
    const int64_t available = int64_t{matrix.count} * matrix.width * matrix.height;
    for (int32_t k = 0; k < count; ++k) {
        uintptr_t slot;
        std::memcpy(&slot, record + kPlainRecordHeader + k * kSlotSize, sizeof slot);
        if (slot == 0) return ERR_PARAM;
        const int64_t cells = int64_t{width} * height;
        if (width < 0 || height < 0 || cells * (k + 1) > available) return ERR_PARAM;
        auto *target = reinterpret_cast<uint8_t *>(slot);
        for (int64_t i = 0; i < cells; ++i)
            target[i] = static_cast<uint8_t>(ThresholdAt(matrix, k * cells + i) & 0xFF);
    }
    return 0;
}

}  // namespace

int32_t HT2GetHSDitherMatrixSize(HalftoneHandle *handle) {
    return BufferSize(handle, HsRecordSize);
}

int32_t HT2GetDitherMatrixSize(HalftoneHandle *handle) {
    return BufferSize(handle, PlainRecordSize);
}

int32_t HT2GetHSDitherMatrix(void *buffer, HalftoneHandle *handle) {
    return RecordsVisit(buffer, handle, WriteRecord<HsRecordWrite>);
}

int32_t HT2GetDitherMatrix(void *buffer, HalftoneHandle *handle) {
    return RecordsVisit(buffer, handle, WriteRecord<PlainRecordWrite>);
}

int16_t HT2GetDitherMatrixThresholdArray(void *buffer, int32_t, HalftoneHandle *handle) {
    // The caller's record gives the shape and the distance to the next one.
    return static_cast<int16_t>(RecordsVisit(
        buffer, handle, [](const ExportedMatrix &matrix, uint8_t *record, int64_t *step) {
            *step = GetInt16(record + 4);
            return static_cast<int32_t>(SlotsFill(matrix, record));
        }));
}
