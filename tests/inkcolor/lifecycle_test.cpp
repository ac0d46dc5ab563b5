// WC4Init, WC4Reset and WC4Close: results, statuses and what survives.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "color_reference.h"
#include "inkcolor.h"
#include "temp_database.h"

namespace {

using colortest::BasicRecipe;
using colortest::ColorDatabase;
using testdb::TempDatabase;

// A pointer value that no allocation returns: shows that *handle was left alone.
ColorContext *const kUntouched = reinterpret_cast<ColorContext *>(uintptr_t{0x1000});

// Closes its context at the end of the scope. A test that closes earlier must set ctx to null, or
// the destructor would close it a second time; closing null is allowed.
struct Context {
    ColorContext *ctx = nullptr;
    ~Context() { WC4Close(ctx); }
};

// Writes by byte offset so that parameter words without a name can be changed too. Callers give T
// explicitly: a plain 1 would be deduced as int and overwrite four bytes instead of two.
template <typename T>
void SetField(DriverParams *p, size_t offset, T value) {
    std::memcpy(reinterpret_cast<uint8_t *>(p) + offset, &value, sizeof value);
}

TEST(WC4Init, ReportsOneOnlyForColorAdjustOne) {
    TempDatabase db(ColorDatabase(BasicRecipe()));
    // Both 0 and 1 mean success here. Only the exact value 1 is reported as 1; 2 and -1 give 0, as
    // if adjustment were off.
    for (int16_t adjust : {0, 1, 2, -1}) {
        DriverParams params = db.Params();
        params.colorAdjust = adjust;
        Context c;
        EXPECT_EQ(WC4Init(&c.ctx, &params), adjust == 1 ? 1 : 0) << "colorAdjust " << adjust;
        EXPECT_NE(c.ctx, nullptr);
    }
}

TEST(WC4Init, FailsBeforeAllocatingWhenThePrintModeCannotBeRead) {
    TempDatabase db(ColorDatabase(BasicRecipe()));
    colortest::ColorDbRecipe version3 = BasicRecipe();
    // A whole database with another table version, since the version belongs to the stored data
    // and not to the parameters.
    version3.version = 3;
    TempDatabase db3(ColorDatabase(version3));

    struct Case {
        const char *what;
        DriverParams params;
        int16_t status;
    };
    // Each case spoils one thing in otherwise valid parameters. A database or table that cannot be
    // used gives ERR_FILE, while a readable table without a matching record gives ERR_PARAM.
    DriverParams missing = db.Params();
    std::strcpy(missing.databaseName, "absent.db");
    DriverParams otherModel = db.Params(7);
    DriverParams noRecord = db.Params();
    noRecord.screenMode = 3;
    const Case cases[] = {
        {"missing database", missing, ERR_FILE},
        {"no table for the model", otherModel, ERR_FILE},
        {"table version 3", db3.Params(), ERR_FILE},
        {"no record for the key", noRecord, ERR_PARAM},
    };
    for (const Case &c : cases) {
        // A raw pointer and not a Context, because the destructor would try to close this made-up
        // address.
        ColorContext *handle = kUntouched;
        EXPECT_EQ(WC4Init(&handle, &c.params), c.status) << c.what;
        EXPECT_EQ(handle, kUntouched) << c.what;
    }
}

TEST(WC4Init, RefusesNullArguments) {
    TempDatabase db(ColorDatabase(BasicRecipe()));
    const DriverParams params = db.Params();
    EXPECT_EQ(WC4Init(nullptr, &params), ERR_PARAM);
    ColorContext *handle = kUntouched;
    EXPECT_EQ(WC4Init(&handle, nullptr), ERR_PARAM);
    EXPECT_EQ(handle, kUntouched);
}

// Here the print mode can be read and the failure comes later, while the tables are loaded. The
// handle therefore ends up null, whereas the earlier failures leave it as it was.
TEST(WC4Init, ReportsEveryTableFailureAsNoMemoryAndFreesTheContext) {
    struct Case {
        const char *what;
        colortest::ColorDbRecipe recipe;
    };
    colortest::ColorDbRecipe noInk = BasicRecipe();
    // Names a table number that the database does not contain.
    noInk.inkTable = 21;
    colortest::ColorDbRecipe noCorrection = BasicRecipe(true);
    noCorrection.correctionTable = 11;
    colortest::ColorDbRecipe shortInk = BasicRecipe();
    // The grid has 17 x 17 x 17 = 4913 nodes of four channels, 19652 bytes in all. One byte less
    // must be refused.
    shortInk.tables[0].second.resize(4 * 4913 - 1);
    colortest::ColorDbRecipe noExtended = BasicRecipe();
    noExtended.formatFlags = 1u << 17;
    const Case cases[] = {
        {"missing ink table", noInk},
        {"missing correction table", noCorrection},
        {"ink table one byte short", shortInk},
        {"missing extended record", noExtended},
    };
    for (const Case &c : cases) {
        TempDatabase db(ColorDatabase(c.recipe));
        const DriverParams params = db.Params();
        ColorContext *handle = kUntouched;
        EXPECT_EQ(WC4Init(&handle, &params), ERR_NOMEM) << c.what;
        EXPECT_EQ(handle, nullptr) << c.what;
    }
}

TEST(WC4Close, AcceptsNull) { EXPECT_EQ(WC4Close(nullptr), 0); }

// Reset results used below: 0 or 1 means the context was built again, with the same meaning as
// from WC4Init; 2 and 3 mean the existing one was kept; errors are negative.
class WC4ResetTest : public ::testing::Test {
  protected:
    WC4ResetTest() : db_(ColorDatabase(BasicRecipe(true))) {}

