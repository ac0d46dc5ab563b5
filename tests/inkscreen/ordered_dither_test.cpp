// Ordered dither: the inverse tone table, matrix conversion and widening at
// init, the export path, and the three kernels, each against a plain
// per-pixel model written here.
#include "methods/ordered_dither.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "byte_order.h"
#include "dither_tables.h"
#include "halftone_node_writer.h"
#include "inkcommon.h"
#include "loaded_node.h"

namespace {

using Curve = std::vector<int16_t>;
using Matrix = std::vector<int16_t>;

// Level i sits at 16 i, so the inverse is a division by 16 rounded down: 2000 gives 125.
Curve LinearCurve() {
    Curve c(256);
    for (int i = 0; i < 256; ++i) c[i] = static_cast<int16_t>(16 * i);
    return c;
}

// Non-decreasing, with plateaus, sometimes running past 4095.
Curve RandomCurve(std::mt19937 &rng) {
    Curve c(256);
    c[0] = 0;
    for (int i = 1; i < 256; ++i) {
        // About three steps in ten are flat and the others add at most 39, so the last value
        // cannot exceed 9945 and fits an int16_t.
        const int step = rng() % 10 < 3 ? 0 : static_cast<int>(rng() % 40);
        c[i] = static_cast<int16_t>(c[i - 1] + step);
    }
    return c;
}

// The highest level whose curve value j has reached (for non-decreasing
// curves), found by scanning the curve.
int ModelInverse(const Curve &c, int j) {
    // Stays 0 when no later level is reached. On a plateau the last level with that value wins:
    // with c[3] = c[4] = 40, j = 40 gives at least 4.
    int level = 0;
    for (int i = 1; i < 256; ++i)
        if (c[i] <= j) level = i;
    return level;
}

// Each curve carries its own plane number, so the order of the pairs need not follow the planes.
dbw::Bytes CommonTable(const std::vector<std::pair<int, Curve>> &curves) {
    dbw::HtNode set("HTTCS000");
    set.Int(static_cast<int32_t>(curves.size()));
    for (const auto &[plane, curve] : curves) {
        dbw::HtNode child("HTTRC000");
        child.Int(plane).Int(0).Int(0).Int(4080).ArrayI16(curve);
        set.Child(child);
    }
    return set.Serialize();
}

// With equal cells, a threshold can be probed at any column and row.
Matrix Filled(int16_t t) { return Matrix(64, t); }

Matrix RandomMatrix(std::mt19937 &rng) {
    // Values stay within 0 to 4095, the range that is accepted without the adjust flag.
    Matrix m(64);
    for (auto &t : m) t = static_cast<int16_t>(rng() % 4096);
    return m;
}

bool BitAt(const std::vector<uint8_t> &line, int bit) {
    // Bits count from the left: bit 0 is the top bit of byte 0.
    return (line[bit / 8] >> (7 - bit % 8)) & 1;
}

void SetBit(std::vector<uint8_t> &line, int bit, bool on) {
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (bit % 8));
    // Clears as well as sets, and keeps the other seven bits of the byte.
    line[bit / 8] = static_cast<uint8_t>(on ? line[bit / 8] | mask : line[bit / 8] & ~mask);
}

// One plane's init arguments and tables; closes its state at the end.
struct Plane {
    // Writer output that a test may edit up to the call of Init, which makes the host-order copies
    // from it.
    dbw::Bytes common = CommonTable({{0, LinearCurve()}});
    dbw::Bytes table;
    // Members, because args keeps pointers to them after Init returns.
    dbw::Bytes loadedCommon, loadedTable;  // the two as the method reads them
    MethodInitArgs args{};
    MemBlock states[8]{};
    MemBlock state{};

