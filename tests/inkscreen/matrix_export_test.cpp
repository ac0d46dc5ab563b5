// The dither-matrix exports: buffer sizes, record layouts and plane order on
// hand-made export blocks, the caller-shaped threshold arrays and their
// bounds, and end to end through HT2Init: a caller screening with the
// fetched matrices prints the dots that HT2Binary prints.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "byte_order.h"
#include "container.h"
#include "dither_tables.h"
#include "halftone_tables.h"
#include "handle.h"
#include "inkscreen.h"
#include "loaded_node.h"
#include "mode_table_writer.h"
#include "temp_database.h"

namespace {

using Matrix = std::vector<int16_t>;
// A slot in the plain form holds one pointer, so record sizes follow the pointer width: 8 + kSlot
// is 16 bytes where pointers take 8. Expected sizes below are therefore written in kSlot.
constexpr size_t kSlot = sizeof(void *);

// Consecutive values let a failed comparison show which matrix and which cell was read: Ramp(100,
// 64) runs from 100 to 163.
Matrix Ramp(int16_t first, size_t n) {
    Matrix m(n);
    for (size_t i = 0; i < n; ++i) m[i] = static_cast<int16_t>(first + i);
    return m;
}

// A handle as set-up leaves it in an export mode, with export blocks that
// the test owns.
struct ExportHandle {
    // Value-initialised, so a plane that no test exports keeps an empty block.
    HalftoneHandle handle{};
    // Owns the bytes that the export blocks point into, so it has to live as long as the handle is
    // used.
    std::array<dbw::Bytes, 8> nodes;

    explicit ExportHandle(int32_t activePlanes) {
        handle.openTag = kHandleOpenTag;
        handle.initState = kInitStatePlanes;
        handle.activePlanes = activePlanes;
    }
    // Builds the node in host order, because the export calls get blocks that set-up has already
    // loaded. The matrices are stored one after another in the node's single array.
    void Export(int plane, int32_t width, int32_t height, const std::vector<Matrix> &matrices) {
        nodes[plane] =
            testnode::HostOrder(dbw::DitherMatrixNode(width, height, matrices).Serialize());
        // Taken after the assignment above, which replaces the plane's storage; a pointer from
        // before it would dangle.
        handle.exportBlocks[plane].data = nodes[plane].data();
    }
    // Plane p's 8 x 8 matrix starts at 100 p.
    void ExportPlanes(int n) {
        // Plane 7 ends at 763, which fits an int16_t but not a byte, so the threshold arrays show
        // just the low byte of such entries.
        for (int p = 0; p < n; ++p) Export(p, 8, 8, {Ramp(static_cast<int16_t>(100 * p), 64)});
    }
    HalftoneHandle *get() { return &handle; }
};

// The offset counts bytes, not fields, and both bytes must lie inside the buffer.
int16_t Field(const std::vector<uint8_t> &buffer, size_t offset) {
    return LoadHost<int16_t>(&buffer[offset]);
}

// Asks for the size first and then fetches into a buffer of exactly that size. The 0xAA filler
// makes bytes that the fetch leaves alone recognisable.
std::vector<uint8_t> HsBuffer(HalftoneHandle *handle) {
    const int32_t size = HT2GetHSDitherMatrixSize(handle);
    EXPECT_GT(size, 0);
    // EXPECT does not stop the function, so a negative size is clamped to 0 here instead of
    // turning into a huge allocation.
    std::vector<uint8_t> buffer(static_cast<size_t>(size > 0 ? size : 0), 0xAA);
    EXPECT_EQ(HT2GetHSDitherMatrix(buffer.data(), handle), 0);
    return buffer;
}

// The plain buffer with one buffer of width x height bytes per slot, and the
// threshold arrays fetched into them.
struct PlainFetch {
    std::vector<uint8_t> buffer;
    std::vector<std::vector<uint8_t>> arrays;  // in record and slot order

