#include "table_store.h"

#include <cstring>
#include <map>
#include <new>

#include "byte_order.h"
#include "container.h"
#include "print_mode.h"

namespace {

constexpr uint32_t kToneCurveTag = 0x44000100u;  // 256 signed 16-bit values
constexpr int32_t kToneCurveTop = 4080;
constexpr uint32_t kCurveBlobBytes = 512;  // one plain curve: 256 int16
constexpr int32_t kCompactMatrixSet = 0;
constexpr int32_t kCompactMdTable = 2;
constexpr uint32_t kCompactHeaderBytes = 8;
constexpr uint32_t kMdPairBytes = 2 * 256 * 2;       // two 256-entry int16 arrays
constexpr uint32_t kAdjustFlagsBuilt = 0x80000000u;  // matrices from compact sets
// Far deeper than any table kind nests (three levels); bounds the recursion.
constexpr int kMaxNodeDepth = 16;
// How many times one check may look at each byte of the blob. A table laid
// out as the writer lays it (a tree whose siblings lie apart, a part that
// several items share named by one offset) has each byte looked at once for
// the header, item or array element that holds it and once for each
// scrambled node around it, of which at most kMaxNodeDepth + 1 nest: more
// takes parts laid over each other to multiply the work.
constexpr uint64_t kLooksPerByte = kMaxNodeDepth + 3;

uint32_t HostWord(const uint8_t *p) { return LoadHost<uint32_t>(p); }

// --- Check and byte-order conversion --------------------------------------

// What a byte of the blob was claimed as by the check (one code a byte).
// Every byte that a big-endian host converts, and every byte of a byte
// array, is claimed as part of one element: a 32-bit word of a node's
// header or items or of an array, a 16-bit element, or a single byte.
// Bytes claimed twice must be claimed alike, element for element, so that
// each is converted once and reads the same on either byte order.
enum ClaimCode : uint8_t {
    kUnclaimed = 0,
    kRawByte = 1,         // a byte of a byte array, never converted
    kHalfFirst = 2,       // first byte of a 16-bit element; kHalfFirst + 1 follows
    kWordFirst = 4,       // first byte of a 32-bit word; kWordFirst + 1..3 follow
    kCheckedNode = 0x80,  // first byte of a node checked whole, + the height below it
};

uint8_t FirstCode(uint32_t unit) {
    return unit == 4 ? kWordFirst : unit == 2 ? kHalfFirst : kRawByte;
}

void Reverse(uint8_t *p, uint32_t unit) {
    for (uint32_t i = 0; i < unit / 2; ++i) {
        const uint8_t t = p[i];
        p[i] = p[unit - 1 - i];
        p[unit - 1 - i] = t;
    }
}

// One NodeCheck: the tree is walked from the root, and each distinct node
// (by its offset in the blob) is checked, unscrambled and converted once
// however many items name it; an item that names it again only checks what
// depends on the way there, its room and its depth. Each array is likewise
// converted once: items naming one offset with one element width share the
// elements, the longest count converting the most. All work is counted in
// bytes looked at and bounded by kLooksPerByte times the blob's size.
class NodeChecker {
  public:
    NodeChecker(uint8_t *blob, uint32_t size, bool convert)
        : blob_(blob),
          size_(size),
          convert_(convert),
          claims_(size <= INT32_MAX ? static_cast<uint8_t *>(MemAlloc(static_cast<int32_t>(size)))
                                    : nullptr),
          looksLeft_(kLooksPerByte * size) {}
    ~NodeChecker() { MemFree(claims_); }
    NodeChecker(const NodeChecker &) = delete;
    NodeChecker &operator=(const NodeChecker &) = delete;

    bool Ready() const { return claims_ != nullptr; }
    int16_t CheckRoot() {
        int height;
        return CheckNode(0, size_, 0, &height);
    }
    const NodeCheckCost &Cost() const { return cost_; }

  private:
    // An extent of array elements converted from one offset.
    struct ArrayExtent {
        uint32_t unit;
        uint32_t count;
    };

    bool Look(uint64_t bytes) {
        cost_.bytesLookedAt += bytes;
        if (bytes > looksLeft_) return false;
        looksLeft_ -= bytes;
        return true;
    }

    uint8_t CodeAt(uint32_t at) const {
        return claims_[at] >= kCheckedNode ? uint8_t{kWordFirst} : claims_[at];
    }