    // The defaults select the plain kernel: equal resolutions, one bit per dot and two levels.
    explicit Plane(const Matrix &m, uint32_t adjust = 0)
        : table(dbw::DitherMatrixNode(8, 8, {m}, adjust).Serialize()) {
        args.inputResolutionX = args.inputResolutionY = 300;
        args.outputResolutionX = args.outputResolutionY = 300;
        args.bitsPerDot = 1;
        args.levels = 2;
    }
    // Runs after refused inits as well, which works because closing an empty state does nothing.
    ~Plane() { OrderedDitherClose(&state); }

    // Two output dots per input pixel, packed as one 2-bit code. The variant goes into the flags
    // from bit 16 up, and earlier plane flags are overwritten.
    void DoubledWidth(int32_t flags, int32_t variant) {
        args.outputResolutionX = 600;
        args.bitsPerDot = 2;
        args.levels = 4;
        args.planeFlags = flags | (variant << 16);
    }

    // Passes an emptied table as a null pointer, which is how a test asks for a missing table. In
    // the export modes a positive result is the size of the exported node.
    int32_t Init() {
        loadedCommon = testnode::HostOrder(common);
        loadedTable = testnode::HostOrder(table);
        args.commonTables = loadedCommon.empty() ? nullptr : loadedCommon.data();
        args.planeTables = loadedTable.empty() ? nullptr : loadedTable.data();
        args.planeStates = states;
        return OrderedDitherInit(&args, &state);
    }

    // Column x keeps its place in the output, so callers look for bits at (x + k) times the bits
    // per dot and not from 0.
    std::vector<uint8_t> Line(const std::vector<uint8_t> &src, int32_t x, int32_t y,
                              int32_t stride = 1, uint8_t fill = 0) {
        const int32_t count = static_cast<int32_t>(src.size()) / stride;
        // Sized for two bits per dot whatever the kernel, with spare bytes at the end: x = 5 and
        // 24 inputs give 58 / 8 + 2 = 9 bytes.
        std::vector<uint8_t> dst(static_cast<size_t>((x + count) * 2 / 8 + 2), fill);
        EXPECT_EQ(OrderedDitherBinarize(src.data(), dst.data(), count, x, y, stride, &state), 0);
        return dst;
    }

    // The lowest input that prints sub-dot `sub` at (column, row), minus
    // one: the converted threshold.
    int SeenThreshold(int32_t column, int32_t row, int sub = 0) {
        // Tells where the sub-dot's bit lies: with two bits per dot, column 3 starts at bit 6.
        const int bits = args.bitsPerDot == 1 ? 1 : 2;
        for (int v = 0; v < 256; ++v) {
            // A dot prints when the input exceeds the threshold, so a threshold of 125 first
            // prints at 126 and the scan returns 125.
            if (BitAt(Line({static_cast<uint8_t>(v)}, column, row), column * bits + sub))
                return v - 1;
        }
        // No input exceeds 255, so that threshold and a sub-dot that is never printed look the
        // same.
        return 255;
    }
};

TEST(InverseTone, MatchesTheLevelEachValueHasReached) {
    std::mt19937 rng(7);
    std::vector<Curve> curves = {LinearCurve()};
    for (int n = 0; n < 20; ++n) curves.push_back(RandomCurve(rng));
    for (const Curve &c : curves) {
        uint8_t q[kToneLevels];
        InverseToneBuild(c.data(), q);
        for (int j = 0; j < kToneLevels; ++j) ASSERT_EQ(q[j], ModelInverse(c, j)) << "j " << j;
    }
}

TEST(InverseTone, AFallingCurveStopsTheLevelWhereItFalls) {
    // Levels advance only when j meets the next curve value exactly.
    Curve c = LinearCurve();
    // At j = 5 the level becomes 1. The next curve value, 3, is already behind j and can never be
    // met, so the level stays 1 up to the end of the table.
    c[1] = 5;
    c[2] = 3;
    uint8_t q[kToneLevels];
    InverseToneBuild(c.data(), q);
    EXPECT_EQ(q[4], 0);
    EXPECT_EQ(q[5], 1);
    EXPECT_EQ(q[4095], 1);
}

