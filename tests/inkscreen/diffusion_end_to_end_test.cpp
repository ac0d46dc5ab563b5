// Fixed-threshold and coefficient-table planes set up from a database by
// HT2Init and driven through HT2Binary, against the models: halftone types
// 1, 3, 7, 302, 303 and 305 side by side in one print mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "coefficient_model.h"
#include "container.h"
#include "diffusion_fixture.h"
#include "fixed_model.h"
#include "inkscreen.h"
#include "mode_table_writer.h"
#include "temp_database.h"

namespace {

constexpr int kPlanes = 6;
constexpr int kFormat = 16;  // six bytes a pixel, plane p at byte p
constexpr int kMaxWidth = 83;
constexpr int kBandHeight = 16;
constexpr uint16_t kCommonId = 1;
constexpr uint16_t kFirstTableId = 30;

// The field order differs from the mode record's: the Page constructor passes the flags first and
// the halftone type after the table id. `method` is not written to the record; it picks the model
// and decides whether the plane gets a table of its own.
struct PlaneDef {
    int32_t halftoneType;
    int32_t method;
    int32_t bits, levels;
    int32_t flags;  // bit 0: one sub-dot in doubled width
};

const PlaneDef kPlaneDefs[kPlanes] = {
    {1, 2, 1, 2, 0},    {3, 3, 2, 4, 1},    {7, 5, 2, 3, 0},
    {302, 2, 4, 15, 1}, {303, 3, 4, 12, 0}, {305, 5, 4, 16, 1},
};

// The bits per dot of a plane's entry. Doubled width writes 2-bit sub-dots,
// which an entry of 1 bit per dot cannot hold (its set-up is refused), so
// for doubled-width output such a plane says 2 bits unless `asDefined`.
int32_t EntryBits(const PlaneDef &d, bool doubled, bool asDefined) {
    // Plane 0 is defined with 1 bit, so doubled width gives max(1, 2) = 2, while plane 3 keeps its
    // 4. The models are still given the defined depth, not this one.
    return doubled && !asDefined ? std::max(d.bits, 2) : d.bits;
}

using LineModel = std::function<void(const uint8_t *src, std::vector<uint8_t> &dst, int count,
                                     int x, int y, int stride)>;

// Holds the curves and tables from which both the database and the models are built, so the two
// sides can't drift apart. The seed is fixed and no draw depends on the width mode, so two pages
// hold the same tables.
struct Page {
    std::vector<dbw::ToneCurve> curves;
    std::vector<dbw::CoefficientTable> tables;  // per plane; used by method 5
    dbw::DatabaseWriter writer;

    explicit Page(bool doubled, bool asDefined = false) {
        std::mt19937 rng(2024);
        const double gammas[kPlanes] = {1.0, 1.8, 0.7, 1.4, 2.2, 1.0};
        for (double gamma : gammas) curves.push_back(dbw::GammaToneCurve(gamma));
        dbw::ModeTableRecipe modes;
        dbw::ModeRecordRecipe record;
        record.commonTableId = kCommonId;
        for (int p = 0; p < kPlanes; ++p) {
            const PlaneDef &d = kPlaneDefs[p];
            // Planes 2 and 5 use method 5 and get the ids 32 and 35. The others get 0, and no
            // table is added to the database for them.
            const int32_t tableId = d.method == 5 ? kFirstTableId + p : 0;
            const int32_t bits = EntryBits(d, doubled, asDefined);
            record.planes[p] = {d.flags, d.levels, bits, tableId, d.halftoneType, 0};
            // A table is made for every plane, used or not, so that tables[p] belongs to plane p.
            // It has to be in the vector before the node below reads it.
            tables.push_back(CoefficientTableFor(rng, p));
            if (tableId != 0) {
                // One table scrambled, as the database tool may store it.
                const dbw::Bytes node = dbw::CoefficientTableNode(tables[p]).Serialize(p == 5);
                writer.Add(kBlobTypeHalftone, static_cast<uint16_t>(tableId), node);
            }
        }
        modes.records = {record};
        writer.Add(kBlobTypeModes, 1000, dbw::WriteModeTable(modes));
        writer.Add(kBlobTypeHalftone, kCommonId, dbw::ToneCurveSetNode(curves).Serialize());
    }