    // Claims `count` elements of `unit` bytes (1, 2 or 4) from `at`,
    // converting each that was not claimed before. False when a byte is
    // already claimed otherwise, or when the looks run out.
    bool Claim(uint32_t at, uint32_t count, uint32_t unit) {
        if (!Look(uint64_t{count} * unit)) return false;
        const uint8_t first = FirstCode(unit);
        for (uint32_t e = 0; e < count; ++e, at += unit) {
            // Codes are written an element at a time, so a first code marks
            // a whole element claimed alike.
            if (CodeAt(at) == first) continue;
            for (uint32_t k = 0; k < unit; ++k) {
                if (claims_[at + k] != kUnclaimed) return false;
            }
            for (uint32_t k = 0; k < unit; ++k) claims_[at + k] = static_cast<uint8_t>(first + k);
            if (convert_) Reverse(blob_ + at, unit);
        }
        return true;
    }

    bool ClaimArray(uint32_t at, uint32_t count, uint32_t unit) {
        if (count == 0) return true;
        const auto found = arrays_.find(at);
        if (found == arrays_.end()) {
            if (!Claim(at, count, unit)) return false;
            arrays_.emplace(at, ArrayExtent{unit, count});
            return true;
        }
        ArrayExtent &extent = found->second;
        // Another width at the same first byte claims it otherwise.
        if (extent.unit != unit) return false;
        if (count <= extent.count) return true;
        if (!Claim(at + extent.count * unit, count - extent.count, unit)) return false;
        extent.count = count;
        return true;
    }

    // A scrambled body is unscrambled before anything in it is checked, so
    // no byte of it may be claimed yet (by a part that lies in it but was
    // reached another way).
    int16_t Unscramble(uint32_t at, uint32_t totalSize) {
        if (!Look(totalSize - kNodeHeaderSize)) return ERR_PARAM;
        for (uint32_t i = at + kNodeHeaderSize; i < at + totalSize; ++i) {
            if (claims_[i] != kUnclaimed) return ERR_PARAM;
        }
        return NodeUnscramble(blob_ + at, totalSize);
    }

    // The node at `at`, of which `available` bytes are its room; `height`
    // receives the depth of the tree below it.
    int16_t CheckNode(uint32_t at, uint32_t available, int depth, int *height) {
        if (available < kNodeHeaderSize || depth > kMaxNodeDepth) return ERR_PARAM;
        uint8_t *node = blob_ + at;
        if (claims_[at] >= kCheckedNode) {
            ++cost_.nodesRevisited;
            *height = claims_[at] - kCheckedNode;
            if (HostWord(node + 4) > available || depth + *height > kMaxNodeDepth) return ERR_PARAM;
            return 0;
        }
        ++cost_.nodesChecked;
        if (!Claim(at, kNodeHeaderSize / 4, 4)) return ERR_PARAM;
        if (HostWord(node) != kNodeMagic) return ERR_PARAM;
        const uint32_t totalSize = HostWord(node + 4);
        const uint32_t itemCount = HostWord(node + 8);
        if (totalSize < kNodeHeaderSize || totalSize > available) return ERR_PARAM;
        const uint64_t itemBytes = uint64_t{itemCount} * kNodeItemSize;
        if (itemBytes > totalSize - kNodeHeaderSize) return ERR_PARAM;
        if (HostWord(node + 12) & kNodeFlagScrambled) {
            const int16_t status = Unscramble(at, totalSize);
            if (status != 0) return status;
        }
        if (!Claim(at + kNodeHeaderSize, 2 * itemCount, 4)) return ERR_PARAM;
        *height = 0;
        for (uint32_t i = 0; i < itemCount; ++i) {
            const int16_t status = CheckItem(at, totalSize, i, depth, height);
            if (status != 0) return status;
        }
        claims_[at] = static_cast<uint8_t>(kCheckedNode + *height);
        return 0;
    }

    int16_t CheckArray(uint32_t at, uint32_t totalSize, uint32_t tag, uint32_t offset) {
        const uint32_t unit = ArrayElementSize(tag);
        const uint64_t bytes = uint64_t{unit} * ArrayCount(tag);
        if (offset > totalSize || bytes > totalSize - offset) return ERR_PARAM;
        // Other widths are neither converted nor read by any reader.
        if (unit != 1 && unit != 2 && unit != 4) return 0;
        return ClaimArray(at + offset, ArrayCount(tag), unit) ? 0 : ERR_PARAM;
    }