TEST(OrderedDitherInit, ConvertsThresholdsThroughTheInverseCurve) {
    struct Case {
        int16_t t;
        uint32_t adjust;
        int expected;
    };
    // With the flag, values from 2048 up lose 16 before conversion: 2048 becomes 2032 and gives
    // 127, and 4111 becomes 4095 and gives 255. 2000 is below the limit and gives 125 either way.
    const Case cases[] = {
        {2000, 0, 125}, {2000, dbw::kDitherAdjustUpperHalf, 125},
        {2048, 0, 128}, {2048, dbw::kDitherAdjustUpperHalf, 127},
        {4080, 0, 255}, {4111, dbw::kDitherAdjustUpperHalf, 255},
        {0, 0, 0},      {15, 0, 0},
    };
    for (const Case &c : cases) {
        Plane plane(Filled(c.t), c.adjust);
        ASSERT_EQ(plane.Init(), 0) << c.t;
        EXPECT_EQ(plane.SeenThreshold(0, 0), c.expected) << c.t << " adjust " << c.adjust;
    }
}

TEST(OrderedDitherInit, WidensEachThresholdIntoTwoSubDots) {
    // t = 1000 becomes (500, 2532) in sixteenths, whichever adjust flag:
    // converted through C[i] = 16 i that is (31, 158).
    for (uint32_t adjust : {0u, dbw::kDitherAdjustUpperHalf}) {
        // The variant decides whether the lower or the upper half of the pair goes to the left
        // sub-dot.
        for (int variant : {1, 2}) {
            Plane plane(Filled(1000), adjust);
            plane.DoubledWidth(0, variant);
            ASSERT_EQ(plane.Init(), 0);
            const int left = plane.SeenThreshold(3, 2, 0);
            const int right = plane.SeenThreshold(3, 2, 1);
            EXPECT_EQ(left, variant == 1 ? 31 : 158) << "variant " << variant;
            EXPECT_EQ(right, variant == 1 ? 158 : 31) << "variant " << variant;
        }
    }
}

TEST(OrderedDitherInit, SingleSubDotPrintsOnlyTheLeftHalf) {
    Plane plane(Filled(2000));
    plane.DoubledWidth(kPlaneFlagSingleSubDot, 0);
    ASSERT_EQ(plane.Init(), 0);
    // The matrix is not widened here, so the left sub-dot keeps the full threshold, 2000 / 16 =
    // 125.
    EXPECT_EQ(plane.SeenThreshold(5, 0, 0), 125);
    EXPECT_EQ(plane.SeenThreshold(5, 0, 1), 255);  // never
}

// Thresholds in 16ths after widening and adjustment, computed directly and
// converted through the model inverse.
std::vector<int> ModelThresholds(const Matrix &m, const Curve &c, int variant, bool adjust) {
    std::vector<int> wide;
    for (int16_t t : m) {
        if (variant == 0) {
            wide.push_back(t);
            continue;
        }
        // The larger offset with the flag is taken back by the 16 subtracted below: 1000 gives
        // 2548 and then 2532, the same as 500 + 2032 without it.
        const int lower = t / 2, upper = t / 2 + (adjust ? 2048 : 2032);
        wide.push_back(variant == 1 ? lower : upper);
        wide.push_back(variant == 1 ? upper : lower);
    }
    // Adjustment comes after widening. A lower half is at most 2047, so it is never adjusted.
    for (int &t : wide) t = ModelInverse(c, adjust && t >= 2048 ? t - 16 : t);
    return wide;
}

