// Every export answers a null context or result pointer with INK_ERR_PARAM
// and touches nothing, so a caller's slip is a status, not a crash.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "conversion_fixture.h"
#include "inkcolor.h"

namespace {

// The context to pass, a line buffer and a result word.
struct CallArgs {
    // Null in the first run of every case and an open context in the second; the other two members
    // are valid both times.
    ColorContext *c;
    uint8_t *line;
    uint32_t *word;
};

// One row per export. The call wrapper hides the differing signatures behind a plain int32_t
// status, and the name becomes the suffix of the generated test, so it must be unique and made of
// letters, digits or underscores.
struct NullCase {
    const char *name;
    std::function<int32_t(const CallArgs &)> call;
};

// The same lambda runs with a null context and then with a real one, so its other arguments must
// be good enough for the export to succeed. A new entry with a bad size or layout would pass the
// first check and fail the second.
const NullCase kNullContextCases[] = {
    {"InitColorConversion",
     [](const CallArgs &a) { return WC4InitColorConversion(a.c, INK_INPUT_DIRECT, nullptr); }},
    {"GetSearchData",
     [](const CallArgs &a) {
         SearchData data;
         return WC4GetSearchData(a.c, &data, 0);
     }},
    {"GetSearchDataC",
     [](const CallArgs &a) {
         SearchData data;
         return WC4GetSearchDataC(a.c, &data, 0);
     }},
    {"GetProfileName",
     [](const CallArgs &a) {
         char name[INK_PROFILE_NAME_BYTES];
         return WC4GetProfileName(a.c, name, 0);
     }},
    {"GetProfileNameC",
     [](const CallArgs &a) {
         char name[INK_PROFILE_NAME_BYTES];
         return WC4GetProfileNameC(a.c, name, 0);
     }},
    {"BitmapColorConversion",
     [](const CallArgs &a) {
         // One buffer serves as both line arguments, which is enough here because the test looks
         // at the status and not at the pixels.
         return WC4BitmapColorConversion(INK_LAYOUT_RGB, INK_LAYOUT_INK4, a.line, a.line, 4, 0, 0,
                                         0, a.c);
     }},
    {"LineColorConversion",
     [](const CallArgs &a) {
         LineBuffers buffers{INK_LAYOUT_RGB, a.line, {a.line, a.line, a.line, a.line}};
         return WC4LineColorConversion(&buffers, 4, 0, 0, 0, a.c);
     }},
    {"PixelColorConversion",
     [](const CallArgs &a) {
         return WC4PixelColorConversion(0, INK_LAYOUT_INK4, 0x00FF0000u, a.word, a.c);
     }},
    {"BitmapColorCorrection",
     [](const CallArgs &a) {
         return WC4BitmapColorCorrection(INK_LAYOUT_RGB, a.line, a.line, 4, 0, 0, a.c);
     }},
    {"PixelColorCorrection",
     [](const CallArgs &a) { return WC4PixelColorCorrection(INK_LAYOUT_XRGB, 0, a.word, a.c); }},
    {"OnDotBlack",
     [](const CallArgs &a) {
         return WC4OnDotBlack(a.line, a.line, a.line, a.line, 8, 0, 0, 0, a.c);
     }},
};

class NullContext : public ::testing::TestWithParam<NullCase> {};

// The second call shows that the refusal came from the null context and not from some other
// argument in the row.
TEST_P(NullContext, IsRefusedAndWorksWithARealOne) {
    uint8_t line[64] = {};
    uint32_t word = 0;
    EXPECT_EQ(GetParam().call({nullptr, line, &word}), INK_ERR_PARAM);
    const fixture::Context ctx(fixture::Inks::kFour);
    ASSERT_GE(ctx.status(), 0);
    // Any non-negative value counts as success, since the search and name queries return a data
    // word from the record and not a fixed INK_OK.
    EXPECT_GE(GetParam().call({ctx.get(), line, &word}), 0);
}

INSTANTIATE_TEST_SUITE_P(Exports, NullContext, ::testing::ValuesIn(kNullContextCases),
                         [](const auto &info) { return info.param.name; });

// The context is open throughout, so the null pointer is the one thing left to refuse.
TEST(NullResult, PointersTheCallerPassesForResultsAreChecked) {
    const fixture::Context ctx(fixture::Inks::kFour);
    ASSERT_GE(ctx.status(), 0);
    EXPECT_EQ(WC4PixelColorConversion(0, INK_LAYOUT_INK4, 0, nullptr, ctx.get()), INK_ERR_PARAM);
    EXPECT_EQ(WC4PixelColorCorrection(INK_LAYOUT_XRGB, 0, nullptr, ctx.get()), INK_ERR_PARAM);
    EXPECT_EQ(WC4GetSearchData(ctx.get(), nullptr, 0), INK_ERR_PARAM);
    EXPECT_EQ(WC4GetSearchDataC(ctx.get(), nullptr, 0), INK_ERR_PARAM);
    EXPECT_EQ(WC4GetProfileName(ctx.get(), nullptr, 0), INK_ERR_PARAM);
    EXPECT_EQ(WC4GetProfileNameC(ctx.get(), nullptr, 0), INK_ERR_PARAM);
    // Here the null pointer is the buffer descriptor itself, not a place for a result.
    EXPECT_EQ(WC4LineColorConversion(nullptr, 4, 0, 0, 0, ctx.get()), INK_ERR_PARAM);
}

TEST(NullResult, LifecycleRefusesNullHandlesAndParameters) {
    const DriverParams params = fixture::SharedDatabase().Params(4);
    EXPECT_EQ(WC4Init(nullptr, &params), INK_ERR_PARAM);
    ColorContext *ctx = nullptr;
    EXPECT_EQ(WC4Init(&ctx, nullptr), INK_ERR_PARAM);
    EXPECT_EQ(WC4Reset(nullptr, &params), INK_ERR_PARAM);
    EXPECT_EQ(WC4Reset(&ctx, nullptr), INK_ERR_PARAM);
    // Neither the refused WC4Init nor the refused WC4Reset may store anything in the handle.
    EXPECT_EQ(ctx, nullptr);
    // Closing null succeeds, unlike the other calls, so a teardown can close a handle that was
    // never opened.
    EXPECT_EQ(WC4Close(nullptr), INK_OK);
}

}  // namespace
