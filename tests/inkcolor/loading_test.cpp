// Colour-table loading during WC4Init: table forms, variants, gamma, the
// curves, the extended record, and the refusal of malformed tables.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "byte_order.h"
#include "color_loading.h"
#include "color_reference.h"
#include "curves.h"
#include "inkcolor.h"
#include "temp_database.h"

namespace {

using colortest::BasicRecipe;
using colortest::ColorDbRecipe;
using testdb::TempDatabase;

using ParamsEdit = std::function<void(DriverParams &)>;

// A context initialised from a database and parameters.
struct Loaded {
    // Declared first so that it is destroyed last: the destructor body closes the context while
    // the temporary database still exists.
    TempDatabase db;
    // Stays null when the initialisation fails, so the accessors below may be used only after a
    // test has checked the status.
    ColorContext *ctx = nullptr;
    // The tests expect 0 from a plain initialisation and 1 when colorAdjust is 1. Where a case
    // table mixes the two, they accept anything not negative.
    int16_t status;

    // Runs the whole initialisation but asserts nothing, so the same helper serves the tests that
    // expect a failure.
    explicit Loaded(const ColorDbRecipe &recipe, const ParamsEdit &edit = {})
        : db(colortest::ColorDatabase(recipe)) {
        DriverParams params = db.Params();
        // The edit comes after the database has filled in its parameters and before WC4Init reads
        // them, so a test states just what differs from the defaults.
        if (edit) edit(params);
        status = WC4Init(&ctx, &params);
    }
    // Also runs after a failed initialisation, and then passes a null handle.
    ~Loaded() { WC4Close(ctx); }
    const GridSlot &Slot(int i) const { return ctx->gridSlots[i]; }
    // Copies the slot's positions as ints, so that a failed comparison prints numbers and not
    // characters.
    std::vector<int> Positions(int i) const {
        return std::vector<int>(Slot(i).positions, Slot(i).positions + Slot(i).nodes);
    }
    // Node data as the grid holds it, node-interleaved.
    const uint8_t *Nodes(int i) const {
        return static_cast<const uint8_t *>(Slot(i).grid.data) + kGridNodeDataOffset;
    }
};

// Builds a table blob in the given form. Positions are empty for the plain form and format 0, one
// list for format 1 and one list per variant for format 2. Nodes are planar: the first channel of
// every node, then the second, and so on.
dbw::Bytes Table(dbw::ColorTableForm form, std::vector<std::vector<uint8_t>> positions,
                 dbw::Bytes nodes) {
    dbw::ColorTableRecipe recipe;
    recipe.form = form;
    recipe.positions = std::move(positions);
    recipe.nodes = std::move(nodes);
    return dbw::WriteColorTable(recipe);
}

// Adds a correction table under id 10, which serves correction choices 0 and 1. Tests that use
// choice 3 must also point correctionTable3 at it.
ColorDbRecipe WithCorrection(dbw::Bytes table, uint32_t flags = 0) {
    ColorDbRecipe recipe = BasicRecipe();
    recipe.correctionTable = 10;
    recipe.formatFlags = flags;
    recipe.tables.push_back({10, std::move(table)});
    return recipe;
}

// Widens bytes to int so that they compare with Positions() and print as numbers. Call it with two
// pointers in braces, as in Ints({p, p + 256}), and they form a byte vector from that range.
std::vector<int> Ints(const std::vector<uint8_t> &v) {
    return std::vector<int>(v.begin(), v.end());
}

// Five positions per axis make a cube of 5 × 5 × 5 = 125 nodes, hence the sizes 3 * 125 and 4 *
// 125 in the tests.
const std::vector<uint8_t> kFive = {0, 40, 100, 180, 255};

// Five variants of five positions each; variant v starts at 10 × (v + 1).
std::vector<std::vector<uint8_t>> FiveVariants() {
    std::vector<std::vector<uint8_t>> lists;
    for (int v = 0; v < 5; ++v) {
        // The lists differ in their second position alone (10, 20, 30, 40 or 50), so reading that
        // one value back tells which variant was loaded.
        lists.push_back({0, uint8_t(10 * (v + 1)), 120, 200, 255});
    }
    return lists;
}

TEST(CorrectionTableLoad, ReadsEachTableForm) {
    std::mt19937 rng(1);
    // The default grid has 17 positions per axis, so 17 × 17 × 17 = 4913 nodes with three channels
    // each.
    const dbw::Bytes defaultNodes = colortest::RandomBytes(3 * 4913, rng);
    const dbw::Bytes fiveNodes = colortest::RandomBytes(3 * 125, rng);
    struct Case {
        const char *what;
        dbw::Bytes table;
        std::vector<int> positions;
        // A reference to the buffers above, which outlive the cases. Table() takes its nodes by
        // value, so these originals stay intact for the comparison.
        const dbw::Bytes &nodes;
    };
    // Format 2 expects the middle list, index 2, because the parameters are left at their
    // defaults. The next test shows which gammas lead to that list.
    const Case cases[] = {
        {"plain", Table(dbw::ColorTableForm::kPlain, {}, defaultNodes),
         Ints(dbw::DefaultColorPositions()), defaultNodes},
        {"format 0", Table(dbw::ColorTableForm::kFormat0, {}, defaultNodes),
         Ints(dbw::DefaultColorPositions()), defaultNodes},
        {"format 1", Table(dbw::ColorTableForm::kFormat1, {kFive}, fiveNodes), Ints(kFive),
         fiveNodes},
        {"format 2", Table(dbw::ColorTableForm::kFormat2, FiveVariants(), fiveNodes),
         Ints(FiveVariants()[2]), fiveNodes},
    };
    for (const Case &c : cases) {
        Loaded l(WithCorrection(c.table));
        ASSERT_EQ(l.status, 0) << c.what;
        EXPECT_EQ(l.Positions(kGridSlotCorrection), c.positions) << c.what;
        const size_t cube = c.nodes.size() / 3;
        // The first node checks where the data starts, the second checks the interleaving, and the
        // last checks that the planes were split at the right length.
        for (size_t i : {size_t{0}, size_t{1}, cube - 1}) {
            for (int k = 0; k < 3; ++k) {
                // The blob is planar and the grid interleaved. With 125 nodes, channel 2 of node 1
                // is byte 5 of the grid and must equal byte 2 × 125 + 1 = 251 of the blob.
                ASSERT_EQ(l.Nodes(kGridSlotCorrection)[i * 3 + k], c.nodes[k * cube + i]) << c.what;
            }
        }
    }
}

TEST(CorrectionTableLoad, PicksTheVariantByGammaAndResetsGamma) {
    const dbw::Bytes table = Table(dbw::ColorTableForm::kFormat2, FiveVariants(), dbw::Bytes(375));
    struct Case {
        int16_t gamma;
        int16_t choice;
        uint32_t flags;
        int variant;
    };
    // Gammas 10, 14, 18 and 22 pick variants 1 to 4 and gamma 32 picks variant 0. An unlisted
    // gamma such as 5 falls back to variant 2. Choice 3 ignores the gamma and takes variant 0, or
    // variant 4 when format flag bit 17 is set.
    const Case cases[] = {
        {32, 0, 0, 0}, {10, 0, 0, 1}, {14, 0, 0, 2}, {18, 0, 0, 3},
        {22, 0, 0, 4}, {5, 0, 0, 2},  {22, 3, 0, 0}, {22, 3, 1u << 17, 4},
    };
    for (const Case &c : cases) {
        ColorDbRecipe recipe = WithCorrection(table, c.flags);
        // Choice 3 looks its table up through this field, so both fields name table 10 and each
        // case reads the same blob.
        recipe.correctionTable3 = 10;
        // Format flag bit 17 also makes the initialisation read an extended record, and for choice
        // 3 that is number 1602.
        if (c.flags) recipe.tables.push_back({1602, dbw::WriteExtendedRecord({})});
        Loaded l(recipe, [&](DriverParams &p) {
            p.colorAdjust = 1;
            p.gamma = c.gamma;
            p.correctionChoice = c.choice;
        });
        ASSERT_EQ(l.status, 1) << "gamma " << c.gamma;
        EXPECT_EQ(l.Positions(kGridSlotCorrection)[1], 10 * (c.variant + 1)) << "gamma " << c.gamma;
        // The requested gamma has already chosen the variant. Setup and curve must both end at 14,
        // or the gamma would take effect a second time.
        EXPECT_EQ(l.ctx->setup.gamma, 14);
        EXPECT_EQ(Ints({l.ctx->gammaCurve, l.ctx->gammaCurve + 256}),
                  Ints({GammaCurve(14), GammaCurve(14) + 256}));
    }
}

TEST(CorrectionTableLoad, KeepsTheCallersGammaForFormatsZeroAndOne) {
    Loaded l(WithCorrection(colortest::FormulaTable("identity")),
             [](DriverParams &p) { p.gamma = 22; });
    ASSERT_EQ(l.status, 0);
    // Both values fit 255 × (i / 255)^(22 / 14): 128 gives 86.3 and 64 gives 29.05. A gamma reset
    // to 14 would make the exponent 1 and leave 128 and 64 unchanged.
    EXPECT_EQ(l.ctx->gammaCurve[128], 86);
    EXPECT_EQ(l.ctx->gammaCurve[64], 29);
}

TEST(CorrectionTableLoad, ChoiceThreeUsesTheDefaultGridOfAFormatOneTable) {
    std::mt19937 rng(2);
    // Sized for the default grid, although the table lists just five positions. A reader that
    // wrongly used those five would still find enough data, so the position check below is what
    // tells the two apart.
    dbw::Bytes nodes = colortest::RandomBytes(3 * 4913, rng);
    ColorDbRecipe recipe = WithCorrection(Table(dbw::ColorTableForm::kFormat1, {kFive}, nodes));
    recipe.correctionTable3 = 10;
    Loaded l(recipe, [](DriverParams &p) {
        p.colorAdjust = 1;
        p.correctionChoice = 3;
        p.gamma = 22;
    });
    ASSERT_EQ(l.status, 1);
    EXPECT_EQ(l.Positions(kGridSlotCorrection), Ints(dbw::DefaultColorPositions()));
    // The five stored positions go unused but must still be skipped. A reader that ignored their
    // length would take a position byte as the first node value.
    EXPECT_EQ(l.Nodes(kGridSlotCorrection)[0], nodes[0]) << "node data after the stored positions";
    // Gamma 22 would give 86 here, as in the test above, so 128 shows that choice 3 resets the
    // gamma for a format 1 table too.
    EXPECT_EQ(l.ctx->gammaCurve[128], 128);
}

TEST(CorrectionTableLoad, PicksTheTableOfTheCorrectionChoice) {
    struct Case {
        int16_t colorAdjust, choice;
        int table;
    };
    // Choices 2 and 3 have tables of their own, while 0, 1 and the out-of-range 5 share the first.
    // With colorAdjust 0 the choice is ignored, so choice 2 still reads table 10.
    const Case cases[] = {{1, 0, 10}, {1, 1, 10}, {1, 2, 12}, {1, 3, 13}, {1, 5, 10}, {0, 2, 10}};
    for (const Case &c : cases) {
        ColorDbRecipe recipe = BasicRecipe();
        recipe.correctionTable = 10, recipe.correctionTable2 = 12, recipe.correctionTable3 = 13;
        // Only the expected table exists: any other id fails the initialisation.
        recipe.tables.push_back({uint16_t(c.table), colortest::FormulaTable("identity")});
        Loaded l(recipe, [&](DriverParams &p) {
            p.colorAdjust = c.colorAdjust;
            p.correctionChoice = c.choice;
        });
        // Not an exact value, because the last case does not adjust while the others do.
        EXPECT_GE(l.status, 0) << "choice " << c.choice;
        EXPECT_EQ(l.ctx->setup.correctionTableId, c.table);
    }
}

TEST(CorrectionTableLoad, NoTableLeavesSlotOneEmpty) {
    // A gamma other than 14 is requested on purpose: the curve must stay zero even then, since it
    // is built only along with a correction table.
    Loaded l(BasicRecipe(), [](DriverParams &p) { p.gamma = 22; });
    ASSERT_EQ(l.status, 0);
    EXPECT_EQ(l.Slot(kGridSlotCorrection).grid.data, nullptr);
    EXPECT_EQ(l.Slot(kGridSlotCorrection).cache.data, nullptr);
    EXPECT_EQ(Ints({l.ctx->gammaCurve, l.ctx->gammaCurve + 256}), std::vector<int>(256, 0));
}

TEST(InkTableLoad, BuildsTheGridForTheInkCount) {
    struct Case {
        int inks;
        int16_t rgbOutput;
        const char *formula;
        // The two counts can differ: four inks with RGB output report three channels to the
        // caller, but the grid behind them still holds four.
        int channelCount, gridChannels;
        bool wide;
    };
    const Case cases[] = {
        {4, 0, "cmyk", 4, 4, false}, {4, 1, "cmyk", 3, 4, false},  {6, 0, "cmyk6", 6, 6, true},
        {7, 0, "cmyk7", 7, 7, true}, {1, 0, nullptr, 1, 0, false},
    };
    for (const Case &c : cases) {
        // Starts from an empty recipe and not from BasicRecipe, so that the ink count and the ink
        // table are set by the case alone.
        ColorDbRecipe recipe;
        recipe.inks = c.inks;
        recipe.inkTable = 20;
        // The one-ink case names table 20 without adding it. Its initialisation must still
        // succeed, so a one-ink mode may not depend on an ink table.
        if (c.formula) recipe.tables.push_back({20, colortest::FormulaTable(c.formula)});
        Loaded l(recipe, [&](DriverParams &p) { p.rgbOutputMode = c.rgbOutput; });
        ASSERT_EQ(l.status, 0) << c.inks << " inks";
        EXPECT_EQ(l.ctx->channelCount, c.channelCount);
        const GridSlot &slot = l.Slot(kGridSlotConversion);
        EXPECT_EQ(slot.grid.data != nullptr, c.gridChannels != 0) << c.inks << " inks";
        if (c.gridChannels) {
            EXPECT_EQ(slot.channels, c.gridChannels);
        }
        // Six and seven inks use the wide cache and four inks the ordinary one. A slot with a grid
        // has exactly one of the two, and a slot without a grid has neither.
        EXPECT_EQ(slot.wideCache.data != nullptr, c.wide);
        EXPECT_EQ(slot.cache.data != nullptr, c.gridChannels != 0 && !c.wide);
    }
}

TEST(InkTableLoad, ReadsFormatOnePositions) {
    std::mt19937 rng(3);
    ColorDbRecipe recipe = BasicRecipe();
    // Entry 0 of BasicRecipe's tables is the ink table. It is replaced in place, keeping its id,
    // with four channels for each of the 125 nodes.
    recipe.tables[0].second =
        Table(dbw::ColorTableForm::kFormat1, {kFive}, colortest::RandomBytes(4 * 125, rng));
    Loaded l(recipe);
    ASSERT_EQ(l.status, 0);
    EXPECT_EQ(l.Positions(kGridSlotConversion), Ints(kFive));
}

TEST(BalanceCurvesBuild, AppliesDensityThenEachInksBalance) {
    Loaded l(BasicRecipe(), [](DriverParams &p) {
        p.colorAdjust = 1;
        p.density = 25;
        p.cyanBalance = 50;
        p.magentaBalance = -50;
        p.blackBalance = 10;
    });
    ASSERT_EQ(l.status, 1);
    uint8_t density[256], cyan[256], magenta[256], black[256];
    // The expected curves come from the library's own curve functions, so this test checks how
    // they are combined and not their values.
    DensityCurve(25, density);
    BalanceCurve(50, cyan);
    BalanceCurve(-50, magenta);
    BalanceCurve(10, black);
    for (int i = 0; i < 256; ++i) {
        // The order matters: density is looked up first and its result goes through the balance.
        // Swapping the two gives other values wherever both curves bend.
        ASSERT_EQ(l.ctx->componentCurves[0][i], cyan[density[i]]) << i;
        ASSERT_EQ(l.ctx->componentCurves[1][i], magenta[density[i]]) << i;
        // No balance is set for the third component, so density alone must show here.
        ASSERT_EQ(l.ctx->componentCurves[2][i], density[i]) << i;
        ASSERT_EQ(l.ctx->greyCurve[i], black[density[i]]) << i;
    }
}

TEST(BalanceCurvesBuild, DropsBalanceWithoutAdjustmentOrWithAScreenOption) {
    struct Case {
        const char *what;
        int16_t colorAdjust, screenOption;
        uint32_t flags;
        bool cyanAdjusted, blackAdjusted;
    };
    // Each case after the first changes one condition. No adjustment or a screen option drops both
    // balances, while format flag bit 16 drops the black balance and leaves cyan adjusted.
    const Case cases[] = {
        {"adjusting", 1, 0, 0, true, true},
        {"no colorAdjust", 0, 0, 0, false, false},
        {"screen option", 1, 1, 0, false, false},
        {"no black balance flag", 1, 0, 1u << 16, true, false},
    };
    for (const Case &c : cases) {
        ColorDbRecipe recipe = BasicRecipe();
        recipe.formatFlags = c.flags;
        recipe.screenOption = c.screenOption;
        Loaded l(recipe, [&](DriverParams &p) {
            p.colorAdjust = c.colorAdjust;
            p.screenOption = c.screenOption;
            p.cyanBalance = 40;
            p.blackBalance = 40;
        });
        ASSERT_GE(l.status, 0) << c.what;
        // Level 100 serves as the probe: it maps to itself unless a balance was applied, so a
        // changed value means that the balance of 40 took effect.
        EXPECT_EQ(l.ctx->componentCurves[0][100] != 100, c.cyanAdjusted) << c.what;
        EXPECT_EQ(l.ctx->greyCurve[100] != 100, c.blackAdjusted) << c.what;
    }
}

TEST(InputCurveBuild, ChoosesTheCurveByKindAndAdjustment) {
    std::vector<int> falling;
    for (int i = 0; i < 256; ++i) falling.push_back(255 - i);
    const std::vector<int> standard(DefaultInputCurve(), DefaultInputCurve() + 256);
    struct Case {
        const char *what;
        int kind;
        int16_t colorAdjust;
        bool correction;
        std::vector<int> curve;
    };
    // Kind 1 derives the curve from the corrected grey ramp. If the correction leaves grey i
    // alone, its luminance is i and the entry is 255 - i, the same as kind 2. Without a correction
    // there is no ramp to measure and the standard curve is used.
    const Case cases[] = {
        {"kind 0", 0, 0, true, standard},
        {"kind 2", 2, 0, true, falling},
        {"kind 3", 3, 0, true, standard},
        {"adjusting forces kind 2", 0, 2, true, falling},
        {"kind 1, identity correction", 1, 0, true, falling},
        {"kind 1 without a correction", 1, 0, false, standard},
    };
    for (const Case &c : cases) {
        ColorDbRecipe recipe = BasicRecipe(c.correction);
        // The kind sits in the format flags from bit 18 up, above the flags in bits 16 and 17 that
        // other tests use.
        recipe.formatFlags = static_cast<uint32_t>(c.kind) << 18;
        Loaded l(recipe, [&](DriverParams &p) { p.colorAdjust = c.colorAdjust; });
        ASSERT_GE(l.status, 0) << c.what;
        EXPECT_EQ(Ints({l.ctx->inputCurve, l.ctx->inputCurve + 256}), c.curve) << c.what;
    }
}

// A correction in steps of 32: its grey ramp has flat stretches and drops
// of two levels, which the spreading evens out.
void Staircase(uint8_t r, uint8_t g, uint8_t b, uint8_t *out) {
    // The integer division drops the remainder: 100 becomes 96, and 255 becomes 224, so even white
    // is darkened.
    out[0] = static_cast<uint8_t>(r / 32 * 32);
    out[1] = static_cast<uint8_t>(g / 32 * 32);
    out[2] = static_cast<uint8_t>(b / 32 * 32);
}

TEST(InputCurveBuild, KindOneSpreadsTheLuminanceOfTheCorrectedGreyRamp) {
    dbw::ColorTableRecipe table;
    table.nodes = dbw::FormulaNodes(3, dbw::DefaultColorPositions(), Staircase);
    ColorDbRecipe recipe = WithCorrection(dbw::WriteColorTable(table), 1u << 18);
    Loaded l(recipe);
    ASSERT_EQ(l.status, 0);

    // Rebuild the curve from single-pixel corrections of a fresh context:
    // the ramp already passed through the loaded context's cache.
    Loaded fresh(WithCorrection(dbw::WriteColorTable(table)));
    uint8_t expected[256];
    for (int i = 0; i < 256; ++i) {
        uint32_t corrected = 0;
        // The multiplication repeats the level in all three bytes: level 64 becomes 0x404040.
        ASSERT_EQ(WC4PixelColorCorrection(5, uint32_t(i) * 0x010101u, &corrected, fresh.ctx), 0);
        const uint32_t r = corrected >> 16, g = (corrected >> 8) & 255, b = corrected & 255;
        // The weights add up to 256 and 128 rounds to nearest. A corrected grey of 96 has
        // luminance 96, so its entry is 255 - 96 = 159.
        expected[i] =
            static_cast<uint8_t>(255 - std::min(255u, (77 * r + 151 * g + 28 * b + 128) >> 8));
    }
    // Taken before InputCurveSpread, which changes the array in place.
    const std::vector<int> raw = Ints({expected, expected + 256});
    InputCurveSpread(expected);
    EXPECT_EQ(Ints({l.ctx->inputCurve, l.ctx->inputCurve + 256}), Ints({expected, expected + 256}));
    // Keeps the test meaningful: if spreading changed nothing, the comparison above would also
    // pass for code that never spreads.
    EXPECT_NE(Ints({expected, expected + 256}), raw) << "the ramp should need spreading";
}

TEST(ExtendedRecordLoad, ReadsTheRecordOfTheCorrectionChoice) {
    const std::pair<int16_t, uint16_t> choices[] = {{0, 1600}, {1, 1600}, {2, 1601}, {3, 1602}};
    for (const auto &[choice, id] : choices) {
        ColorDbRecipe recipe = BasicRecipe();
        recipe.formatFlags = 1u << 17;
        // All three records exist and carry their own id as key, so a wrong choice shows up as a
        // wrong key and not as a failed load.
        for (uint16_t other = 1600; other <= 1602; ++other) {
            dbw::ExtendedRecordRecipe record;
            record.searchKey = other;
            record.searchKey2 = 0x80000000u | other;
            // Fills the field with 24 characters and no terminator. The check below must therefore
            // compare memory and not strings.
            std::memcpy(record.profileName, "profile-name-without-nul", 24);
            record.searchResult[0] = 0xA5;
            recipe.tables.push_back({other, dbw::WriteExtendedRecord(record)});
        }
        Loaded l(recipe, [&](DriverParams &p) {
            p.colorAdjust = 1;
            p.correctionChoice = choice;
        });
        ASSERT_EQ(l.status, 1) << "choice " << choice;
        const uint8_t *record = l.ctx->setup.extendedRecord;
        // The loaded record is read in host byte order. The 84 at offset 2 is the marker that a
        // record must carry to be accepted.
        EXPECT_EQ(LoadHost<uint16_t>(record + 2), 84);
        EXPECT_EQ(LoadHost<uint32_t>(record + 76), id);
        EXPECT_EQ(LoadHost<uint32_t>(record + 80), 0x80000000u | id);
        EXPECT_EQ(std::memcmp(record + 28, "profile-name-without-nul", 24), 0);
        EXPECT_EQ(LoadHost<uint32_t>(record + 84), 0xA5u) << "the result, little-endian";
    }
}

TEST(ExtendedRecordLoad, IsZeroWithoutTheFormatFlag) {
    ColorDbRecipe recipe = BasicRecipe();
    // The record is in the database but format flag bit 17 is clear, so the 88 bytes must stay
    // zero: the flag decides, not the presence of the record.
    recipe.tables.push_back({1600, dbw::WriteExtendedRecord({})});
    Loaded l(recipe);
    ASSERT_EQ(l.status, 0);
    EXPECT_EQ(std::vector<int>(l.ctx->setup.extendedRecord, l.ctx->setup.extendedRecord + 88),
              std::vector<int>(88, 0));
}

// Writes a table by hand: the mark FF 00 FF 00, the given head bytes, then zeroed node data. This
// allows heads and lengths that contradict each other.
dbw::Bytes Headed(const std::vector<uint8_t> &head, size_t nodeBytes) {
    dbw::Bytes table(4 + head.size() + nodeBytes, 0);
    table[0] = 0xFF, table[2] = 0xFF;
    for (size_t i = 0; i < head.size(); ++i) table[4 + i] = head[i];
    return table;
}

// Every malformed table fails the initialisation with ERR_NOMEM, leaves a
// null handle and never reads outside its blob (the sanitizer build checks).
TEST(MalformedTables, FailTheInitialisation) {
    // A format 1 head is the format, the number of positions and the positions. Format 2 has a
    // zero byte and the number of lists between that number and the lists.
    dbw::Bytes format1 = {1, 5};
    format1.insert(format1.end(), kFive.begin(), kFive.end());
    dbw::Bytes format2 = {2, 5, 0, 3};  // three lists: gamma 22 wants variant 4
    for (int v = 0; v < 3; ++v) format2.insert(format2.end(), kFive.begin(), kFive.end());
    dbw::Bytes tooMany = {1, 65};
    // The positions rise correctly from 0 through 3 and 7 to 255, and the case supplies full node
    // data, so the count of 65 is the one thing to refuse.
    for (int i = 0; i < 65; ++i) tooMany.push_back(static_cast<uint8_t>(i * 255 / 64));
    dbw::Bytes falling = {1, 3, 0, 200, 100};

    struct Case {
        const char *what;
        bool correction;  // else the ink table
        dbw::Bytes table;
        int16_t gamma = 14;
        int16_t choice = 0;
    };
    // Where a case is about length, the blob is valid except for its last missing byte, which pins
    // the exact limit. The choice 3 case has the 375 bytes that its five positions need, but the
    // default grid wants 3 × 4913 = 14739.
    const std::vector<Case> cases = {
        {"head mark alone", true, Headed({}, 0)},
        {"format 3", true, Headed({3}, 3 * 4913)},
        {"format 2 ink table", false, Headed({2, 5, 0, 1, 0, 40, 100, 180, 255}, 4 * 125)},
        {"format 1 without count", true, Headed({1}, 0)},
        {"format 1 more than 64 positions", true, Headed(tooMany, 3 * 65 * 65 * 65)},
        {"format 1 positions cut short", true, Headed({1, 5, 0, 40}, 0)},
        {"format 1 node data one byte short", true, Headed(format1, 3 * 125 - 1)},
        {"format 1 ink node data one byte short", false, Headed(format1, 4 * 125 - 1)},
        {"format 1 falling positions", true, Headed(falling, 3 * 27)},
        {"format 2 variant beyond the lists", true, Headed(format2, 3 * 125), 22},
        {"format 2 lists cut short", true, Headed({2, 5, 0, 3, 0, 40, 100}, 0)},
        {"format 2 node data one byte short", true, Headed(format2, 3 * 125 - 1)},
        {"choice 3 default grid short", true, Headed(format1, 3 * 125), 14, 3},
        {"plain one byte short", true, dbw::Bytes(3 * 4913 - 1)},
        {"plain ink one byte short", false, dbw::Bytes(4 * 4913 - 1)},
    };
    for (const Case &c : cases) {
        ColorDbRecipe recipe = BasicRecipe();
        if (c.correction) {
            // The valid ink table of BasicRecipe stays in place here, so the failure can come only
            // from the correction table.
            recipe.correctionTable = 10;
            recipe.correctionTable3 = 10;
            recipe.tables.push_back({10, c.table});
        } else {
            recipe.tables[0].second = c.table;
        }
        Loaded l(recipe, [&](DriverParams &p) {
            p.colorAdjust = 1;
            p.gamma = c.gamma;
            p.correctionChoice = c.choice;
        });
        EXPECT_EQ(l.status, ERR_NOMEM) << c.what;
        EXPECT_EQ(l.ctx, nullptr) << c.what;
    }
    // Direct statuses of the parser for the table kinds above.
    ColorTableForm form;
    const ColorTableRequest ink = {4, false, 0, false};
    const dbw::Bytes format2Ink = Headed({2, 5, 0, 1, 0, 40, 100, 180, 255}, 4 * 125);
    EXPECT_EQ(ColorTableParse(format2Ink.data(), int32_t(format2Ink.size()), ink, &form), ERR_FILE);
}

TEST(MalformedTables, ExtendedRecordTooShortOrWithoutItsMarker) {
    dbw::Bytes shortRecord = dbw::WriteExtendedRecord({});
    // One byte less than the 88 that a loaded record holds.
    shortRecord.resize(87);
    dbw::ExtendedRecordRecipe wrong;
    wrong.marker = 83;
    for (const dbw::Bytes &record : {shortRecord, dbw::WriteExtendedRecord(wrong)}) {
        ColorDbRecipe recipe = BasicRecipe();
        recipe.formatFlags = 1u << 17;
        recipe.tables.push_back({1600, record});
        Loaded l(recipe);
        EXPECT_EQ(l.status, ERR_NOMEM);
        EXPECT_EQ(l.ctx, nullptr);
    }
}

TEST(ColorTableParse, ReportsEachRefusalAsAFileError) {
    // The third value is the variant to use. The table below has five lists, so 4 is the last
    // valid index and the 5 used further down is the first one beyond.
    const ColorTableRequest correction = {3, true, 4, false};
    // 4 mark bytes, 4 head bytes, five lists of 2 positions and 3 × 2³ = 24 node bytes make 42
    // bytes, the least this table can have.
    const dbw::Bytes ok = Headed({2, 2, 0, 5, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255}, 3 * 8);
    ColorTableForm form;
    ASSERT_EQ(ColorTableParse(ok.data(), int32_t(ok.size()), correction, &form), 0);
    EXPECT_EQ(form.format, 2);
    EXPECT_EQ(form.count, 2);
    // The result points into the caller's blob, here at offset 42 - 24 = 18, so the blob must
    // outlive the parsed form.
    EXPECT_EQ(form.nodeData, ok.data() + ok.size() - 24);
    const ColorTableRequest beyond = {3, true, 5, false};
    EXPECT_EQ(ColorTableParse(ok.data(), int32_t(ok.size()), beyond, &form), ERR_FILE);
    // The length passed in is what counts: 41 is refused although the buffer really holds 42
    // bytes.
    EXPECT_EQ(ColorTableParse(ok.data(), int32_t(ok.size()) - 1, correction, &form), ERR_FILE);
}

}  // namespace