TEST(OrderedDitherInit, RandomMatricesAndCurvesScreenAsTheModel) {
    std::mt19937 rng(11);
    for (int round = 0; round < 24; ++round) {
        const Matrix m = RandomMatrix(rng);
        const Curve c = RandomCurve(rng);
        // Together with the flag on odd rounds, 24 rounds run each of the six combinations four
        // times.
        const int variant = round % 3;
        const bool adjust = round % 2 == 1;
        Plane plane(m, adjust ? dbw::kDitherAdjustUpperHalf : 0);
        // The plane's curve comes second, behind a linear one for plane 4, so taking a curve by
        // position instead of by plane number would fail.
        plane.common = CommonTable({{4, LinearCurve()}, {2, c}});
        plane.args.planeIndex = 2;
        if (variant != 0) plane.DoubledWidth(0, variant);
        ASSERT_EQ(plane.Init(), 0) << "round " << round;

        const std::vector<int> t = ModelThresholds(m, c, variant, adjust);
        // Widened rows hold 16 thresholds, two for each of the 8 columns.
        const int width = variant == 0 ? 8 : 16, bits = variant == 0 ? 1 : 2;
        for (int y = 0; y < 8; ++y) {
            // Three matrix widths, so the repeat across a row is covered too.
            std::vector<uint8_t> src(24);
            for (auto &v : src) v = static_cast<uint8_t>(rng());
            const std::vector<uint8_t> dst = plane.Line(src, 0, y);
            for (int k = 0; k < 24; ++k)
                for (int s = 0; s < bits; ++s)
                    ASSERT_EQ(BitAt(dst, k * bits + s), src[k] > t[y * width + (k % 8) * bits + s])
                        << "round " << round << " line " << y << " column " << k;
        }
    }
}

TEST(OrderedDitherInit, RefusesUnsuitablePlanesAndLeavesTheStateEmpty) {
    struct Case {
        const char *what;
        void (*change)(Plane &);
        int32_t expected;
    };
    // Each case spoils one condition of a plane that would otherwise be accepted. A missing table
    // is an error when screening, but an export answers ERR_SKIP_PLANE so the caller can tell it
    // apart.
    const Case cases[] = {
        {"3 bits per dot", [](Plane &p) { p.args.bitsPerDot = 3; }, ERR_PARAM},
        {"more levels than codes", [](Plane &p) { p.args.levels = 3; }, ERR_PARAM},
        {"fewer than 2 levels", [](Plane &p) { p.args.levels = 1; }, ERR_PARAM},
        {"plain kernel at 2 bits",
         [](Plane &p) {
             // Four levels fit two bits, so the refusal has to come from the unchanged resolution
             // and flags.
             p.args.bitsPerDot = 2;
             p.args.levels = 4;
         },
         ERR_PARAM},
        {"single sub-dot with a 16-wide matrix",
         [](Plane &p) { p.DoubledWidth(kPlaneFlagSingleSubDot, 1); }, ERR_PARAM},
        {"paired kernel with an 8-wide matrix", [](Plane &p) { p.DoubledWidth(0, 0); }, ERR_PARAM},
        {"doubled width at 1 bit",
         [](Plane &p) {
             // The widened matrix remains while the dot goes back to one bit, which cannot hold
             // the two sub-dots.
             p.DoubledWidth(0, 1);
             p.args.bitsPerDot = 1;
             p.args.levels = 2;
         },
         ERR_PARAM},
        {"variant 3", [](Plane &p) { p.DoubledWidth(0, 3); }, ERR_PARAM},
        {"no plane table", [](Plane &p) { p.table.clear(); }, ERR_PARAM},
        {"no curve for the plane", [](Plane &p) { p.args.planeIndex = 1; }, ERR_PARAM},
        {"export without a plane table",
         [](Plane &p) {
             p.table.clear();
             p.args.planeFlags = kPlaneFlagExportHs;
         },
         ERR_SKIP_PLANE},
        {"export of a widened matrix",
         [](Plane &p) { p.args.planeFlags = kPlaneFlagExportPlain | (1 << 16); }, ERR_PARAM},
    };
    for (const Case &c : cases) {
        Plane plane(Filled(100));
        c.change(plane);
        EXPECT_EQ(plane.Init(), c.expected) << c.what;
        // After a refusal there is nothing for the caller to close.
        EXPECT_TRUE(MemBlockIsEmpty(&plane.state)) << c.what;
    }
}

