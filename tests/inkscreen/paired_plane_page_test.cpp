// A six-ink page with two paired planes, set up from a database by
// HT2InitComponent and driven through HT2BinaryComponent: the pairs (0, 4)
// and (1, 5) run the paired-plane method, planes 2 and 3 dot-history
// diffusion, each against its model, over spans that differ per plane and
// line sequences that keep and clear the error lines.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "container.h"
#include "diffusion_fixture.h"
#include "history_model.h"
#include "inkscreen.h"
#include "mode_table_writer.h"
#include "paired_plane_model.h"
#include "temp_database.h"

namespace {

using pairtest::Curve;

constexpr int kPlanes = 6;
constexpr int kFormat = 16;  // six bytes a pixel, plane p at byte p
// At 83 dots the last byte of a line is partly used in both dot widths: 83 bits take 11 bytes and
// 166 bits take 21.
constexpr int kMaxWidth = 83;
constexpr int kBandHeight = 16;
constexpr uint16_t kCommonId = 1;
constexpr int32_t kPairType = 306;
constexpr int32_t kHistoryType = 5;

struct PlaneDef {
    int32_t halftoneType;
    int32_t bits, levels;
    uint16_t tableId;
};

const PlaneDef kPlaneDefs[kPlanes] = {
    {kPairType, 2, 4, 40},    {kPairType, 1, 2, 42}, {kHistoryType, 1, 2, 50},
    {kHistoryType, 2, 4, 51}, {kPairType, 2, 4, 41}, {kPairType, 1, 2, 43},
};

// A full scale of 4080 is 16 × 255, so these samples are in sixteenths of a level; the curves of
// planes 4 and 5 have full scales of 255 and 510 instead.
Curve FromSixteenths(int32_t plane, const dbw::ToneCurve &curve) {
    Curve c{plane, 4080, {}};
    for (int16_t v : curve) c.samples.push_back(static_cast<uint16_t>(v));
    return c;
}

struct Page {
    std::vector<Curve> curves;
    std::array<dbw::PairedPlaneTable, 2> darkLight;  // pair (0, 4), form 1
    std::array<dbw::PairedPlaneTable, 2> basic;      // pair (1, 5), form 0
    dbw::HistoryTables history[2];                   // planes 2 and 3
    dbw::DatabaseWriter writer;