    // Leaves the slots as the library wrote them; AttachBuffers has to run before the threshold
    // arrays can be fetched.
    explicit PlainFetch(HalftoneHandle *handle) {
        const int32_t size = HT2GetDitherMatrixSize(handle);
        EXPECT_GT(size, 0);
        buffer.assign(static_cast<size_t>(size > 0 ? size : 0), 0xAA);
        EXPECT_EQ(HT2GetDitherMatrix(buffer.data(), handle), 0);
    }
    // Points every slot at a fresh buffer of the record's shape, with room
    // to spare so that a test can widen the record.
    void AttachBuffers() {
        // Skips the 16-bit record count. Within a record, width is at byte 0, height at 2, the
        // record's size in bytes at 4, the slot count at 6, and the slots start at 8.
        size_t position = 2;
        for (int r = 0; r < Field(buffer, 0); ++r) {
            // Uses the shape the library wrote, so a test that edits width or height does so after
            // this call.
            const int cells = Field(buffer, position) * Field(buffer, position + 2);
            for (int k = 0; k < Field(buffer, position + 6); ++k) {
                // Growing the outer vector moves the inner ones but not their heap data, so
                // addresses already written into slots stay valid.
                arrays.emplace_back(static_cast<size_t>(cells) + 64, 0xEE);
                const uintptr_t address = reinterpret_cast<uintptr_t>(arrays.back().data());
                // The first slot lies at byte 10, which is not aligned for an 8-byte pointer,
                // hence the copy instead of a direct store.
                std::memcpy(&buffer[position + 8 + k * kSlot], &address, kSlot);
            }
            // Steps by the record's own size field, so records with different slot counts are
            // walked correctly.
            position += static_cast<size_t>(Field(buffer, position + 4));
        }
    }
};

TEST(MatrixExport, FourPlanesOf8x8InBothForms) {
    ExportHandle h(4);
    h.ExportPlanes(4);
    // Two bytes of count, then four records of 6 header bytes and 64 two-byte entries: 2 + 4 * 134
    // = 538.
    EXPECT_EQ(HT2GetHSDitherMatrixSize(h.get()), 538);
    // The plain form stores one pointer per matrix instead of the entries, which gives 2 + 4 * 16
    // = 66 bytes with 8-byte pointers.
    EXPECT_EQ(HT2GetDitherMatrixSize(h.get()), static_cast<int32_t>(2 + 4 * (kSlot + 8)));

    const std::vector<uint8_t> hs = HsBuffer(h.get());
    EXPECT_EQ(Field(hs, 0), 4);
    // Record r holds plane order[r]: with four planes the last plane comes first, so record 0
    // starts with the value 300.
    const int order[4] = {3, 2, 1, 0};
    for (int r = 0; r < 4; ++r) {
        const size_t record = 2 + 134 * r;
        EXPECT_EQ(Field(hs, record), 8);
        EXPECT_EQ(Field(hs, record + 2), 8);
        EXPECT_EQ(Field(hs, record + 4), 134);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(Field(hs, record + 6 + 2 * i), 100 * order[r] + i) << "record " << r;
    }

    PlainFetch plain(h.get());
    EXPECT_EQ(Field(plain.buffer, 0), 4);
    for (int r = 0; r < 4; ++r) {
        const size_t record = 2 + (8 + kSlot) * r;
        EXPECT_EQ(Field(plain.buffer, record), 8);
        EXPECT_EQ(Field(plain.buffer, record + 2), 8);
        EXPECT_EQ(Field(plain.buffer, record + 4), static_cast<int16_t>(8 + kSlot));
        EXPECT_EQ(Field(plain.buffer, record + 6), 1);
        // Starts non-zero, and the buffer was filled with 0xAA, so a zero read here proves that
        // the library itself wrote a null slot.
        uintptr_t slot = 1;
        std::memcpy(&slot, &plain.buffer[record + 8], kSlot);
        EXPECT_EQ(slot, 0u);
    }
    plain.AttachBuffers();
    ASSERT_EQ(HT2GetDitherMatrixThresholdArray(plain.buffer.data(), 0, h.get()), 0);
    // Entries are cut to their low byte: plane 3 starts at 300, so its array starts at 300 - 256 =
    // 44.
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(plain.arrays[r][i], static_cast<uint8_t>(100 * order[r] + i));
}

TEST(MatrixExport, RecordsFollowTheExportOrderOfThePlaneCount) {
    struct Case {
        int32_t planes;
        std::vector<int> order;
    };
    // Up to three planes, and five, keep ascending order. Four planes are reversed; six to eight
    // reverse the first four and then, separately, the rest.
    const Case cases[] = {
        {1, {0}},
        {2, {0, 1}},
        {3, {0, 1, 2}},
        {4, {3, 2, 1, 0}},
        {5, {0, 1, 2, 3, 4}},
        {6, {3, 2, 1, 0, 5, 4}},
        {7, {3, 2, 1, 0, 6, 5, 4}},
        {8, {3, 2, 1, 0, 7, 6, 5, 4}},
    };
    for (const Case &c : cases) {
        ExportHandle h(c.planes);
        // All eight blocks are present in each case, so the plane count alone has to limit the
        // records written.
        h.ExportPlanes(8);
        const std::vector<uint8_t> hs = HsBuffer(h.get());
        ASSERT_EQ(Field(hs, 0), c.planes);
        for (size_t r = 0; r < c.order.size(); ++r)
            EXPECT_EQ(Field(hs, 2 + 134 * r + 6), 100 * c.order[r])
                << c.planes << " planes, record " << r;
        // The buffer is sized by blocks, not planes, so with three planes byte 2 + 3 * 134 = 404
        // exists and must still be filler. With eight planes the index would be one past the end.
        if (c.planes < 8) {
            EXPECT_EQ(hs[2 + 134 * c.order.size()], 0xAA) << "no record beyond the plane count";
        }
    }
}

TEST(MatrixExport, PlanesWithoutABlockArePassedOver) {
    ExportHandle h(1);  // HS mode counts one plane whatever exported
    h.Export(2, 8, 8, {Ramp(7, 64)});
    h.Export(5, 8, 8, {Ramp(9, 64)});
    // Both blocks count towards the size, giving 270 bytes, although the single active plane means
    // one record is written.
    EXPECT_EQ(HT2GetHSDitherMatrixSize(h.get()), 2 + 2 * 134);
    const std::vector<uint8_t> hs = HsBuffer(h.get());
    EXPECT_EQ(Field(hs, 0), 1);
    // The first entry is 7 from plane 2: planes 0 and 1 have no block, so the first plane that has
    // one fills record 0.
    EXPECT_EQ(Field(hs, 2 + 6), 7);
}

// The HS form carries the entries inline and gives 0 for a side above 8 or a second matrix. The
// plain form carries slots, so its size depends on the number of matrices and not on their shape.
TEST(MatrixExport, SizesAreZeroWhenTheMatricesCannotBeGiven) {
    struct Case {
        const char *what;
        int32_t activePlanes;
        // A plain function pointer, so the case lambdas must not capture; each gets a fresh
        // fixture.
        void (*setUp)(ExportHandle &);
        int32_t hsSize;
        int32_t plainSize;
    };
    // The 4 x 2 case shows that smaller matrices are accepted: 6 header bytes and 8 entries of 2
    // bytes make the 22.
    const Case cases[] = {
        {"fewer blocks than planes", 4, [](ExportHandle &h) { h.ExportPlanes(3); }, 0, 0},
        {"one plane, no blocks", 1, [](ExportHandle &) {}, 0, 0},
        // No planes asks for no records: the buffer is the record count alone.
        {"no planes, no blocks", 0, [](ExportHandle &) {}, 2, 2},
        {"16 x 8 matrix", 1, [](ExportHandle &h) { h.Export(0, 16, 8, {Matrix(128, 1)}); }, 0,
         static_cast<int32_t>(2 + 8 + kSlot)},
        {"8 x 9 matrix", 1, [](ExportHandle &h) { h.Export(0, 8, 9, {Matrix(72, 1)}); }, 0,
         static_cast<int32_t>(2 + 8 + kSlot)},
        {"two matrices", 1,
         [](ExportHandle &h) {
             // Two matrices share one plain record with two slots, 26 bytes in all with 8-byte
             // pointers.
             h.Export(0, 8, 8, {Matrix(64), Matrix(64)});
         },
         0, static_cast<int32_t>(2 + 8 + 2 * kSlot)},
        {"4 x 2 matrix", 1, [](ExportHandle &h) { h.Export(0, 4, 2, {Matrix(8)}); }, 2 + 22,
         static_cast<int32_t>(2 + 8 + kSlot)},
    };
    for (const Case &c : cases) {
        ExportHandle h(c.activePlanes);
        c.setUp(h);
        EXPECT_EQ(HT2GetHSDitherMatrixSize(h.get()), c.hsSize) << c.what;
        EXPECT_EQ(HT2GetDitherMatrixSize(h.get()), c.plainSize) << c.what;
    }
    // A size query reports a null handle as 0, whereas the fetches below return an error code.
    EXPECT_EQ(HT2GetHSDitherMatrixSize(nullptr), 0);
    EXPECT_EQ(HT2GetDitherMatrixSize(nullptr), 0);
    uint8_t buffer[64];
    EXPECT_EQ(HT2GetHSDitherMatrix(buffer, nullptr), ERR_PARAM);
    EXPECT_EQ(HT2GetDitherMatrix(buffer, nullptr), ERR_PARAM);
    EXPECT_EQ(HT2GetDitherMatrixThresholdArray(buffer, 0, nullptr), ERR_PARAM);
}

TEST(MatrixExportThresholdArray, FillsEachSlotWithTheLowBytesOfItsMatrix) {
    ExportHandle h(1);
    // The high byte 0x12 must be dropped, and the second ramp crosses a byte boundary.
    h.Export(0, 4, 3, {Ramp(0x1230, 12), Ramp(0x00F8, 12)});
    PlainFetch plain(h.get());
    plain.AttachBuffers();
    ASSERT_EQ(HT2GetDitherMatrixThresholdArray(plain.buffer.data(), 0, h.get()), 0);
    ASSERT_EQ(plain.arrays.size(), 2u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(plain.arrays[0][i], static_cast<uint8_t>(0x30 + i));
        // At i = 8 the entry is 0x100, so its low byte wraps to 0 and the array ends with 3.
        EXPECT_EQ(plain.arrays[1][i], static_cast<uint8_t>(0xF8 + i));
    }
}

TEST(MatrixExportThresholdArray, TakesTheShapeFromTheCallersRecord) {
    ExportHandle h(1);
    h.Export(0, 4, 3, {Ramp(1, 12), Ramp(50, 12)});
    PlainFetch plain(h.get());
    plain.AttachBuffers();
    // Changed after AttachBuffers, so the buffers keep their size for the original shape.
    StoreHost<int16_t>(&plain.buffer[2], 2);  // width 4 -> 2: six values a matrix
    ASSERT_EQ(HT2GetDitherMatrixThresholdArray(plain.buffer.data(), 0, h.get()), 0);
    // The filler after six values shows that the fetch stops at the caller's width times height, 2
    // * 3.
    const std::vector<uint8_t> first = {1, 2, 3, 4, 5, 6, 0xEE, 0xEE};
    const std::vector<uint8_t> second = {7, 8, 9, 10, 11, 12, 0xEE, 0xEE};
    EXPECT_EQ(std::vector<uint8_t>(plain.arrays[0].begin(), plain.arrays[0].begin() + 8), first);
    EXPECT_EQ(std::vector<uint8_t>(plain.arrays[1].begin(), plain.arrays[1].begin() + 8), second)
        << "matrix 1 follows matrix 0 at the caller's shape";
}

// Slots are checked and filled one at a time, so an error at a later slot leaves the earlier
// arrays written.
TEST(MatrixExportThresholdArray, RefusesSlotsItCannotFillAndKeepsEarlierOnes) {
    struct Case {
        const char *what;
        void (*change)(PlainFetch &);
    };
    const Case cases[] = {
        {"null slot 1", [](PlainFetch &p) { std::memset(&p.buffer[2 + 8 + kSlot], 0, kSlot); }},
        {"more matrices than the node",
         [](PlainFetch &p) {
             StoreHost<int16_t>(&p.buffer[2 + 6], 3);
             // Slot 2 gets slot 0's address so that it is not null. The refusal then has to come
             // from the node's bounds: three matrices of 12 need 36 values and the node holds 24.
             std::memcpy(&p.buffer[2 + 8 + 2 * kSlot], &p.buffer[2 + 8], kSlot);
         }},
        {"wider than the node",
         [](PlainFetch &p) { StoreHost<int16_t>(&p.buffer[2], 5); }},  // 15 x 2 > 24 only at k=1
        {"negative height", [](PlainFetch &p) { StoreHost<int16_t>(&p.buffer[4], -3); }},
    };
    for (const Case &c : cases) {
        ExportHandle h(1);
        h.Export(0, 4, 3, {Ramp(1, 12), Ramp(50, 12)});
        PlainFetch plain(h.get());
        // The fetched buffer ends after two slots, and the case with three writes and reads one
        // more behind them.
        plain.buffer.resize(plain.buffer.size() + kSlot);  // room for a third slot
        plain.AttachBuffers();
        // Applied last, because AttachBuffers would overwrite a cleared slot and would take its
        // buffer sizes from an altered shape.
        c.change(plain);
        EXPECT_EQ(HT2GetDitherMatrixThresholdArray(plain.buffer.data(), 0, h.get()), ERR_PARAM)
            << c.what;
        const bool firstFilled = plain.arrays[0][0] == 1;
        // A negative height is refused before slot 0 is filled; the other cases fail at slot 1 or
        // 2. The case is picked by its text, so renaming it means changing this line too.
        EXPECT_EQ(firstFilled, std::strcmp(c.what, "negative height") != 0) << c.what;
    }
}

// --- End to end through HT2Init -----------------------------------------

constexpr int kPlanes = 4;
// Not a multiple of 8, so the last of the six output bytes is partly used and the matrix is cut in
// mid-row.
constexpr int kWidth = 45;
// More than the matrix height of 8, so rows 0 to 2 come round a second time.
constexpr int kLines = 11;
constexpr uint16_t kCommonId = 1;
constexpr uint16_t kFirstMatrixId = 20;

// Four ordered-dither planes (halftone types 0, 256, 2 and 301) with their
// own matrices and curves; the HS key (screenMode 256) has plane 2 only.
dbw::DatabaseWriter DitherDatabase() {
    // A fixed seed keeps plane 2's matrix, and with it the expected dots, the same in each run.
    std::mt19937 rng(17);
    std::vector<dbw::ToneCurve> curves = {dbw::LinearToneCurve(), dbw::GammaToneCurve(1.8),
                                          dbw::GammaToneCurve(0.6), dbw::LinearToneCurve()};
    std::vector<Matrix> matrices = {
        dbw::ThresholdsFromRanks(dbw::BayerRanks(8)),
        dbw::ThresholdsFromRanks(dbw::VoidAndClusterRanks(8, 8, 5)),
        Matrix(64),
        Matrix(64, 2000),
    };
    for (auto &t : matrices[2]) t = static_cast<int16_t>(rng() % 4096);
    const int32_t types[kPlanes] = {0, 256, 2, 301};

    dbw::ModeTableRecipe table;
    dbw::ModeRecordRecipe normal;
    normal.commonTableId = kCommonId;
    for (int p = 0; p < kPlanes; ++p) normal.planes[p] = {0, 2, 1, kFirstMatrixId + p, types[p], 0};
    // Copied from the normal record, so both modes use the same curve set and the same matrix for
    // plane 2. The HS test relies on this when it compares against normal dots.
    dbw::ModeRecordRecipe hs = normal;
    hs.key.screenMode = 256;
    // Table id 0 leaves a plane without a matrix, so HS set-up has one block to export.
    for (int p : {0, 1, 3}) hs.planes[p].tableId = 0;
    table.records = {normal, hs};

    dbw::DatabaseWriter writer;
    writer.Add(kBlobTypeModes, 1000, dbw::WriteModeTable(table));
    writer.Add(kBlobTypeHalftone, kCommonId, dbw::ToneCurveSetNode(curves).Serialize());
    for (int p = 0; p < kPlanes; ++p) {
        const uint32_t adjust = p % 2 ? dbw::kDitherAdjustUpperHalf : 0;
        // Covers three stored forms: plane 3 as a compact set, plane 1 as a scrambled node, planes
        // 0 and 2 as plain nodes. The adjust value reaches nodes only, so it takes effect on plane
        // 1.
        const dbw::Bytes blob =
            p == 3 ? dbw::CompactMatrixSet(8, 8, {matrices[p]})
                   : dbw::DitherMatrixNode(8, 8, {matrices[p]}, adjust).Serialize(p == 1);
        writer.Add(kBlobTypeHalftone, static_cast<uint16_t>(kFirstMatrixId + p), blob);
    }
    return writer;
}

// Ties a library handle to the test's scope, so it is closed even when an ASSERT returns early.
struct Handle {
    HalftoneHandle *handle = nullptr;
    Handle() { EXPECT_EQ(HT2Open(&handle), 0); }
    ~Handle() { HT2Close(handle); }
};

// Equal input and output resolutions give one dot per input pixel, which the caller's simple
// screening depends on.
DriverParams ParamsFor(const testdb::TempDatabase &db, int16_t screenMode, int16_t matrixOutput) {
    DriverParams params = db.Params();
    params.screenMode = screenMode;
    params.matrixOutput = matrixOutput;
    params.inputResolutionX = params.inputResolutionY = 360;
    params.outputResolutionX = params.outputResolutionY = 360;
    params.maxWidth = 64;
    return params;
}

// Format 13: four bytes a pixel, plane p at byte p.
std::vector<uint8_t> PageLine(int y) {
    // Seeding by line number makes repeated calls for a line return identical bytes, so the
    // library and the caller's screening see the same input without a stored page.
    std::mt19937 rng(static_cast<uint32_t>(100 + y));
    std::vector<uint8_t> line(kWidth * kPlanes);
    for (auto &v : line) v = static_cast<uint8_t>(rng());
    return line;
}

using PlaneDots = std::array<std::vector<std::vector<uint8_t>>, kPlanes>;

PlaneDots LibraryDots(HalftoneHandle *handle) {
    PlaneDots dots;
    for (int p = 0; p < kPlanes; ++p)
        for (int y = 0; y < kLines; ++y) {
            // Six bytes for 45 pixels, zeroed so that the three unused bits at the end match those
            // of CallerLine.
            std::vector<uint8_t> out((kWidth + 7) / 8, 0);
            EXPECT_EQ(
                HT2Binary(PageLine(y).data(), out.data(), 13, p, kWidth, 0, 0, 0, 0, 0, y, handle),
                0);
            dots[p].push_back(out);
        }
    return dots;
}

// The caller's own screening: a dot where the input exceeds the matrix
// entry, or with an inverted matrix where it exceeds 255 minus the entry.
std::vector<uint8_t> CallerLine(const std::vector<int> &matrix, bool inverted, int plane, int y) {
    const std::vector<uint8_t> line = PageLine(y);
    std::vector<uint8_t> out((kWidth + 7) / 8, 0);
    for (int x = 0; x < kWidth; ++x) {
        // The matrix repeats every 8 pixels both ways: x = 10, y = 9 reads row 1, column 2, which
        // is entry 10.
        const int t = matrix[(y % 8) * 8 + x % 8];
        // Strictly greater, so an entry of 255 never prints. A threshold of 125 is exported
        // inverted as 130, and 255 - 130 restores it.
        if (line[x * kPlanes + plane] > (inverted ? 255 - t : t))
            out[x / 8] = static_cast<uint8_t>(out[x / 8] | (0x80 >> (x % 8)));
    }
    return out;
}

TEST(MatrixExportEndToEnd, CallerScreeningMatchesTheLibraryInBothForms) {
    const testdb::TempDatabase db(DitherDatabase());
    Handle normal;
    const DriverParams normalParams = ParamsFor(db, 0, 0);
    ASSERT_EQ(HT2Init(&normalParams, normal.handle), 0x0104);
    // A handle set up for screening has no matrices to give, so both sizes are 0.
    EXPECT_EQ(HT2GetHSDitherMatrixSize(normal.handle), 0);
    EXPECT_EQ(HT2GetDitherMatrixSize(normal.handle), 0);
    const PlaneDots expected = LibraryDots(normal.handle);

    Handle exporting;
    const DriverParams params = ParamsFor(db, 0, 1);
    ASSERT_EQ(HT2Init(&params, exporting.handle), 0);
    uint8_t ignored[8];
    // The reverse also holds: a handle set up for export refuses to screen.
    EXPECT_EQ(HT2Binary(PageLine(0).data(), ignored, 13, 0, 8, 0, 0, 0, 0, 0, 0, exporting.handle),
              ERR_PARAM);
    ASSERT_EQ(HT2GetHSDitherMatrixSize(exporting.handle), 538);
    const std::vector<uint8_t> hs = HsBuffer(exporting.handle);
    PlainFetch plain(exporting.handle);
    plain.AttachBuffers();
    ASSERT_EQ(HT2GetDitherMatrixThresholdArray(plain.buffer.data(), 0, exporting.handle), 0);

    const int order[kPlanes] = {3, 2, 1, 0};
    for (int r = 0; r < kPlanes; ++r) {
        const int p = order[r];
        std::vector<int> fromHs, fromArray;
        for (int i = 0; i < 64; ++i) {
            fromHs.push_back(Field(hs, 2 + 134 * r + 6 + 2 * i));
            fromArray.push_back(plain.arrays[r][i]);
        }
        // One side holds 16-bit entries and the other bytes, so equality also shows that the
        // converted entries fit in 0 to 255.
        EXPECT_EQ(fromHs, fromArray) << "plane " << p;
        for (int y = 0; y < kLines; ++y) {
            ASSERT_EQ(CallerLine(fromHs, false, p, y), expected[p][y])
                << "plane " << p << " line " << y;
        }
    }
}

TEST(MatrixExportEndToEnd, HsModeExportsOnePlaneInverted) {
    const testdb::TempDatabase db(DitherDatabase());
    Handle normal;
    const DriverParams normalParams = ParamsFor(db, 0, 0);
    ASSERT_EQ(HT2Init(&normalParams, normal.handle), 0x0104);
    const PlaneDots expected = LibraryDots(normal.handle);

    Handle hsMode;
    // The screen mode alone switches to export here; matrixOutput stays 0.
    const DriverParams params = ParamsFor(db, 256, 0);
    ASSERT_EQ(HT2Init(&params, hsMode.handle), 0);
    ASSERT_EQ(HT2GetHSDitherMatrixSize(hsMode.handle), 2 + 134);
    const std::vector<uint8_t> hs = HsBuffer(hsMode.handle);
    ASSERT_EQ(Field(hs, 0), 1);
    std::vector<int> matrix;
    // Entries start at byte 8, after the record count and the 6-byte record header.
    for (int i = 0; i < 64; ++i) matrix.push_back(Field(hs, 8 + 2 * i));
    // The plane is 2 although the record is number 0, because the HS key has no other plane with a
    // matrix.
    for (int y = 0; y < kLines; ++y)
        ASSERT_EQ(CallerLine(matrix, true, 2, y), expected[2][y]) << "line " << y;
}

}  // namespace