    static dbw::CoefficientTable CoefficientTableFor(std::mt19937 &rng, int plane) {
        dbw::CoefficientTable table;
        // The sizes differ by plane and are not square (7 by 5 for plane 2, 10 by 4 for plane 5),
        // so swapping width and height, or two planes' tables, would change the noise.
        table.noiseWidth = 5 + plane;
        table.noiseHeight = 3 + plane % 4;
        table.noise.resize(static_cast<size_t>(table.noiseWidth * table.noiseHeight));
        // The values run from -15 to 15. The cast to int comes before the subtraction because the
        // generator's result is unsigned and would wrap instead of going negative.
        for (int8_t &n : table.noise) n = static_cast<int8_t>(static_cast<int>(rng() % 31) - 15);
        // The weights of each set add up to 16.
        table.weightSets = {{7, 5, 3, 1}, {8, 4, 4, 0}, {6, 6, 2, 2}};
        for (size_t level = 0; level < 256; ++level) {
            // Splits the levels into three ranges: 85 * 3 = 255 still gives set 0, 86 * 3 = 258
            // gives set 1, and from 171 on (513) it is set 2.
            table.levelToSet[level] = static_cast<uint8_t>(level * 3 / 256);
            table.thresholds[level] = static_cast<int8_t>(static_cast<int>(rng() % 21) - 10);
        }
        return table;
    }

