// Whole pages of interleaved 8-bit ink through the exports, plane by plane
// and all planes at once, against the dot-history model.
#include <gtest/gtest.h>

#include <random>

#include "halftone_database.h"
#include "history_model.h"
#include "inkscreen.h"

namespace {

using historytest::HistoryModel;
using historytest::Line;
using historytest::ModelConfig;

// Runs the same 60 lines through the library and through one HistoryModel per plane, then compares
// the packed dots byte for byte. The fixture builds the database and the models from the same
// tables, curves and plane settings. The models carry error from line to line, so each line goes
// to both sides in the same order. One test asks for a plane at a time, the other for all planes
// together with uneven margins.
constexpr int32_t kWidth = 203;
constexpr int32_t kMaxWidth = 240;
constexpr int32_t kBandHeight = 16;

// Bit 0 of flags selects the single sub-dot, which the model heeds only with doubled width.
struct PagePlane {
    int32_t bitsPerDot, levels, flags;
};

struct PageCase {
    const char *name;
    int32_t format, planes;
    PagePlane plane[6];
    bool doubledWidth;
};

void PrintTo(const PageCase &c, std::ostream *os) { *os << c.name; }

class HistoryPageTest : public ::testing::TestWithParam<PageCase> {
  protected:
    HistoryPageTest() {
        const PageCase &c = GetParam();
        std::mt19937 rng(2024);
        htdb::Tables t;
        dbw::ModeRecordRecipe record;
        record.commonTableId = htdb::kCommonTableId;
        std::vector<dbw::ToneCurve> curves;
        // The common table holds curves for eight planes, so all are written even for a four-ink
        // page; model p gets curve p.
        for (int32_t p = 0; p < 8; ++p) curves.push_back(historytest::TestCurve(p));
        t.halftone.emplace_back(htdb::kCommonTableId, htdb::CommonTable(curves));
        for (int32_t p = 0; p < c.planes; ++p) {
            const PagePlane &recipe = c.plane[p];
            // Noise sizes differ between neighbouring planes, 7 by 5, 8 by 4, 9 by 3 and so on, so
            // using another plane's size can show up as wrong dots.
            const dbw::HistoryTables tables = historytest::RandomTables(rng, 7 + p, 5 - p % 3);
            const uint16_t id = static_cast<uint16_t>(10 + p);
            // Half the planes come as compact MD tables, half as scrambled nodes.
            t.halftone.emplace_back(
                id, p % 2 ? dbw::CompactHistoryTables(tables)
                          : dbw::HistoryDiffusionNode(tables).Serialize(true, 77 + p));
            // Plane 1 has type 304 and the others 5, yet the model treats them alike, so both
            // types are expected to diffuse the same way.
            record.planes[p] =
                htdb::Plane(recipe.bitsPerDot, recipe.levels, id, p == 1 ? 304 : 5, recipe.flags);
            ModelConfig config;
            config.plane = p;
            config.bitsPerDot = recipe.bitsPerDot;
            config.levels = recipe.levels;
            config.doubledWidth = c.doubledWidth;
            config.singleSubDot = (recipe.flags & 1) != 0;
            config.bandHeight = kBandHeight;
            config.maxWidth = kMaxWidth;
            models_.emplace_back(config, curves[p], tables);
        }
        t.records.push_back(record);
        db_ = htdb::Write(t);
        params_ = db_->Params(0);
        params_.maxWidth = kMaxWidth;
        params_.bandMode = 1;
        params_.bandHeight = kBandHeight;
        params_.inputResolutionX = params_.inputResolutionY = 600;
        params_.outputResolutionX = c.doubledWidth ? 1200 : 600;
        params_.outputResolutionY = 600;
        // The lines are 0 to 15, 0 to 9, 26 to 39, 45 twice, then 42 to 59. Of the breaks in
        // sequence only the one from 15 to 0 keeps the error, because the band height is 16.
        for (int32_t y = 0; y < 60; ++y) {
            // In sequence up to the band's last line and on to line 0 of the
            // next band, then a jump and a repeated line, both of which
            // clear the error lines.
            lines_.push_back(y < 16 ? y : y < 26 ? y - 16 : (y == 40 || y == 41) ? 45 : y);
            pages_.push_back(
                historytest::MixedPixels(rng, static_cast<size_t>(kWidth) * Components()));
        }
        // An ASSERT returns from its function, which a constructor does not allow, so this is an
        // EXPECT.
        EXPECT_EQ(HT2Open(&handle_), 0);
    }
    ~HistoryPageTest() override { HT2Close(handle_); }