    int16_t CheckItem(uint32_t at, uint32_t totalSize, uint32_t index, int depth, int *height) {
        ++cost_.itemsChecked;
        const uint8_t *item = blob_ + at + kNodeHeaderSize + index * kNodeItemSize;
        const uint32_t tag = HostWord(item);
        const uint32_t value = HostWord(item + 4);
        if (TagIsArray(tag)) return CheckArray(at, totalSize, tag, value);
        switch (TagKind(tag)) {
            case kTagName:
            case kTagInteger:
                return 0;
            case kTagChild: {
                // A child lies after its parent's header, so it cannot be its parent.
                if (value < kNodeHeaderSize || value >= totalSize) return ERR_PARAM;
                int below;
                const int16_t status = CheckNode(at + value, totalSize - value, depth + 1, &below);
                if (status == 0 && below + 1 > *height) *height = below + 1;
                return status;
            }
            default:
                return ERR_PARAM;  // tag 0 or an unknown kind
        }
    }

    uint8_t *blob_;
    uint32_t size_;
    bool convert_;
    uint8_t *claims_;
    uint64_t looksLeft_;
    std::map<uint32_t, ArrayExtent> arrays_;
    NodeCheckCost cost_;
};

// --- Building nodes from the compact layouts ------------------------------

// A run of equally tagged arrays whose host-order data lie back to back.
struct ArrayRun {
    uint32_t tag;
    const uint8_t *data;
    uint32_t bytesEach;
    uint32_t count;
};

uint64_t NodeHeadBytes(uint64_t itemsAfterName) {
    return kNodeHeaderSize + kNodeItemSize * (1 + itemsAfterName) + kNodeNameField;
}

uint64_t LeafNodeSize(uint32_t intCount, const ArrayRun &run) {
    return NodeHeadBytes(uint64_t{intCount} + run.count) + uint64_t{run.bytesEach} * run.count;
}

void PutItem(uint8_t *node, uint32_t index, uint32_t tag, uint32_t value) {
    uint8_t *item = node + kNodeHeaderSize + index * kNodeItemSize;
    StoreHost<uint32_t>(item, tag);
    StoreHost<uint32_t>(item + 4, value);
}

// Header, name item and name field of a node with `itemsAfterName` further
// items; returns the offset of the first byte after the name field.
uint32_t PutHeadAndName(uint8_t *node, uint32_t size, uint32_t itemsAfterName, const char *name) {
    StoreHost<uint32_t>(node, kNodeMagic);
    StoreHost<uint32_t>(node + 4, size);
    StoreHost<uint32_t>(node + 8, itemsAfterName + 1);
    StoreHost<uint32_t>(node + 12, 0);
    const uint32_t nameOffset = kNodeHeaderSize + kNodeItemSize * (itemsAfterName + 1);
    const size_t length = std::strlen(name);
    PutItem(node, 0, kTagName + static_cast<uint32_t>(length), nameOffset);
    std::memset(node + nameOffset, 0, kNodeNameField);
    std::memcpy(node + nameOffset, name, length);
    return nameOffset + kNodeNameField;
}

// A node of integers followed by a run of arrays. Returns the bytes written,
// or 0 when they would not fit `available`.
uint32_t PutLeafNode(uint8_t *node, uint32_t available, const char *name, const int32_t *ints,
                     uint32_t intCount, const ArrayRun &run) {
    const uint64_t size = LeafNodeSize(intCount, run);
    if (size > available) return 0;
    uint32_t cursor = PutHeadAndName(node, static_cast<uint32_t>(size), intCount + run.count, name);
    uint32_t index = 1;
    for (uint32_t i = 0; i < intCount; ++i) {
        PutItem(node, index++, kTagInteger, static_cast<uint32_t>(ints[i]));
    }
    for (uint32_t a = 0; a < run.count; ++a) {
        PutItem(node, index++, run.tag, cursor);
        std::memcpy(node + cursor, run.data + uint64_t{a} * run.bytesEach, run.bytesEach);
        cursor += run.bytesEach;
    }
    return cursor;
}

// A node of integers followed by children that `putChild(j, at, available)`
// writes and sizes. Returns the bytes written, or 0 on overflow.
template <typename PutChild>
uint32_t PutParentNode(uint8_t *node, uint32_t size, const char *name, const int32_t *ints,
                       uint32_t intCount, uint32_t childCount, PutChild putChild) {
    if (NodeHeadBytes(uint64_t{intCount} + childCount) > size) return 0;
    uint32_t cursor = PutHeadAndName(node, size, intCount + childCount, name);
    uint32_t index = 1;
    for (uint32_t i = 0; i < intCount; ++i) {
        PutItem(node, index++, kTagInteger, static_cast<uint32_t>(ints[i]));
    }
    for (uint32_t j = 0; j < childCount; ++j) {
        PutItem(node, index++, kTagChild, cursor);
        const uint32_t written = putChild(j, node + cursor, size - cursor);
        if (written == 0) return 0;
        cursor += written;
    }
    return cursor;
}

// Allocates `size` bytes and lets `build` fill them; the node must come out
// exactly as large as computed.
template <typename Build>
int16_t BuildNode(uint64_t size, MemBlock *block, Build build) {
    if (size == 0 || size > INT32_MAX) return ERR_PARAM;
    if (MemBlockAlloc(static_cast<int32_t>(size), block) != 0) return ERR_NOMEM;
    auto *node = static_cast<uint8_t *>(MemBlockLock(block));
    if (build(node, static_cast<uint32_t>(size)) != size) {
        MemBlockFree(block);
        return ERR_PARAM;
    }
    return 0;
}

ArrayRun ToneCurveRun(const uint8_t *values) { return {kToneCurveTag, values, 512, 1}; }

uint32_t PutToneCurve(uint8_t *at, uint32_t available, int32_t plane, const uint8_t *values) {
    const int32_t ints[] = {plane, 0, 0, kToneCurveTop};
    return PutLeafNode(at, available, "HTTRC000", ints, 4, ToneCurveRun(values));
}

int16_t CompactHeader(const uint8_t *blob, int32_t length, int32_t header[4]) {
    if (length < static_cast<int32_t>(kCompactHeaderBytes)) return ERR_PARAM;
    for (int i = 0; i < 4; ++i) header[i] = LoadHost<int16_t>(blob + 2 * i);
    return 0;
}

// Noise or matrix dimensions: positive, and the element count fits an
// array tag.
bool MatrixShapeValid(int32_t width, int32_t height) {
    return width > 0 && height > 0 && int64_t{width} * height <= int64_t{ArrayCount(0xFFFFFFFFu)};
}

int16_t MatrixSetToNode(const uint8_t *blob, int32_t length, const int32_t header[4],
                        MemBlock *block) {
    const int32_t width = header[1], height = header[2], count = header[3];
    if (!MatrixShapeValid(width, height) || count < 0) return ERR_PARAM;
    const uint32_t matrixBytes = static_cast<uint32_t>(width * height * 2);
    if (uint64_t{matrixBytes} * count > static_cast<uint64_t>(length) - kCompactHeaderBytes) {
        return ERR_PARAM;
    }
    const ArrayRun run{ArrayTag(2, true, static_cast<uint32_t>(width * height)),
                       blob + kCompactHeaderBytes, matrixBytes, static_cast<uint32_t>(count)};
    const int32_t ints[] = {width, height,       count, static_cast<int32_t>(kAdjustFlagsBuilt),
                            0,     kToneCurveTop};
    return BuildNode(LeafNodeSize(6, run), block, [&](uint8_t *node, uint32_t size) {
        return PutLeafNode(node, size, "HTDTM000", ints, 6, run);
    });
}

int16_t MdTableToNode(const uint8_t *blob, int32_t length, const int32_t header[4],
                      MemBlock *block) {
    const int32_t width = header[1], height = header[2];
    if (header[3] != 1 || !MatrixShapeValid(width, height)) return ERR_PARAM;
    const uint32_t noiseBytes = static_cast<uint32_t>(width * height * 2);
    const uint64_t needed = uint64_t{kCompactHeaderBytes} + noiseBytes + 2 * kMdPairBytes;
    if (needed > static_cast<uint64_t>(length)) return ERR_PARAM;
    const uint8_t *noise = blob + kCompactHeaderBytes;
    const ArrayRun noiseRun{ArrayTag(2, true, static_cast<uint32_t>(width * height)), noise,
                            noiseBytes, 1};
    const ArrayRun thresholds{kToneCurveTag, noise + noiseBytes, 512, 2};
    const ArrayRun gates{kToneCurveTag, noise + noiseBytes + kMdPairBytes, 512, 2};
    const int32_t noiseInts[] = {width, height, 0};
    const int32_t zero[] = {0};
    const uint64_t size = NodeHeadBytes(3) + LeafNodeSize(3, noiseRun) +
                          LeafNodeSize(1, thresholds) + LeafNodeSize(1, gates);
    return BuildNode(size, block, [&](uint8_t *node, uint32_t total) {
        return PutParentNode(
            node, total, "HTMDTBL000", nullptr, 0, 3,
            [&](uint32_t j, uint8_t *at, uint32_t available) -> uint32_t {
                if (j == 0) {
                    return PutLeafNode(at, available, "HTNOISE000", noiseInts, 3, noiseRun);
                }
                return PutLeafNode(at, available, j == 1 ? "HTTHRESHOLD000" : "HTERRISZERO000",
                                   zero, 1, j == 1 ? thresholds : gates);
            });
    });
}

// HtTableRead, also telling whether the blob is a node.
int16_t ReadTable(int32_t id, const DriverParams *params, const char *databaseName, MemBlock *block,
                  int32_t *length, bool *isNode) {
    MemBlockClear(block);
    *length = 0;
    *isNode = false;
    if (id == 0 || !params || !databaseName) return ERR_PARAM;
    DbFile file;
    const size_t nameField = strnlen(databaseName, kModeDatabaseNameSize) + 1;
    int16_t status = DbFileInit(
        &file, databaseName, nameField > kModeDatabaseNameSize ? kModeDatabaseNameSize : nameField,
        params->dataDirectory);
    if (status == 0) status = FileOpen(&file, 0);
    if (status != 0) return status;
    DbQuery query;
    DbQueryInit(&query, "QXHT", static_cast<uint16_t>(id), kBlobTypeHalftone);
    status = DbReadBlob(&file, &query);
    FileClose(&file);
    if (status != 0) return status;
    // The query's block becomes the caller's: ownership moves with the record.
    *block = query.block;
    const int32_t blobLength = query.length;
    MemBlockClear(&query.block);
    DbFreeBlob(&query);

    auto *data = static_cast<uint8_t *>(MemBlockLock(block));
    const bool bigEndian = HostIsBigEndian() != 0;
    if (blobLength >= 4 && LoadLe32(data) == kNodeMagic) {
        *isNode = true;
        status = NodeCheck(data, static_cast<uint32_t>(blobLength), bigEndian);
    } else if (bigEndian) {
        SwapBytes(data, blobLength, 2);
    }
    if (status != 0) {
        MemBlockFree(block);
        *isNode = false;
        return status;
    }
    *length = blobLength;
    return 0;
}

}  // namespace