    // The returned function holds its model by shared_ptr, so copies of the function go on with
    // the same model instead of starting one of their own.
    LineModel ModelFor(int p, bool doubled) const {
        const PlaneDef &d = kPlaneDefs[p];
        const bool single = (d.flags & 1) != 0;
        if (d.method == 5) {
            auto model = std::make_shared<difftest::CoefModel>(
                tables[p], curves[p], d.bits, d.levels, doubled, single, kMaxWidth, kBandHeight);
            return [model](const uint8_t *src, std::vector<uint8_t> &dst, int count, int x, int y,
                           int stride) { model->Binarize(src, dst, count, x, y, stride); };
        }
        auto model = std::make_shared<difftest::FixedModel>(
            curves[p], d.method, d.bits, d.levels, doubled, single, p, kMaxWidth, kBandHeight);
        return [model](const uint8_t *src, std::vector<uint8_t> &dst, int count, int x, int y,
                       int stride) { model->Binarize(src, dst, count, x, y, stride); };
    }
};

struct Handle {
    HalftoneHandle *handle = nullptr;
    // A constructor can't use ASSERT_EQ, which returns from the function it stands in.
    Handle() { EXPECT_EQ(HT2Open(&handle), 0); }
    ~Handle() { HT2Close(handle); }
};

void ClearDots(std::vector<uint8_t> &line, int from, int count, int bits) {
    for (int c = from; c < from + count; ++c) difftest::SetDot(line, c, bits, 0);
}

DriverParams PageParams(const testdb::TempDatabase &db, bool doubled) {
    DriverParams params = db.Params();
    params.inputResolutionX = params.inputResolutionY = 600;
    // Doubled width is requested through the resolutions alone: 1200 across on output against 600
    // on input.
    params.outputResolutionX = doubled ? 1200 : 600;
    params.outputResolutionY = 600;
    params.maxWidth = kMaxWidth;
    params.bandMode = 1;
    params.bandHeight = kBandHeight;
    return params;
}

void RunPage(bool doubled) {
    const Page page(doubled);
    const testdb::TempDatabase db(page.writer);
    DriverParams params = PageParams(db, doubled);
    Handle h;
    ASSERT_EQ(HT2Init(&params, h.handle) >> 8, 4);

    // The models live through the whole page, as the handle does, because the dots of a line
    // depend on the error left by the line before.
    std::vector<LineModel> models;
    for (int p = 0; p < kPlanes; ++p) models.push_back(page.ModelFor(p, doubled));
    std::mt19937 rng(doubled ? 77 : 78);
    for (int32_t y : difftest::LineSequence(rng, 120)) {
        const int width = 1 + static_cast<int>(rng() % kMaxWidth);
        // The span ends at kMaxWidth at the latest: a width of 80 leaves the offsets 0 to 3.
        const int xOffset = static_cast<int>(rng() % (kMaxWidth - width + 1));
        int lead = 0, trail = 0;
        // The framework clears skipped dots at the plane's own depth, which
        // doubled width does not use.
        if (!doubled && rng() % 2) {
            // The two skips together may reach the width but not exceed it; when they reach it, no
            // pixels are left for the method.
            lead = static_cast<int>(rng() % (width + 1));
            trail = static_cast<int>(rng() % (width - lead + 1));
        }
        const std::vector<uint8_t> pixels = difftest::MixedLine(rng, width * kPlanes);
        for (int p = 0; p < kPlanes; ++p) {
            const int bits = doubled ? 2 : kPlaneDefs[p].bits;
            // Rounded up to whole bytes: 83 dots take 11 bytes at 1 bit, 21 at 2 bits and 42 at 4
            // bits.
            std::vector<uint8_t> expected(static_cast<size_t>((kMaxWidth * bits + 7) / 8));
            // Both lines start from the same random bytes, so a write outside the span shows up as
            // a difference.
            for (uint8_t &b : expected) b = static_cast<uint8_t>(rng());
            std::vector<uint8_t> actual = expected;
            // Skips are cleared at their place in the line, and the model gets the rest. With
            // width 10, offset 5, lead 3 and trail 2, columns 5 to 7 and 13 to 14 are cleared and
            // the model fills 8 to 12.
            ClearDots(expected, xOffset, lead, bits);
            ClearDots(expected, xOffset + width - trail, trail, bits);
            models[p](pixels.data() + p + kPlanes * lead, expected, width - lead - trail,
                      xOffset + lead, y, kPlanes);
            ASSERT_EQ(HT2Binary(pixels.data(), actual.data(), kFormat, p, width, lead, trail,
                                xOffset, 0, 0, y, h.handle),
                      0);
            // Stops at the first difference, since a wrong error line would make the following
            // lines differ too.
            ASSERT_EQ(actual, expected)
                << "plane " << p << " line " << y << " width " << width << " offset " << xOffset
                << " skips " << lead << "/" << trail;
        }
    }
}

TEST(DiffusionEndToEnd, PlanesOfEveryTypeMatchTheModels) { RunPage(false); }

TEST(DiffusionEndToEnd, DoubledWidthPlanesMatchTheModels) { RunPage(true); }

// Plane 0's entry says 1 bit per dot: its line, sized by the entry, has no
// room for the sub-dots, so doubled width refuses the mode.
TEST(DiffusionEndToEnd, DoubledWidthRefusesAPlaneOfOneBitPerDot) {
    ASSERT_EQ(kPlaneDefs[0].bits, 1);
    // With `asDefined` set, plane 0's entry keeps its 1 bit.
    const Page page(true, true);
    const testdb::TempDatabase db(page.writer);
    Handle h;
    DriverParams params = PageParams(db, true);
    EXPECT_EQ(HT2Init(&params, h.handle), ERR_PARAM);
    // The same database and handle are accepted at normal width, so the refusal came from the
    // doubling and did not spoil the handle.
    params = PageParams(db, false);
    EXPECT_EQ(HT2Init(&params, h.handle) >> 8, 4);
}

}  // namespace
