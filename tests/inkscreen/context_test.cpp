// The halftone context: open and close, set-up for a print mode and its
// failures, reset, and the dot-depth query.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "dither_tables.h"
#include "halftone_database.h"
#include "handle.h"
#include "inkscreen.h"
#include "inkscreen_tooling.h"
#include "methods/dot_history.h"
#include "print_mode.h"

namespace {

using htdb::Plane;

// Exercises the context through its public calls, each time against a temporary database built for
// the test. The usual path is to adjust a set of tables, write them, adjust the driver parameters,
// initialise the handle and binarise a short line to see which planes work. The handle and the
// parameters live in the fixture and carry over between set-ups within a test, which is how resets
// are checked. Separate tests cover the mapping of types to methods, the plane flags, the
// dot-depth query and the tone curve lookup; these need no initialised handle.
constexpr uint16_t kHistoryTable = 10;
// Present in the database, but no plane of the basic mode uses it; the matrix export and component
// tests point planes at it.
constexpr uint16_t kDitherTable = 20;

// Builds the valid mode the tests start from: planes 0 to 3 at 2 bits and 4 levels, the other four
// left at their defaults and so disabled. Tests copy it and change single entries.
htdb::Tables HistoryModeTables() {
    htdb::Tables t;
    dbw::ModeRecordRecipe record;
    record.commonTableId = htdb::kCommonTableId;
    for (int i = 0; i < 4; ++i) record.planes[i] = Plane(2, 4, kHistoryTable);
    t.records.push_back(record);
    // The common table must stay the first halftone entry, because the tone curve test replaces it
    // through front(). It holds eight linear curves, one for each possible plane.
    t.halftone.emplace_back(htdb::kCommonTableId, htdb::CommonTable(std::vector<dbw::ToneCurve>(
                                                      8, dbw::LinearToneCurve())));
    t.halftone.emplace_back(kHistoryTable,
                            dbw::HistoryDiffusionNode(dbw::HistoryTables()).Serialize());
    t.halftone.emplace_back(
        kDitherTable,
        dbw::DitherMatrixNode(8, 8, {dbw::ThresholdsFromRanks(dbw::BayerRanks(8))}).Serialize());
    return t;
}

// Opens a handle before each test and closes it afterwards. The destructor body runs before the
// members are destroyed, so the handle is closed while the database still exists.
class ContextTest : public ::testing::Test {
  protected:
    // EXPECT is used because the ASSERT macros return from the function, which a constructor does
    // not allow.
    ContextTest() { EXPECT_EQ(HT2Open(&handle_), 0); }
    ~ContextTest() override { HT2Close(handle_); }

    // Replaces the database and sets all parameters afresh, so changes to params_ have to come
    // after this call or they are lost.
    void Write(const htdb::Tables &tables) {
        db_ = htdb::Write(tables);
        params_ = db_->Params(0);
        params_.maxWidth = 64;
    }
    // HT2Binary on one plane of a 4-ink line; 0 when it ran.
    int32_t BinarizePlane(int32_t plane) {
        // Eight pixels of four inks take 32 bytes. Four output bytes are more than the two that 8
        // dots need at 2 bits.
        uint8_t pixels[4 * 8] = {}, dots[4] = {};
        return HT2Binary(pixels, dots, 13, plane, 8, 0, 0, 0, 0, 0, 0, handle_);
    }

    // Keeps the temporary database alive for as long as params_ refers to it.
    std::unique_ptr<testdb::TempDatabase> db_;
    DriverParams params_{};
    HalftoneHandle *handle_ = nullptr;
};

// Works without the fixture, so that it sees the handle exactly as HT2Open leaves it: tagged as
// open, but with no set-up done. Binarising in that state is refused.
TEST(ContextLifecycle, OpenAndCloseHandleNullsAndFreshHandles) {
    EXPECT_EQ(HT2Open(nullptr), ERR_PARAM);
    HT2Close(nullptr);
    HalftoneHandle *handle = nullptr;
    ASSERT_EQ(HT2Open(&handle), 0);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->openTag, kHandleOpenTag);
    EXPECT_EQ(handle->initState, 0u);
    uint8_t dots[4] = {};
    EXPECT_EQ(HT2Binary(dots, dots, 11, 3, 1, 0, 0, 0, 0, 0, 0, handle), ERR_PARAM);
    HT2Close(handle);  // never initialised
}