    int32_t Components() const { return GetParam().format == 13 ? 4 : 6; }
    // Bits comes from the model, since doubled width writes 2 bits whatever the recipe says: 240
    // columns then take 60 bytes.
    size_t LineBytes(int32_t p) const {
        return (static_cast<size_t>(kMaxWidth) * models_[p].Bits() + 7) / 8;
    }
    // Format 18 interleaves its components in another order than the planes: plane 0 is read from
    // byte 3 of each pixel and plane 5 from byte 4.
    int32_t Position(int32_t p) const {
        static const int32_t k18[6] = {3, 2, 1, 0, 5, 4};
        return GetParam().format == 18 ? k18[p] : p;
    }
    // The expected result is the deepest bits per dot times 256 plus the plane count: 4 * 256 + 4
    // = 1028 for four inks. Six inks give 2054, as the recipe's 8 bits count although 2 are
    // written.
    int32_t ExpectedInit() const {
        int32_t deepest = 0;
        for (int32_t p = 0; p < GetParam().planes; ++p)
            deepest = std::max(deepest, GetParam().plane[p].bitsPerDot);
        return deepest * 256 + GetParam().planes;
    }
    Line PlanePixels(const Line &page, int32_t p) const {
        Line plane(kWidth);
        for (int32_t i = 0; i < kWidth; ++i)
            plane[i] = page[static_cast<size_t>(i) * Components() + Position(p)];
        return plane;
    }

    std::vector<HistoryModel> models_;
    std::vector<int32_t> lines_;
    std::vector<Line> pages_;
    std::unique_ptr<testdb::TempDatabase> db_;
    DriverParams params_{};
    HalftoneHandle *handle_ = nullptr;
};

TEST_P(HistoryPageTest, PlaneByPlaneMatchesTheModel) {
    ASSERT_EQ(HT2Init(&params_, handle_), ExpectedInit());
    for (size_t k = 0; k < lines_.size(); ++k) {
        for (int32_t p = 0; p < GetParam().planes; ++p) {
            // Both buffers start with the same pattern, so a bit changed outside the 203 columns,
            // even within the last dot's byte, makes them differ.
            Line got(LineBytes(p), 0x5A), want(LineBytes(p), 0x5A);
            ASSERT_EQ(HT2Binary(pages_[k].data(), got.data(), GetParam().format, p, kWidth, 0, 0, 0,
                                0, 0, lines_[k], handle_),
                      0);
            const Line pixels = PlanePixels(pages_[k], p);
            models_[p].Run(pixels.data(), 1, want, 0, kWidth, lines_[k]);
            ASSERT_EQ(got, want) << "line " << k << " plane " << p;
        }
    }
}

TEST_P(HistoryPageTest, AllPlanesAtOnceMatchTheModel) {
    ASSERT_EQ(HT2InitComponent(&params_, handle_), ExpectedInit());
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> margin(0, 12);
    for (size_t k = 0; k < lines_.size(); ++k) {
        const uint8_t *sources[8] = {};
        uint8_t *destinations[8] = {};
        int32_t ends[8] = {}, starts[8] = {};
        std::vector<Line> got, want;
        for (int32_t p = 0; p < GetParam().planes; ++p) {
            got.emplace_back(LineBytes(p), 0xC3);
            want.emplace_back(LineBytes(p), 0xC3);
        }
        for (int32_t p = 0; p < GetParam().planes; ++p) {
            sources[p] = pages_[k].data();
            destinations[p] = got[p].data();
            // Margins of 0 to 12 vary by plane and line, so dots can start inside a byte and the
            // error line is entered at shifting columns. The end is one past the last column.
            starts[p] = margin(rng);
            ends[p] = kWidth - margin(rng);
        }
        ASSERT_EQ(HT2BinaryComponent(sources, destinations, GetParam().format, ends, starts,
                                     lines_[k], handle_),
                  0);
        for (int32_t p = 0; p < GetParam().planes; ++p) {
            const Line pixels = PlanePixels(pages_[k], p);
            // The model takes its first pixel as column x, hence the offset by the start.
            models_[p].Run(pixels.data() + starts[p], 1, want[p], starts[p], ends[p] - starts[p],
                           lines_[k]);
            ASSERT_EQ(got[p], want[p]) << "line " << k << " plane " << p;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, HistoryPageTest,
    ::testing::Values(
        PageCase{"four_inks", 13, 4, {{1, 2, 0}, {2, 3, 0}, {2, 4, 0}, {4, 16, 0}}, false},
        // Doubled width writes 2-bit sub-dots: no entry there says 1 bit per dot.
        PageCase{"six_inks_doubled_width",
                 18,
                 6,
                 {{2, 2, 0}, {2, 4, 1}, {2, 2, 0}, {4, 9, 0}, {2, 2, 1}, {8, 256, 0}},
                 true}),
    [](const auto &info) { return info.param.name; });

}  // namespace