int16_t NodeUnscramble(uint8_t *node, uint32_t totalSize) {
    if (totalSize < kNodeHeaderSize) return ERR_PARAM;
    const uint32_t bodyLength = totalSize - kNodeHeaderSize;
    if (bodyLength % 8 != 0) return ERR_PARAM;
    uint8_t *body = node + kNodeHeaderSize;
    if (bodyLength > 0) {
        const uint32_t dataLength = bodyLength - 4;
        uint8_t *key = body + dataLength;
        uint8_t lane[4] = {0, 0, 0, 0};
        for (uint32_t i = 0; i < dataLength; ++i)
            lane[i % 4] = static_cast<uint8_t>(lane[i % 4] + body[i]);
        uint32_t r = 0;
        for (int j = 0; j < 4; ++j)
            r |= uint32_t{static_cast<uint8_t>(lane[j] ^ key[j])} << (8 * j);
        for (uint32_t i = 0; i < dataLength; ++i) {
            body[i] ^= static_cast<uint8_t>(r);
            const uint32_t feedback = ((r >> 31) ^ (r >> 21) ^ (r >> 1) ^ r) & 1u;
            r = (r << 1) | feedback;
        }
        uint32_t check = 0x2545F491u;
        for (uint32_t i = 0; i < dataLength; ++i) check = check * 33u + body[i] * (i % 251u + 1u);
        StoreLe32(key, check);
    }
    StoreHost<uint32_t>(node + 12, HostWord(node + 12) & ~kNodeFlagScrambled);
    return 0;
}