TEST_F(ContextTest, InitReportsDeepestDepthAndPlaneCount) {
    Write(HistoryModeTables());
    // The result packs the deepest dot depth into the high byte and the number of active planes
    // into the low byte: 2 bits and 4 planes give 0x0204.
    EXPECT_EQ(HT2Init(&params_, handle_), 0x0204);
    EXPECT_EQ(handle_->initState, kInitStatePlanes);
    EXPECT_EQ(handle_->formatCode, kNoFormatCode);
    EXPECT_EQ(BinarizePlane(0), 0);
    EXPECT_EQ(BinarizePlane(4), ERR_PARAM);  // disabled plane

    // Set up again through the component entry, which first resets.
    EXPECT_EQ(HT2InitComponent(&params_, handle_), 0x0204);
    EXPECT_EQ(handle_->initState, kInitStateComponent);
    EXPECT_EQ(handle_->formatCode, kNoFormatCode);
    EXPECT_EQ(BinarizePlane(3), 0);
}

TEST_F(ContextTest, ModeWithoutPlanesInitialisesButBinarisesNothing) {
    htdb::Tables t = HistoryModeTables();
    for (auto &plane : t.records[0].planes) plane.bitsPerDot = 0;
    Write(t);
    // No depth and no planes pack to 0, which still counts as success because failures are
    // negative.
    EXPECT_EQ(HT2Init(&params_, handle_), 0);
    for (int32_t p = 0; p < 8; ++p) EXPECT_EQ(BinarizePlane(p), ERR_PARAM) << p;
}

TEST_F(ContextTest, PassesDriverParamsToTheMethods) {
    htdb::Tables t = HistoryModeTables();
    // The record key and the parameter must change together, or the mode lookup would find no
    // record.
    t.records[0].key.screenMode = 3;
    Write(t);
    params_.screenMode = 3;
    // A band height without band mode is refused, so both are set.
    params_.bandMode = 1;
    params_.bandHeight = 40000;  // unsigned: stays positive
    ASSERT_GT(HT2Init(&params_, handle_), 0);
    const auto *state = static_cast<const HistoryDiffusionState *>(handle_->states[0].data);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->bandHeight, 40000);
    // The line width of 64 plus four extra entries.
    EXPECT_EQ(state->errorLineLength, 68);

    // Resolutions are signed: 2 x 20000 is not the word 40000 (-25536), so
    // this is no doubled-width mode, and ink 100 prints the 4-level code 1
    // rather than the left sub-dot (code 2).
    params_.inputResolutionX = 20000;
    params_.outputResolutionX = static_cast<int16_t>(40000);
    params_.inputResolutionY = params_.outputResolutionY = 600;
    ASSERT_GT(HT2Init(&params_, handle_), 0);
    const uint8_t pixel[4] = {100, 0, 0, 0};
    uint8_t dot = 0;
    ASSERT_EQ(HT2Binary(pixel, &dot, 13, 0, 1, 0, 0, 0, 0, 0, 0, handle_), 0);
    // Code 1 in the top two bits of the byte is 0x40. Had the mode been taken for doubled width,
    // code 2 would have given 0x80.
    EXPECT_EQ(dot, 0x40);

    params_.matrixOutput = 1;  // plain matrix export: the error line never clears
    ASSERT_GT(HT2Init(&params_, handle_), 0);
    // The set-up above rebuilt the states, so the earlier pointer must not be used again.
    state = static_cast<const HistoryDiffusionState *>(handle_->states[0].data);
    EXPECT_EQ(state->bandHeight, -1);
}

TEST_F(ContextTest, MatrixExportModeExportsAndSkipsPlanes) {
    htdb::Tables t = HistoryModeTables();
    t.records[0].key.screenMode = 256;
    t.records[0].planes[0] = Plane(1, 2, kDitherTable, 0);
    t.records[0].planes[1] = Plane(1, 2, 0, 0);  // no table: dropped quietly
    // Planes 2 and 3 are switched off because their diffusion method refuses this export, and the
    // whole set-up would fail with it.
    for (int i = 2; i < 4; ++i) t.records[0].planes[i] = Plane(0, 0, 0, 0);
    Write(t);
    params_.screenMode = 256;
    // An exporting mode returns 0 although one plane is active; the count shows up only in
    // activePlanes.
    ASSERT_EQ(HT2Init(&params_, handle_), 0);
    EXPECT_EQ(handle_->activePlanes, 1);
    EXPECT_FALSE(MemBlockIsEmpty(&handle_->exportBlocks[0]));
    EXPECT_TRUE(MemBlockIsEmpty(&handle_->states[0]));  // an exporting plane keeps no state
    EXPECT_TRUE(MemBlockIsEmpty(&handle_->exportBlocks[1]));
    EXPECT_EQ(BinarizePlane(0), ERR_PARAM);
    EXPECT_EQ(BinarizePlane(1), ERR_PARAM);
}

