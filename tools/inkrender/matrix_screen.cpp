/*
 * Fetches threshold matrices from a halftone handle once, in the constructor, and then turns lines
 * of ink amounts into 1-bit rows by comparing each dot with the tiled matrix. The constructor
 * first collects the planes that use ordered dither, then walks the exported records and gives the
 * r-th record to the r-th such plane in export order. That list must therefore be complete before
 * either fetch runs. Screening only reads the stored matrices.
 */
#include "matrix_screen.h"

#include <algorithm>
#include <cstring>

#include "errors.h"

namespace inkrender {

namespace {

constexpr int kOrderedDitherMethods = 2;  // method indices 0 and 1

// Copies the bytes because a record may start at an address that is not aligned for a 16-bit read.
// The value is in the machine's own byte order.
int16_t ReadI16(const uint8_t *p) {
    int16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

RenderError NoMatrices(const char *call) {
    return RenderError(kExitLibrary,
                       std::string(call) + " gave 0: the print mode exports no such matrices",
                       "pick a print mode whose planes use ordered dither");
}

}  // namespace

// No plane number is read from a record, so its position in this order is what ties it to a plane.
// For 4, 6, 7 and 8 the first entries are a permutation of the active planes: with 6 they are 3,
// 2, 1, 0, 5, 4.
std::vector<int> ExportOrder(int activePlanes) {
    switch (activePlanes) {
        case 4:
            return {3, 2, 1, 0, 4, 5, 6, 7};
        case 6:
            return {3, 2, 1, 0, 5, 4, 6, 7};
        case 7:
            return {3, 2, 1, 0, 6, 5, 4, 7};
        case 8:
            return {3, 2, 1, 0, 7, 6, 5, 4};
        default:
            return {0, 1, 2, 3, 4, 5, 6, 7};
    }
}

MatrixScreen::MatrixScreen(HalftoneHandle *handle, const ModeInfo &mode,
                           const DriverParams &params) {
    // Needs both a table and method 0 or 1; a type without a method has index -1 and drops out
    // here.
    for (const ModePlane &plane : mode.planes) {
        if (plane.tableId != 0 && plane.methodIndex >= 0 &&
            plane.methodIndex < kOrderedDitherMethods) {
            exportPlanes_.push_back(plane.plane);
        }
    }
    // The HS form counts down; the plain form only with screenOption.
    if (mode.path == HalftonePath::kHsMatrix) {
        inverted_ = true;
        FetchHs(handle);
    } else {
        inverted_ = params.screenOption != 0;
        FetchPlain(handle);
    }
    // ForPlane falls back on the first matrix, so an object without any must not come into being.
    if (matrices_.empty()) throw NoMatrices("the matrix export");
}

void MatrixScreen::FetchHs(HalftoneHandle *handle) {
    const int32_t size = HT2GetHSDitherMatrixSize(handle);
    // The buffer starts with a 2-byte record count, so a size of 2 or less has no room for a
    // record.
    if (size <= 2) throw NoMatrices("HT2GetHSDitherMatrixSize");
    std::vector<uint8_t> buffer(size_t(size), 0);
    const int32_t status = HT2GetHSDitherMatrix(buffer.data(), handle);
    if (status < 0) throw LibraryError("HT2GetHSDitherMatrix", status);
    const int count = ReadI16(buffer.data());
    std::vector<int> order;
    // Keeps the export order but drops planes without ordered dither: count 4 with planes 0, 1 and
    // 3 gives 3, 1, 0.
    for (int plane : ExportOrder(count)) {
        if (std::find(exportPlanes_.begin(), exportPlanes_.end(), plane) != exportPlanes_.end()) {
            order.push_back(plane);
        }
    }
    size_t at = 2;
    for (int r = 0; r < count && r < int(order.size()) && at + 6 <= buffer.size(); ++r) {
        Matrix m;
        m.width = ReadI16(&buffer[at]);
        m.height = ReadI16(&buffer[at + 2]);
        const int recordSize = ReadI16(&buffer[at + 4]);
        const size_t cells = size_t(std::max(0, m.width)) * size_t(std::max(0, m.height));
        // A record is a 6-byte header and one 16-bit value per cell, so 16 x 16 needs 518 bytes. A
        // bad or cut-off record ends the walk, and the matrices read before it are kept.
        if (m.width <= 0 || m.height <= 0 || at + 6 + cells * 2 > buffer.size()) break;
        for (size_t i = 0; i < cells; ++i) {
            m.dotAbove.push_back(uint8_t(ReadI16(&buffer[at + 6 + 2 * i]) & 0xFF));
        }
        matrices_.emplace_back(order[r], std::move(m));
        at += size_t(recordSize);
    }
}

void MatrixScreen::FetchPlain(HalftoneHandle *handle) {
    const int32_t size = HT2GetDitherMatrixSize(handle);
    if (size <= 2) throw NoMatrices("HT2GetDitherMatrixSize");
    std::vector<uint8_t> buffer(size_t(size), 0);
    const int32_t status = HT2GetDitherMatrix(buffer.data(), handle);
    if (status < 0) throw LibraryError("HT2GetDitherMatrix", status);
    const int count = ReadI16(buffer.data());
    std::vector<int> order;
    for (int plane : ExportOrder(count)) {
        if (std::find(exportPlanes_.begin(), exportPlanes_.end(), plane) != exportPlanes_.end()) {
            order.push_back(plane);
        }
    }
    // Every slot gets a buffer of its own; matrix 0 of each record is used.
    std::vector<std::vector<uint8_t>> slots;
    std::vector<std::pair<int, Matrix>> shapes;
    size_t at = 2;
    for (int r = 0; r < count && r < int(order.size()) && at + 8 <= buffer.size(); ++r) {
        Matrix m;
        m.width = ReadI16(&buffer[at]);
        m.height = ReadI16(&buffer[at + 2]);
        const int recordSize = ReadI16(&buffer[at + 4]);
        const int matrixCount = ReadI16(&buffer[at + 6]);
        if (m.width <= 0 || m.height <= 0 || matrixCount <= 0 ||
            at + 8 + size_t(matrixCount) * sizeof(uintptr_t) > buffer.size()) {
            break;
        }
        // The library writes through these addresses in the call below, so the slots must live
        // until then. Growing the outer vector moves the inner ones, which keep their storage, so
        // addresses already stored stay valid.
        for (int k = 0; k < matrixCount; ++k) {
            slots.emplace_back(size_t(m.width) * size_t(m.height), 0);
            const uintptr_t address = reinterpret_cast<uintptr_t>(slots.back().data());
            std::memcpy(&buffer[at + 8 + size_t(k) * sizeof address], &address, sizeof address);
            // Only sized here; the values exist once the library has filled the slots.
            if (k == 0) m.dotAbove.resize(slots.back().size());
        }
        shapes.emplace_back(order[r], std::move(m));
        at += size_t(recordSize);
    }
    const int16_t filled = HT2GetDitherMatrixThresholdArray(buffer.data(), 0, handle);
    if (filled < 0) throw LibraryError("HT2GetDitherMatrixThresholdArray", filled);
    // Slot 0 of record r is the first buffer of that record.
    size_t slot = 0;
    at = 2;
    // Walks the same records again, skipping as many slots as each has matrices: records with 2
    // and 1 matrices start at slots 0 and 2.
    for (auto &[plane, m] : shapes) {
        std::memcpy(m.dotAbove.data(), slots[slot].data(), m.dotAbove.size());
        slot += size_t(ReadI16(&buffer[at + 6]));
        at += size_t(ReadI16(&buffer[at + 4]));
        matrices_.emplace_back(plane, std::move(m));
    }
}

const MatrixScreen::Matrix &MatrixScreen::ForPlane(int plane) const {
    for (const auto &[p, m] : matrices_) {
        if (p == plane) return m;
    }
    // The HS form carries one matrix for every plane.
    return matrices_.front().second;
}

void MatrixScreen::Screen(const uint8_t *ink, int stride, int offset, int plane, int y, int width,
                          int dotsPerPixel, uint8_t *dots) const {
    const Matrix &m = ForPlane(plane);
    const int dotsX = width * dotsPerPixel;
    // The loop only sets bits, so the row has to start at zero. Ten dots round up to 2 bytes.
    std::memset(dots, 0, (size_t(dotsX) + 7) / 8);
    const uint8_t *row = &m.dotAbove[size_t(y % m.height) * size_t(m.width)];
    for (int d = 0; d < dotsX; ++d) {
        // With two dots per pixel, dots 0 and 1 both read pixel 0 but meet different matrix
        // columns, so they can differ.
        const int amount = ink[size_t(d / dotsPerPixel) * size_t(stride) + size_t(offset)];
        // A stored 100 counts as 155 when inverted, so amount 156 gives a dot and 155 does not.
        // Amount 0 never prints, as no threshold is below 0.
        const int threshold = inverted_ ? 255 - row[d % m.width] : row[d % m.width];
        if (amount > threshold) dots[d / 8] |= uint8_t(0x80 >> (d % 8));
    }
}

}  // namespace inkrender