int16_t NodeCheck(uint8_t *node, uint32_t available, bool convert, NodeCheckCost *cost) {
    if (cost) *cost = NodeCheckCost{};
    if (!node || available < kNodeHeaderSize) return ERR_PARAM;
    try {
        NodeChecker checker(node, available, convert);
        if (!checker.Ready()) return ERR_NOMEM;
        const int16_t status = checker.CheckRoot();
        if (cost) *cost = checker.Cost();
        return status;
    } catch (const std::bad_alloc &) {
        return ERR_NOMEM;  // the record of shared arrays could not grow
    }
}

int16_t NodeCheck(uint8_t *node, uint32_t available, bool convert) {
    return NodeCheck(node, available, convert, nullptr);
}

int16_t HtTableRead(int32_t id, const DriverParams *params, const char *databaseName,
                    MemBlock *block, int32_t *length) {
    bool isNode;
    return ReadTable(id, params, databaseName, block, length, &isNode);
}

bool NodeOpenLoaded(const uint8_t *node, NodeView *view) {
    if (!node) return false;
    return NodeOpen(node, LoadHost<uint32_t>(node + 4), view);
}

int16_t CommonTableFromCurves(const uint8_t *blob, int32_t length, MemBlock *block) {
    MemBlockClear(block);
    if (!blob || length < 0) return ERR_PARAM;
    const uint32_t count = static_cast<uint32_t>(length) / kCurveBlobBytes;
    const int32_t ints[] = {static_cast<int32_t>(count)};
    const uint64_t size =
        NodeHeadBytes(1 + uint64_t{count}) + count * LeafNodeSize(4, ToneCurveRun(blob));
    return BuildNode(size, block, [&](uint8_t *node, uint32_t total) {
        return PutParentNode(node, total, "HTTCS000", ints, 1, count,
                             [&](uint32_t j, uint8_t *at, uint32_t available) {
                                 return PutToneCurve(at, available, static_cast<int32_t>(j),
                                                     blob + uint64_t{j} * kCurveBlobBytes);
                             });
    });
}