    // Initialises with `first`, resets with `second`; the reset's result.
    int16_t InitThenReset(const DriverParams &first, const DriverParams &second,
                          bool *kept = nullptr) {
        // Init returns 1 with adjustment on and 0 otherwise, so both count as success.
        EXPECT_GE(WC4Init(&c_.ctx, &first), 0);
        ColorContext *before = c_.ctx;
        const int16_t result = WC4Reset(&c_.ctx, &second);
        // An equal pointer alone proves nothing, because a rebuild may be given the address that
        // was just freed. The result code has to say that the context was kept as well.
        if (kept) *kept = c_.ctx == before && (result == 2 || result == 3);
        return result;
    }

    DriverParams Params(int16_t colorAdjust) const {
        DriverParams p = db_.Params();
        p.colorAdjust = colorAdjust;
        return p;
    }

    TempDatabase db_;
    // Declared after db_ and so destroyed before it: the context is closed while the database
    // object still exists.
    Context c_;
};

TEST_F(WC4ResetTest, KeepsTheContextForIdenticalParameters) {
    bool kept = false;
    EXPECT_EQ(InitThenReset(Params(0), Params(0), &kept), 2);
    EXPECT_TRUE(kept);
}

// Result 3 rather than 2 tells the caller that the kept context was built with adjustment on,
// although the new parameters turn it off.
TEST_F(WC4ResetTest, KeepsTheAdjustedContextWhenOnlyColorAdjustDrops) {
    bool kept = false;
    EXPECT_EQ(InitThenReset(Params(1), Params(0), &kept), 3);
    EXPECT_TRUE(kept);
}

TEST_F(WC4ResetTest, IgnoresTheDatabaseNameDirectoryAndModeSelectors) {
    DriverParams changed = Params(0);
    std::strcpy(changed.databaseName, "absent.db");  // would fail if it were opened
    changed.dataDirectory = "/nonexistent";
    changed.modeSelect1 = 5;
    changed.modeSelect4 = 2;
    changed.reserved54 = 9;
    changed.bandMode = 3;  // offset 26: just past the compared words
    bool kept = false;
    EXPECT_EQ(InitThenReset(Params(0), changed, &kept), 2);
    EXPECT_TRUE(kept);
}

TEST_F(WC4ResetTest, ComparesAdjustmentsOnlyWhenColorAdjustIsOne) {
    DriverParams gamma = Params(0);
    gamma.gamma = 22;
    bool kept = false;
    EXPECT_EQ(InitThenReset(Params(0), gamma, &kept), 2) << "adjustments off: gamma ignored";
    EXPECT_TRUE(kept);

    DriverParams adjusted = Params(1);
    adjusted.gamma = 22;
    // Closed and cleared by hand because the next InitThenReset overwrites c_.ctx through WC4Init
    // and would lose the first context.
    WC4Close(c_.ctx);
    c_.ctx = nullptr;
    EXPECT_EQ(InitThenReset(Params(1), adjusted, &kept), 1) << "adjustments on: rebuilt";
    EXPECT_FALSE(kept);
}

// The adjustment fields count when the new parameters have colorAdjust 1,
// whatever the kept context had.
TEST_F(WC4ResetTest, TheNewColorAdjustDecidesWhetherAdjustmentsCount) {
    struct Case {
        int16_t before, after;
        int16_t result;
    };
    // A new value of 1 has the changed gamma and balance compared, which forces a rebuild. With 0
    // or 2 they are ignored, and the context built with 1 is kept with result 3.
    const Case cases[] = {{1, 0, 3}, {0, 1, 1}, {2, 1, 1}, {1, 2, 3}};
    for (const Case &c : cases) {
        DriverParams changed = Params(c.after);
        changed.gamma = 22;
        changed.magentaBalance = 7;
        bool kept = false;
        EXPECT_EQ(InitThenReset(Params(c.before), changed, &kept), c.result)
            << c.before << " to " << c.after;
        EXPECT_EQ(kept, c.result == 3);
        WC4Close(c_.ctx);
        c_.ctx = nullptr;
    }
}

TEST_F(WC4ResetTest, RebuildsWhenACompareFieldChanges) {
    struct Case {
        const char *field;
        // A byte offset into DriverParams; the unnamed words are given as plain numbers.
        size_t offset;
        // Adjustment fields need 1 on both sides, since they are not compared otherwise. The
        // remaining fields must count even with 0.
        int16_t colorAdjust;
    };
    const Case cases[] = {
        {"word 0", 0, 0},
        {"word 4", 4, 0},
        {"word 12", 12, 0},
        {"inputResolutionX", offsetof(DriverParams, inputResolutionX), 0},
        {"outputResolutionY", offsetof(DriverParams, outputResolutionY), 0},
        {"density", offsetof(DriverParams, density), 0},
        {"rgbOutputMode", offsetof(DriverParams, rgbOutputMode), 0},
        {"gamma", offsetof(DriverParams, gamma), 1},
        {"magentaBalance", offsetof(DriverParams, magentaBalance), 1},
        {"yellowBalance", offsetof(DriverParams, yellowBalance), 1},
        {"correctionChoice", offsetof(DriverParams, correctionChoice), 1},
        {"cyanBalance", offsetof(DriverParams, cyanBalance), 1},
        {"blackBalance", offsetof(DriverParams, blackBalance), 1},
    };
    for (const Case &c : cases) {
        DriverParams changed = Params(c.colorAdjust);
        SetField<int16_t>(&changed, c.offset, 1);
        // A rebuild returns what WC4Init would, 1 or 0 depending on colorAdjust, so neither can be
        // mistaken for the 2 or 3 of a kept context.
        EXPECT_EQ(InitThenReset(Params(c.colorAdjust), changed), c.colorAdjust == 1 ? 1 : 0)
            << c.field;
        WC4Close(c_.ctx);
        c_.ctx = nullptr;
    }
    DriverParams word134 = Params(0);
    // The low 16 bits of 0x10000 are zero, so this change is seen only if the field is compared at
    // its full width.
    word134.reserved134 = 0x10000;  // only the high half differs
    EXPECT_EQ(InitThenReset(Params(0), word134), 0);
}

TEST_F(WC4ResetTest, LeavesNullAfterAFailedRebuild) {
    DriverParams changed = Params(0);
    // The changed resolution is what forces the rebuild. The missing database alone would go
    // unnoticed, because the name is not compared.
    changed.inputResolutionX = 720;
    std::strcpy(changed.databaseName, "absent.db");
    EXPECT_EQ(InitThenReset(Params(0), changed), ERR_FILE);
    EXPECT_EQ(c_.ctx, nullptr);
}

TEST_F(WC4ResetTest, InitialisesAnEmptyHandle) {
    const DriverParams params = Params(1);
    // The fixture's context starts as null, so reset acts as a first initialisation and returns 1
    // for colorAdjust 1.
    EXPECT_EQ(WC4Reset(&c_.ctx, &params), 1);
    EXPECT_NE(c_.ctx, nullptr);
    EXPECT_EQ(WC4Reset(nullptr, &params), ERR_PARAM);
}

}  // namespace