// One way to make set-up fail. The spoiler may touch the tables, the parameters or both, and
// component selects HT2InitComponent in place of HT2Init.
struct SetUpFailure {
    const char *name;
    std::function<void(htdb::Tables &, DriverParams &)> spoil;
    int32_t expected;  // 1: what ModeRecordRead itself reports
    bool component = false;
};

// Each entry starts from the working mode. Types 4 and 307 map to no method, and type 4 is refused
// even on plane 6, which prints nothing. Type 306 does map to a method, but one that HT2Init turns
// down with its own error. A table that is absent from the database gives ERR_FILE, while a common
// table id of zero is a parameter error.
const SetUpFailure kFailures[] = {
    {"unknown_type_on_unused_plane",
     [](htdb::Tables &t, DriverParams &) { t.records[0].planes[6] = Plane(0, 0, 0, 4); },
     ERR_PARAM},
    {"type_past_method_table",
     [](htdb::Tables &t, DriverParams &) { t.records[0].planes[1].halftoneType = 307; }, ERR_PARAM},
    {"component_method_under_init",
     [](htdb::Tables &t, DriverParams &) { t.records[0].planes[2].halftoneType = 306; },
     ERR_COMPONENT_ONLY},
    {"export_and_matrix_output",
     [](htdb::Tables &, DriverParams &p) {
         p.screenMode = 256;
         p.matrixOutput = 1;
     },
     ERR_PARAM},
    {"bands_without_band_mode", [](htdb::Tables &, DriverParams &p) { p.bandHeight = 16; },
     ERR_PARAM},
    {"database_missing",
     [](htdb::Tables &, DriverParams &p) { std::strcpy(p.databaseName, "absent.db"); }, ERR_PARAM},
    {"unknown_table_version", [](htdb::Tables &t, DriverParams &) { t.version = 3; }, ERR_PARAM},
    {"no_record_for_mode", [](htdb::Tables &, DriverParams &p) { p.modeSelect1 = 9; }, 1},
    {"common_table_missing",
     [](htdb::Tables &t, DriverParams &) { t.records[0].commonTableId = 77; }, ERR_FILE},
    {"common_table_id_zero",
     [](htdb::Tables &t, DriverParams &) { t.records[0].commonTableId = 0; }, ERR_PARAM},
    {"plane_table_missing",
     [](htdb::Tables &t, DriverParams &) { t.records[0].planes[3].tableId = 99; }, ERR_FILE},
    {"method_refuses_plane",
     [](htdb::Tables &t, DriverParams &) { t.records[0].planes[3].levels = 1; }, ERR_PARAM},
    {"diffusion_under_hs_export",
     [](htdb::Tables &t, DriverParams &p) {
         // The key follows the parameter so that the record is found and the refusal comes from
         // the diffusion planes.
         t.records[0].key.screenMode = 256;
         p.screenMode = 256;
     },
     ERR_PARAM},
    {"component_method_refuses_plane",
     [](htdb::Tables &t, DriverParams &) {
         // Goes through the component entry because HT2Init would stop at type 306 with
         // ERR_COMPONENT_ONLY before the method saw the plane.
         t.records[0].planes[2] = Plane(2, 4, kDitherTable, 306);
     },
     ERR_PARAM, true},
};

// Adds the failure parameter to the context fixture, so each case gets its own handle.
class SetUpFailureTest : public ContextTest, public ::testing::WithParamInterface<SetUpFailure> {};