TEST(OrderedDitherInit, RefusesMatrixNodesItCannotUse) {
    const Matrix ok = Filled(100);
    // Leaves out the array so that each case can append its own. The integers are width, height,
    // matrix count, adjust flag, lowest and highest value, in that order.
    auto node = [](int32_t w, int32_t h, int32_t lowest, int32_t highest) {
        return dbw::HtNode("HTDTM000").Int(w).Int(h).Int(1).Int(0).Int(lowest).Int(highest);
    };
    struct Case {
        const char *what;
        dbw::Bytes table;
    };
    // The first value above each limit: 4096 without the flag, and 4112 with it, since 4112 - 16
    // is 4096. The bad cells sit first, last and in between, so a check that skips an end is
    // noticed.
    Matrix negative = ok, above = ok, aboveAdjusted = ok;
    negative[9] = -1;
    above[63] = 4096;
    aboveAdjusted[0] = 4112;
    const Case cases[] = {
        {"other name", dbw::HtNode("HTDTM001")
                           .Int(8)
                           .Int(8)
                           .Int(1)
                           .Int(0)
                           .Int(0)
                           .Int(4080)
                           .ArrayI16(ok)
                           .Serialize()},
        {"16 wide", dbw::DitherMatrixNode(16, 8, {Matrix(128, 100)}).Serialize()},
        {"two matrices", dbw::DitherMatrixNode(8, 8, {ok, ok}).Serialize()},
        {"lowest value 1", node(8, 8, 1, 4080).ArrayI16(ok).Serialize()},
        {"highest value 4000", node(8, 8, 0, 4000).ArrayI16(ok).Serialize()},
        {"unsigned elements",
         node(8, 8, 0, 4080).ArrayU16(std::vector<uint16_t>(64, 100), false).Serialize()},
        {"byte elements", node(8, 8, 0, 4080).ArrayI8(std::vector<int8_t>(64, 1)).Serialize()},
        {"count item disagrees", dbw::HtNode("HTDTM000")
                                     .Int(8)
                                     .Int(8)
                                     .Int(2)
                                     .Int(0)
                                     .Int(0)
                                     .Int(4080)
                                     .ArrayI16(ok)
                                     .Serialize()},
        {"negative threshold", dbw::DitherMatrixNode(8, 8, {negative}).Serialize()},
        {"threshold 4096", dbw::DitherMatrixNode(8, 8, {above}).Serialize()},
        {"threshold 4112 adjusted",
         dbw::DitherMatrixNode(8, 8, {aboveAdjusted}, dbw::kDitherAdjustUpperHalf).Serialize()},
    };
    for (const Case &c : cases) {
        // Screening and export have to refuse the same nodes, so each case runs through both.
        for (int32_t exportFlags : {0, kPlaneFlagExportPlain}) {
            Plane plane(ok);
            plane.table = c.table;
            plane.args.planeFlags = exportFlags;
            EXPECT_EQ(plane.Init(), ERR_PARAM) << c.what << " export " << exportFlags;
            EXPECT_TRUE(MemBlockIsEmpty(&plane.state)) << c.what;
        }
    }
}

TEST(OrderedDitherInit, RefusesAMatrixThatRunsPastItsNode) {
    Plane plane(Filled(100));
    // The matrix is item 7, so its data offset is stored at byte 76.
    const uint32_t matrixOffsetField = 16 + 7 * 8 + 4;
    // Leaves 64 bytes for a matrix of 128. Written little-endian because Init has not yet made its
    // host-order copy.
    StoreLe32(plane.table.data() + matrixOffsetField,
              static_cast<uint32_t>(plane.table.size() - 64));
    EXPECT_EQ(plane.Init(), ERR_PARAM);
}

// Exports the plane and returns the exported node.
dbw::Bytes Exported(Plane &plane) {
    const int32_t size = plane.Init();
    EXPECT_GT(size, 0);
    if (size <= 0) return {};
    dbw::Bytes out(static_cast<size_t>(size));
    EXPECT_EQ(OrderedDitherExport(out.data(), &plane.state), 0);
    return out;
}