    Page() {
        curves = {FromSixteenths(0, dbw::GammaToneCurve(1.0)),
                  FromSixteenths(1, dbw::GammaToneCurve(1.8)),
                  FromSixteenths(2, dbw::GammaToneCurve(1.0)),
                  FromSixteenths(3, dbw::GammaToneCurve(1.4)),
                  {4,
                   255,
                   {0, 3, 9, 20, 31, 50, 64, 80, 99, 110, 128, 150, 170, 190, 211, 230, 250, 255}},
                  {5, 510, {0, 60, 200, 510}}};
        dbw::DarkLightPairRecipe recipe;
        recipe.pair = {0, 4};
        recipe.grid.darkCodes = recipe.grid.lightCodes = dbw::EvenCodeValues(4);
        recipe.noiseSide = 8;
        darkLight = dbw::DarkLightPairTables(recipe);
        // The thresholds run from -6 to 6 and start again at i = 13. They go into plane 4's table,
        // the one whose thresholds the pair uses.
        for (int i = 0; i < 512; ++i)
            darkLight[1].pairThreshold[i] = static_cast<int8_t>(i % 13 - 6);
        basic = {pairtest::BasicTable(0, 1, 5), pairtest::BasicTable(0, 1, 5)};
        basic[1].noise = {4, -4, 9, 0, -9, 2, 5, -1, 0, 3, -6, 8, 1, -9, 4};
        std::mt19937 rng(306);
        history[0] = historytest::RandomTables(rng);
        history[1] = historytest::RandomTables(rng, 7, 2);

        dbw::ModeRecordRecipe record;
        record.commonTableId = kCommonId;
        for (int p = 0; p < kPlanes; ++p) {
            const PlaneDef &d = kPlaneDefs[p];
            // The record takes the level count before the dot width, the reverse of PlaneDef.
            record.planes[p] = {0, d.levels, d.bits, d.tableId, d.halftoneType, 0};
        }
        dbw::ModeTableRecipe modes;
        modes.records = {record};
        writer.Add(kBlobTypeModes, 1000, dbw::WriteModeTable(modes));
        // The record names this blob through commonTableId and the plane tables below through each
        // plane's tableId, so the ids written here must match kPlaneDefs.
        writer.Add(kBlobTypeHalftone, kCommonId, pairtest::CurveSet(curves).Serialize());
        // One table scrambled, as the database tool may store it.
        writer.Add(kBlobTypeHalftone, 40, dbw::PairedPlaneTableNode(darkLight[0]).Serialize());
        writer.Add(kBlobTypeHalftone, 41, dbw::PairedPlaneTableNode(darkLight[1]).Serialize(true));
        writer.Add(kBlobTypeHalftone, 42, dbw::PairedPlaneTableNode(basic[0]).Serialize());
        writer.Add(kBlobTypeHalftone, 43, dbw::PairedPlaneTableNode(basic[1]).Serialize());
        writer.Add(kBlobTypeHalftone, 50, dbw::HistoryDiffusionNode(history[0]).Serialize());
        writer.Add(kBlobTypeHalftone, 51, dbw::HistoryDiffusionNode(history[1]).Serialize());
    }
};

// Copies the samples without rescaling, so it fits just curves with a full scale of 4080, as
// planes 2 and 3 have.
dbw::ToneCurve Sixteenths(const Curve &c) {
    return dbw::ToneCurve(c.samples.begin(), c.samples.end());
}

struct Span {
    int32_t start, end;
};

// About one draw in six is forced empty at a random place, and the general draw can be empty too
// when both ends coincide. The modulus of 84 lets an end reach the full width of 83.
Span RandomSpan(std::mt19937 &rng) {
    if (rng() % 6 == 0) {
        const int32_t at = static_cast<int32_t>(rng() % (kMaxWidth + 1));
        return {at, at};
    }
    const int32_t a = static_cast<int32_t>(rng() % (kMaxWidth + 1));
    const int32_t b = static_cast<int32_t>(rng() % (kMaxWidth + 1));
    return {std::min(a, b), std::max(a, b)};
}

// Smallest span that covers both, with any gap between them included: 10..20 and 40..60 give
// 10..60. An empty span adds nothing, so 10..20 with 50..50 stays 10..20 rather than growing to
// 50; two empty ones give an empty result.
Span Joint(Span a, Span b) {
    if (a.start == a.end) return b;
    if (b.start == b.end) return a;
    return {std::min(a.start, b.start), std::max(a.end, b.end)};
}

TEST(PairedPlanePage, SixInksWithTwoPairsMatchTheModels) {
    const Page page;
    const testdb::TempDatabase db(page.writer);
    DriverParams params = db.Params();
    params.inputResolutionX = params.inputResolutionY = 600;
    params.outputResolutionX = params.outputResolutionY = 600;
    params.maxWidth = kMaxWidth;
    params.bandMode = 1;
    params.bandHeight = kBandHeight;
    HalftoneHandle *handle = nullptr;
    ASSERT_EQ(HT2Open(&handle), 0);
    // Success is reported as a positive value here, 2 × 256 + 6 = 518, not as 0.
    ASSERT_EQ(HT2InitComponent(&params, handle), 2 * 256 + kPlanes);

    pairtest::PairModel pairA(page.darkLight[0], page.darkLight[1], page.curves, 2, kMaxWidth,
                              kBandHeight);
    pairtest::PairModel pairB(page.basic[0], page.basic[1], page.curves, 1, kMaxWidth, kBandHeight);
    std::vector<historytest::HistoryModel> history;
    for (int k = 0; k < 2; ++k) {
        historytest::ModelConfig config;
        config.plane = 2 + k;
        config.bitsPerDot = kPlaneDefs[2 + k].bits;
        config.levels = kPlaneDefs[2 + k].levels;
        config.bandHeight = kBandHeight;
        config.maxWidth = kMaxWidth;
        history.emplace_back(config, Sixteenths(page.curves[2 + k]), page.history[k]);
    }

    std::mt19937 rng(4960);
    for (int32_t y : difftest::LineSequence(rng, 150)) {
        const std::vector<uint8_t> pixels = difftest::MixedLine(rng, kMaxWidth * kPlanes);
        Span spans[kPlanes];
        for (Span &s : spans) s = RandomSpan(rng);
        std::vector<uint8_t> actual[kPlanes], expected[kPlanes];
        // Eight slots for six planes: slots 6 and 7 keep null pointers and empty spans.
        const uint8_t *sources[8] = {};
        uint8_t *destinations[8] = {};
        int32_t starts[8] = {}, ends[8] = {};
        for (int p = 0; p < kPlanes; ++p) {
            actual[p].resize(static_cast<size_t>((kMaxWidth * kPlaneDefs[p].bits + 7) / 8));
            // Both buffers hold the same random bytes before the call, so a dot written outside
            // the span shows up as a difference in the final comparison.
            for (uint8_t &b : actual[p]) b = static_cast<uint8_t>(rng());
            expected[p] = actual[p];
            // Every plane gets the same base address; kFormat tells the component where plane p
            // lies. The models below take a pointer already moved to byte p.
            sources[p] = pixels.data();
            destinations[p] = actual[p].data();
            starts[p] = spans[p].start;
            ends[p] = spans[p].end;
        }
        // ends is passed before starts. Both arrays are also outputs for paired planes, so the
        // requested ranges are kept apart in spans.
        ASSERT_EQ(HT2BinaryComponent(sources, destinations, kFormat, ends, starts, y, handle), 0);

        struct PairRun {
            pairtest::PairModel *model;
            int p0, p1;
        } pairs[] = {{&pairA, 0, 4}, {&pairB, 1, 5}};
        for (const PairRun &r : pairs) {
            const Span joint = Joint(spans[r.p0], spans[r.p1]);
            const uint8_t *modelSources[2] = {pixels.data() + r.p0, pixels.data() + r.p1};
            uint8_t *modelDots[2] = {expected[r.p0].data(), expected[r.p1].data()};
            // The model runs for an empty joint span too, so that it sees the same sequence of
            // line numbers as the component.
            r.model->Line(modelSources, kPlanes, modelDots, joint.start, joint.end, y);
            if (joint.start != joint.end) {
                for (int p : {r.p0, r.p1}) {
                    EXPECT_EQ(starts[p], joint.start) << "plane " << p << " line " << y;
                    EXPECT_EQ(ends[p], joint.end) << "plane " << p << " line " << y;
                }
            }
        }
        for (int k = 0; k < 2; ++k) {
            const int p = 2 + k;
            const Span s = spans[p];
            // This model takes a source pointer at the first dot of the span and a length, unlike
            // the pair model, which takes the start of the row and both ends. Planes 2 and 3 keep
            // their own spans.
            history[k].Run(pixels.data() + p + kPlanes * s.start, kPlanes, expected[p], s.start,
                           s.end - s.start, y);
        }
        for (int p = 0; p < kPlanes; ++p) {
            ASSERT_EQ(actual[p], expected[p]) << "plane " << p << " line " << y << " span "
                                              << spans[p].start << ".." << spans[p].end;
        }
    }
    HT2Close(handle);
}

TEST(PairedPlanePage, PairedPlanesNeedTheComponentSetUp) {
    const Page page;
    const testdb::TempDatabase db(page.writer);
    DriverParams params = db.Params();
    params.inputResolutionX = params.inputResolutionY = 600;
    params.outputResolutionX = params.outputResolutionY = 600;
    params.maxWidth = kMaxWidth;
    HalftoneHandle *handle = nullptr;
    ASSERT_EQ(HT2Open(&handle), 0);
    // The page that HT2InitComponent accepts in the test above is refused here with its own error
    // code, and the handle is still closed after the failed set-up.
    EXPECT_EQ(HT2Init(&params, handle), ERR_COMPONENT_ONLY);
    HT2Close(handle);
}

}  // namespace