// Every failure resets the context: a handle that worked before refuses to
// binarise afterwards.
TEST_P(SetUpFailureTest, FailsAndResetsTheContext) {
    htdb::Tables t = HistoryModeTables();
    Write(t);
    // A working set-up comes first, so the checks at the end show that old state was cleared and
    // not merely that none was made.
    ASSERT_EQ(HT2Init(&params_, handle_), 0x0204);
    ASSERT_EQ(BinarizePlane(0), 0);

    // The spoilers only assign, so running one on tables and parameters
    // separately gives both their spoiled form.
    htdb::Tables spoiled = t;
    DriverParams unused{};
    // Takes the spoiled tables and drops the parameters, because Write is about to overwrite
    // params_ anyway.
    GetParam().spoil(spoiled, unused);
    Write(spoiled);
    // Runs after Write so that the spoiled parameters survive. The tables changed here are not
    // written again.
    GetParam().spoil(t, params_);
    int32_t expected = GetParam().expected;
    // The value 1 stands for the error of the record lookup, which is asked directly with the same
    // spoiled parameters. It must be negative, or the case would not be a failure at all.
    if (expected == 1) {
        ModeRecord record;
        expected = ModeRecordRead(&params_, &record);
        ASSERT_LT(expected, 0);
    }
    const int32_t result =
        GetParam().component ? HT2InitComponent(&params_, handle_) : HT2Init(&params_, handle_);
    EXPECT_EQ(result, expected);
    EXPECT_EQ(handle_->initState, 0u);
    EXPECT_EQ(handle_->activePlanes, 0);
    for (int32_t p = 0; p < 8; ++p) {
        EXPECT_TRUE(MemBlockIsEmpty(&handle_->states[p])) << p;
        EXPECT_EQ(handle_->slots[p].bitsPerDot, 0) << p;
    }
    // Plane 0 binarised before the failed set-up, so a refusal now proves the reset.
    EXPECT_EQ(BinarizePlane(0), ERR_PARAM);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetUpFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto &info) { return info.param.name; });

TEST_F(ContextTest, InitRefusesMissingArguments) {
    Write(HistoryModeTables());
    EXPECT_EQ(HT2Init(&params_, nullptr), ERR_PARAM);
    EXPECT_EQ(HT2InitComponent(&params_, nullptr), ERR_PARAM);
    EXPECT_EQ(HT2Init(nullptr, handle_), ERR_PARAM);
    EXPECT_EQ(handle_->initState, 0u);
}

TEST(MethodMapping, MapsHalftoneTypesToMethodIndices) {
    // The 300 range does not simply repeat the low types: 0 and 300 share method 0, and 3 and 303
    // share method 3, but 1 gives method 2 while 301 gives method 1. The entries with -1 probe the
    // gaps and the values next to each valid range.
    const std::pair<int32_t, int32_t> cases[] = {
        {0, 0},    {256, 0},  {1, 2},    {2, 1},    {3, 3},    {5, 4},   {7, 5},
        {300, 0},  {301, 1},  {303, 3},  {306, 6},  {4, -1},   {6, -1},  {8, -1},
        {255, -1}, {257, -1}, {299, -1}, {307, -1}, {511, -1}, {-1, -1},
    };
    for (const auto &[type, index] : cases) EXPECT_EQ(MethodIndexOfType(type), index) << type;
}

TEST(PlaneFlags, AssemblesEntryBitsExportModesAndScreenOption) {
    struct Case {
        int32_t flags, variant, screenMode, matrixOutput, screenOption, expected;
    };
    // The low bits come from the entry, the variant sits from bit 16 up, and the export and option
    // bits lie between. A variant of 0x1F keeps four bits and gives 0xF0000. In the row expecting
    // 0x90605, variant 9 gives 0x90000, plain export 0x200, the non-zero option 0x400 and the
    // flags 5. A matrixOutput of 2 sets nothing.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0},          {0xF, 0, 0, 0, 0, 0x7},  // only the entry's three flag bits
        {1, 0x1F, 0, 0, 0, 0xF0001}, {0, 0, 256, 0, 0, 0x100},
        {0, 0, 256, 1, 0, 0x100},  // HS export excludes the plain one
        {0, 0, 2, 1, 0, 0x200},      {0, 0, 0, 2, 0, 0},
        {5, 9, 0, 1, -1, 0x90605},   {2, 3, 256, 0, 2, 0x30502},
    };
    for (const Case &c : cases) {
        HalftonePlaneEntry entry{};
        entry.flags = c.flags;
        entry.planeVariant = c.variant;
        DriverParams params{};
        params.screenMode = static_cast<int16_t>(c.screenMode);
        params.matrixOutput = static_cast<int16_t>(c.matrixOutput);
        params.screenOption = static_cast<int16_t>(c.screenOption);
        EXPECT_EQ(PlaneFlagsOf(entry, &params), c.expected)
            << c.flags << " " << c.variant << " " << c.screenMode << " " << c.matrixOutput;
    }
}

// --- Dot-depth query -----------------------------------------------------