int16_t ExportedValue(const dbw::Bytes &node, int i) {
    // The matrix starts at 96, after the 16-byte header, eight 8-byte items and 16 bytes for the
    // name.
    return LoadHost<int16_t>(&node[96 + 2 * i]);
}

TEST(OrderedDitherExport, CopiesTheNodeWithItsMatrixConverted) {
    Matrix m = Filled(2000);
    m[1] = 2048;
    Plane plane(m, dbw::kDitherAdjustUpperHalf);
    plane.args.planeFlags = kPlaneFlagExportPlain;
    const dbw::Bytes node = Exported(plane);
    ASSERT_EQ(node.size(), 224u);
    // Compares everything up to the adjust value, that is the header, the first four items and the
    // adjust item's tag: 52 bytes.
    EXPECT_EQ(std::memcmp(node.data(), plane.loadedTable.data(), 16 + 4 * 8 + 4), 0);
    // The exported values are already adjusted, so a flag left set would call for the adjustment
    // twice.
    EXPECT_EQ(LoadHost<uint32_t>(&node[16 + 4 * 8 + 4]), 0u) << "adjust flag cleared";
    EXPECT_EQ(ExportedValue(node, 0), 125);
    // 2048 loses 16 through the adjustment, and 2032 converts to 127.
    EXPECT_EQ(ExportedValue(node, 1), 127);
    EXPECT_EQ(ExportedValue(node, 63), 125);
}

TEST(OrderedDitherExport, InvertsInHsModeAndWithTheScreenOption) {
    struct Case {
        int32_t flags;
        int16_t expected;
    };
    // Inverted means 255 - 125 = 130. HS mode inverts by itself and the screen option does not
    // turn that back; in the plain mode the option is what inverts.
    const Case cases[] = {
        {kPlaneFlagExportHs, 130},
        {kPlaneFlagExportHs | kPlaneFlagScreenOption, 130},
        {kPlaneFlagExportPlain, 125},
        {kPlaneFlagExportPlain | kPlaneFlagScreenOption, 130},
    };
    for (const Case &c : cases) {
        Plane plane(Filled(2000));
        plane.args.planeFlags = c.flags;
        EXPECT_EQ(ExportedValue(Exported(plane), 17), c.expected) << "flags " << c.flags;
    }
}

// An empty state makes export and screening fail, while closing it is allowed.
TEST(OrderedDitherExport, NeedsAState) {
    MemBlock empty{};
    uint8_t out[8];
    EXPECT_EQ(OrderedDitherExport(out, &empty), ERR_PARAM);
    EXPECT_EQ(OrderedDitherBinarize(out, out, 1, 0, 0, 1, &empty), ERR_PARAM);
    OrderedDitherClose(&empty);
    EXPECT_TRUE(MemBlockIsEmpty(&empty));
}

// A state over hand-made converted thresholds, for the kernel sweeps.
struct KernelFixture {
    std::vector<uint8_t> cells;
    // Built by hand, with the matrix pointer aimed at cells and the state at this member. Nothing
    // here was allocated by Init, so the fixture does not call OrderedDitherClose.
    DitherState dither{};
    MemBlock state{};

    KernelFixture(DitherKernel kernel, int width, std::mt19937 &rng) : cells(width * 8 * 2) {
        // Thresholds are already converted, so they stay within 0 to 255 in 16-bit cells.
        for (int i = 0; i < width * 8; ++i) StoreHost<int16_t>(&cells[2 * i], rng() % 256);
        dither.kernel = kernel;
        dither.matrix.data = cells.data();
        state.data = &dither;
    }
    // For the 16-wide matrix of the paired kernel; T8 reads the 8-wide one that the other two
    // kernels use.
    int T(int row, int column) const { return LoadHost<int16_t>(&cells[2 * (row * 16 + column)]); }
    int T8(int row, int column) const { return LoadHost<int16_t>(&cells[2 * (row * 8 + column)]); }
};