int16_t PlaneTableFromCompact(const uint8_t *blob, int32_t length, MemBlock *block) {
    MemBlockClear(block);
    if (!blob) return ERR_PARAM;
    int32_t header[4];
    const int16_t status = CompactHeader(blob, length, header);
    if (status != 0) return status;
    switch (header[0]) {
        case kCompactMatrixSet:
            return MatrixSetToNode(blob, length, header, block);
        case kCompactMdTable:
            return MdTableToNode(blob, length, header, block);
        default:
            return ERR_PARAM;
    }
}

namespace {

// Reads table `id`; a blob in a compact layout is replaced by the node that
// `convert` builds from it.
int16_t TableLoad(int32_t id, const char *databaseName, const DriverParams *params, MemBlock *block,
                  int16_t (*convert)(const uint8_t *blob, int32_t length, MemBlock *node)) {
    int32_t length;
    bool isNode;
    const int16_t status = ReadTable(id, params, databaseName, block, &length, &isNode);
    if (status != 0 || isNode) return status;
    MemBlock blob = *block;
    const int16_t built = convert(static_cast<const uint8_t *>(MemBlockLock(&blob)), length, block);
    MemBlockFree(&blob);
    return built;
}

}  // namespace

int16_t CommonTableLoad(int32_t id, const char *databaseName, const DriverParams *params,
                        MemBlock *block) {
    return TableLoad(id, databaseName, params, block, CommonTableFromCurves);
}

int16_t PlaneTableLoad(int32_t id, const char *databaseName, const DriverParams *params,
                       MemBlock *block) {
    MemBlockClear(block);
    if (id == 0) return 0;  // the plane has no table
    return TableLoad(id, databaseName, params, block, PlaneTableFromCompact);
}

int16_t ToneCurveFind(const uint8_t *commonTable, int32_t plane, int16_t curve[256]) {
    NodeView set;
    if (!curve || !NodeOpenLoaded(commonTable, &set)) return ERR_PARAM;
    const uint32_t itemCount = NodeItemCount(set);
    int32_t declared;
    if (itemCount < 3 || !NodeNameIs(set, "HTTCS000") || !NodeInteger(set, 1, &declared) ||
        declared != static_cast<int32_t>(itemCount - 2)) {
        return ERR_PARAM;
    }
    for (uint32_t j = 0; j < itemCount - 2; ++j) {
        NodeView child;
        int32_t planeId;
        if (!NodeChild(set, 2 + j, &child) || NodeItemCount(child) != 6 ||
            !NodeNameIs(child, "HTTRC000") || !NodeInteger(child, 1, &planeId)) {
            return ERR_PARAM;
        }
        if (planeId != plane) continue;  // another plane's curve is not looked into
        int32_t low, lowest, highest;
        NodeArrayView values;
        if (!NodeInteger(child, 2, &low) || !NodeInteger(child, 3, &lowest) ||
            !NodeInteger(child, 4, &highest) || low != 0 || lowest != 0 ||
            highest != kToneCurveTop || !NodeArrayTagged(child, 5, kToneCurveTag, &values)) {
            return ERR_PARAM;
        }
        std::memcpy(curve, values.data, 256 * sizeof(int16_t));
        return 0;
    }
    return ERR_PARAM;
}