class BinParmTest : public ContextTest {
  protected:
    // Mixes depths 1 and 2 with a disabled plane between active ones, so that a query which packed
    // the planes together would be noticed. The second record, for screen mode 2, is a copy of the
    // first.
    BinParmTest() {
        htdb::Tables t = HistoryModeTables();
        const int32_t bits[8] = {1, 2, 0, 2, 0, 0, 0, 0};
        for (int i = 0; i < 8; ++i) t.records[0].planes[i] = Plane(bits[i], 2, kHistoryTable);
        dbw::ModeRecordRecipe exported = t.records[0];
        exported.key.screenMode = 2;
        t.records.push_back(exported);
        Write(t);
        // The fill shows up any field that the query leaves unwritten.
        std::memset(&record_, 0x55, sizeof record_);
    }
    BinParmRecord record_;
};

TEST_F(BinParmTest, ReportsDeepestOrOwnDepthPerPlane) {
    ASSERT_EQ(HT2GetBinParm(0, &params_, &record_), 0);
    EXPECT_EQ(record_.activePlanes, 3);
    // The 1-bit plane 0 reports 2 here, the deepest depth of the mode, while disabled planes stay
    // at 0. The per-plane query below gives plane 0 its own depth of 1.
    const int16_t deepest[8] = {2, 2, 0, 2, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(record_.planes[i].bitsPerDot, deepest[i]) << i;
        EXPECT_EQ(std::memcmp(record_.planes[i].reserved, BinParmPlane{}.reserved, 18), 0);
    }
    ASSERT_EQ(HT2GetBinParm(HT2_BINPARM_PER_PLANE, &params_, &record_), 0);
    const int16_t own[8] = {1, 2, 0, 2, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(record_.planes[i].bitsPerDot, own[i]) << i;
}

TEST_F(BinParmTest, MatrixModesReportNothing) {
    const BinParmRecord zero{};
    for (const auto &[screenMode, matrixOutput] : {std::pair{256, 0}, {0, 1}, {2, 1}}) {
        params_.screenMode = static_cast<int16_t>(screenMode);
        params_.matrixOutput = static_cast<int16_t>(matrixOutput);
        // Refilled on each pass, because the zeros from the previous one would hide a query that
        // wrote nothing.
        std::memset(&record_, 0x55, sizeof record_);
        ASSERT_EQ(HT2GetBinParm(0, &params_, &record_), 0);
        EXPECT_EQ(std::memcmp(&record_, &zero, sizeof zero), 0) << screenMode;
    }
    // Matrix output with another screen mode is an ordinary query (none here).
    params_.screenMode = 1;
    // matrixOutput is still 1 from the last pass. Screen mode 1 has no record, so the ordinary
    // lookup fails where a matrix mode would have returned zeros.
    EXPECT_LT(HT2GetBinParm(0, &params_, &record_), 0);
}

TEST_F(BinParmTest, RefusesMissingArgumentsAndUnreadableTables) {
    EXPECT_EQ(HT2GetBinParm(0, &params_, nullptr), ERR_PARAM);
    EXPECT_EQ(HT2GetBinParm(0, nullptr, &record_), ERR_PARAM);
    std::strcpy(params_.databaseName, "absent.db");
    EXPECT_EQ(HT2GetBinParm(0, &params_, &record_), ERR_PARAM);
}

}  // namespace

// The curve a plane halftones through, as the tools read it for their tone
// figures: each plane's own curve from the mode's common table.
TEST_F(ContextTest, PlaneToneCurveIsThePlanesOwnCurve) {
    htdb::Tables tables = HistoryModeTables();
    std::vector<dbw::ToneCurve> curves(8, dbw::LinearToneCurve());
    // Only plane 2 gets a different curve, so reading the wrong index for plane 0 or 2 can be told
    // apart.
    curves[2] = dbw::GammaToneCurve(2.2);
    tables.halftone.front().second = htdb::CommonTable(curves);
    Write(tables);
    int16_t curve[256] = {};
    for (int32_t plane : {0, 2}) {
        ASSERT_EQ(HalftonePlaneToneCurve(&params_, plane, curve), 0) << plane;
        EXPECT_TRUE(std::equal(curve, curve + 256, curves[size_t(plane)].begin())) << plane;
    }
    // The table has curves 0 to 7.
    EXPECT_EQ(HalftonePlaneToneCurve(&params_, 9, curve), ERR_PARAM);  // no such curve
    EXPECT_EQ(HalftonePlaneToneCurve(nullptr, 0, curve), ERR_PARAM);
}