// The plain kernel writes one bit per dot and the other two write two. The paired kernel is the
// one that has a threshold for each sub-dot.
enum class Kind { kPlain, kSingleSubDot, kPaired };

TEST(OrderedDitherKernels, SpansOfAnyPlacementMatchThePerPixelRule) {
    std::mt19937 rng(3);
    for (Kind kind : {Kind::kPlain, Kind::kSingleSubDot, Kind::kPaired}) {
        const DitherKernel kernel = kind == Kind::kPlain          ? DitherPlainKernel
                                    : kind == Kind::kSingleSubDot ? DitherSingleSubDotKernel
                                                                  : DitherPairedKernel;
        KernelFixture f(kernel, kind == Kind::kPaired ? 16 : 8, rng);
        const int bits = kind == Kind::kPlain ? 1 : 2;
        for (int round = 0; round < 400; ++round) {
            // Starts from 0 to 20 cover each bit position within a byte and starts beyond the
            // first bytes.
            const int x = static_cast<int>(rng() % 21);
            // The first 40 rounds use counts 0 to 8, so empty spans and spans inside a single byte
            // are sure to occur.
            const int count = round < 40 ? round % 9 : static_cast<int>(rng() % 70);
            const int stride = std::vector<int>{1, 1, 3, 4, 7}[rng() % 5];
            const int y = static_cast<int>(rng() % 40);
            // The extra byte keeps the vector non-empty when count is 0.
            std::vector<uint8_t> src(static_cast<size_t>(count * stride + 1));
            for (auto &v : src) v = static_cast<uint8_t>(rng());
            // The longest span ends at column 89, which is 178 bits or 23 bytes, so 24 are enough.
            std::vector<uint8_t> dst(24);
            // A random background shows both a bit changed outside the span and a bit inside it
            // that was not cleared.
            for (auto &v : dst) v = static_cast<uint8_t>(rng());

            std::vector<uint8_t> expected = dst;
            for (int k = x; k < x + count; ++k) {
                const int v = src[static_cast<size_t>((k - x) * stride)];
                // The matrix column follows the position on the page, not the distance from the
                // start of the span.
                const int row = y % 8, col = k % 8;
                const bool left =
                    kind == Kind::kPaired ? v > f.T(row, 2 * col) : v > f.T8(row, col);
                SetBit(expected, k * bits, left);
                // The single sub-dot kernel must still write the second bit, as 0, over the random
                // background.
                if (bits == 2)
                    SetBit(expected, k * bits + 1,
                           kind == Kind::kPaired && v > f.T(row, 2 * col + 1));
            }
            ASSERT_EQ(OrderedDitherBinarize(src.data(), dst.data(), count, x, y, stride, &f.state),
                      0);
            ASSERT_EQ(dst, expected) << "kind " << static_cast<int>(kind) << " x " << x << " count "
                                     << count << " stride " << stride;
        }
    }
}

TEST(OrderedDitherKernels, ComparesEveryInputWithEveryThresholdAsUnsignedBytes) {
    std::mt19937 rng(5);
    KernelFixture f(DitherPlainKernel, 8, rng);
    std::vector<uint8_t> src(256);
    for (int v = 0; v < 256; ++v) src[v] = static_cast<uint8_t>(v);
    // A signed byte comparison would pass for small values and fail from 128 up, where 200 would
    // read as -56 and lose against 100.
    for (int t = 0; t < 256; ++t) {
        // The state points at these cells, so refilling them changes the threshold without a new
        // set-up.
        for (int c = 0; c < 64; ++c) StoreHost<int16_t>(&f.cells[2 * c], static_cast<int16_t>(t));
        std::vector<uint8_t> dst(32, 0);
        // Passing t as the line also moves through the rows, which makes no difference because the
        // cells are equal.
        ASSERT_EQ(OrderedDitherBinarize(src.data(), dst.data(), 256, 0, t, 1, &f.state), 0);
        for (int v = 0; v < 256; ++v) ASSERT_EQ(BitAt(dst, v), v > t) << v << " vs " << t;
    }
}

}  // namespace
