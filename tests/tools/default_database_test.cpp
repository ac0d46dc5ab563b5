// The built-in default database: the tool's check finds nothing in it, and
// every print mode of every model sets up both libraries and carries one
// line of a gradient through colour conversion and halftoning (or, in the
// matrix-export modes, hands out its dither matrices).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands.h"
#include "inkcolor.h"
#include "inkscreen.h"
#include "print_mode.h"

namespace {

using nlohmann::json;

const std::string kDatabase = DEFAULT_DATABASE_PATH;
constexpr int32_t kWidth = 96;

std::string DatabaseDirectory() { return kDatabase.substr(0, kDatabase.rfind('/')); }

dbw::Bytes DatabaseBytes() {
    std::ifstream in(kDatabase, std::ios::binary);
    return dbw::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One print mode: the model and the key fields of its record.
struct Mode {
    int16_t model;
    json record;
    bool extendedRecord;
};

std::vector<Mode> AllModes() {
    std::vector<Mode> modes;
    const json dumped = inkdb::DumpDatabase(DatabaseBytes());
    for (const json &table : dumped.at("printModes")) {
        for (const json &record : table.at("records")) {
            modes.push_back({table.at("model").get<int16_t>(), record,
                             table.value("hasExtendedRecord", false)});
        }
    }
    return modes;
}

DriverParams ParamsOf(const Mode &mode, const std::string &directory) {
    DriverParams params;
    std::memset(&params, 0, sizeof params);
    params.modelId = mode.model;
    std::strncpy(params.databaseName, kDatabase.substr(kDatabase.rfind('/') + 1).c_str(),
                 sizeof params.databaseName - 1);
    params.dataDirectory = directory.c_str();
    params.modeSelect1 = mode.record.value<int16_t>("modeSelect1", 0);
    params.screenMode = mode.record.value<int16_t>("screenMode", 0);
    params.screenOption = mode.record.value<int16_t>("screenOption", 0);
    params.modeSelect2 = mode.record.value<int16_t>("modeSelect2", 0);
    params.modeSelect3 = mode.record.value<int16_t>("modeSelect3", 0);
    params.modeSelect4 = mode.record.value<int16_t>("modeSelect4", 0);
    params.inputResolutionX = params.inputResolutionY = 600;
    params.outputResolutionX = params.outputResolutionY = 600;
    params.maxWidth = kWidth;
    return params;
}

// The interleaved ink layout of a channel count, in the order both
// libraries share (a one-ink line holds black alone).
int32_t InkLayout(int channels) {
    switch (channels) {
        case 1:
            return 11;
        case 6:
            return 16;
        case 7:
            return 19;
        default:
            return 13;
    }
}

// One gradient line from white to a dark, slightly warm tone, as ink.
std::vector<uint8_t> ConvertedLine(ColorContext *ctx, int channels) {
    std::vector<uint8_t> rgb(3 * kWidth), grey(kWidth);
    for (int32_t i = 0; i < kWidth; ++i) {
        grey[i] = static_cast<uint8_t>(255 - 255 * i / (kWidth - 1));
        rgb[3 * i] = static_cast<uint8_t>(255 - 200 * i / (kWidth - 1));
        rgb[3 * i + 1] = static_cast<uint8_t>(255 - 240 * i / (kWidth - 1));
        rgb[3 * i + 2] = static_cast<uint8_t>(255 - 250 * i / (kWidth - 1));
    }
    const int32_t layout = InkLayout(channels);
    const int perPixel = layout == 11 ? 1 : layout == 13 ? 4 : layout == 16 ? 6 : 7;
    std::vector<uint8_t> ink(static_cast<size_t>(perPixel * kWidth), 0xEE);
    const bool mono = channels == 1;
    EXPECT_EQ(WC4BitmapColorConversion(mono ? 9 : 3, layout, mono ? grey.data() : rgb.data(),
                                       ink.data(), kWidth, 0, 0, mono ? 1 : 3, ctx),
              0);
    for (int k = 0; k < perPixel; ++k) EXPECT_EQ(ink[k], 0) << "white gives no ink";
    int darkest = 0;
    for (int k = 0; k < perPixel; ++k) darkest += ink[(kWidth - 1) * perPixel + k];
    EXPECT_GE(darkest, 200) << "the dark end is inked";
    return ink;
}

bool OnlyOrderedDither(const ModeRecord &record) {
    for (const HalftonePlaneEntry &plane : record.planes) {
        if (plane.bitsPerDot != 0 && plane.halftoneType != 0 && plane.halftoneType != 2) {
            return false;
        }
    }
    return true;
}

// Exported matrices: the set-up returns 0 and the buffer fills.
void ExpectMatrices(const DriverParams &params, bool hs) {
    HalftoneHandle *handle = nullptr;
    ASSERT_EQ(HT2Open(&handle), 0);
    EXPECT_EQ(HT2Init(&params, handle), 0);
    const int32_t size = hs ? HT2GetHSDitherMatrixSize(handle) : HT2GetDitherMatrixSize(handle);
    ASSERT_GT(size, 2);
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    EXPECT_EQ(hs ? HT2GetHSDitherMatrix(buffer.data(), handle)
                 : HT2GetDitherMatrix(buffer.data(), handle),
              0);
    int16_t count = 0;
    std::memcpy(&count, buffer.data(), sizeof count);
    EXPECT_GE(count, 1);
    HT2Close(handle);
}

// Four lines of every plane, so both scan directions run; the line as a
// whole must print dots.
void ExpectDots(const DriverParams &params, const ModeRecord &record,
                const std::vector<uint8_t> &ink, int32_t layout) {
    bool paired = false;
    int32_t deepest = 0;
    for (const HalftonePlaneEntry &plane : record.planes) {
        paired = paired || (plane.bitsPerDot != 0 && plane.halftoneType == 306);
        if (plane.bitsPerDot > deepest) deepest = plane.bitsPerDot;
    }
    HalftoneHandle *handle = nullptr;
    ASSERT_EQ(HT2Open(&handle), 0);
    const int32_t init = paired ? HT2InitComponent(&params, handle) : HT2Init(&params, handle);
    ASSERT_EQ(init, deepest * 256 + record.activePlaneCount);

    std::vector<uint8_t> dots[kPlaneCount];
    const uint8_t *sources[kPlaneCount] = {};
    uint8_t *destinations[kPlaneCount] = {};
    int32_t starts[kPlaneCount] = {}, ends[kPlaneCount] = {};
    for (int p = 0; p < kPlaneCount; ++p) {
        dots[p].assign(kWidth, 0);
        if (record.planes[p].bitsPerDot == 0) continue;
        sources[p] = ink.data();
        destinations[p] = dots[p].data();
        ends[p] = kWidth;
    }
    bool printed = false;
    for (int32_t line = 0; line < 4; ++line) {
        if (paired) {
            ASSERT_EQ(HT2BinaryComponent(sources, destinations, layout, ends, starts, line, handle),
                      0);
        }
        for (int p = 0; p < kPlaneCount; ++p) {
            if (record.planes[p].bitsPerDot == 0) continue;
            if (!paired) {
                ASSERT_EQ(HT2Binary(ink.data(), dots[p].data(), layout, p, kWidth, 0, 0, 0, 0, 0,
                                    line, handle),
                          0)
                    << "plane " << p;
            }
            for (uint8_t b : dots[p]) printed = printed || b != 0;
        }
    }
    EXPECT_TRUE(printed);
    HT2Close(handle);
}

TEST(DefaultDatabase, TheCheckFindsNothing) {
    const std::string command = std::string(INKDB_PATH) + " check " + kDatabase + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char chunk[256];
    while (fgets(chunk, sizeof chunk, pipe)) output += chunk;
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_EQ(output, "");
}

TEST(DefaultDatabase, EveryPrintModeConvertsAndHalftonesAGradient) {
    const std::string directory = DatabaseDirectory();
    const std::vector<Mode> modes = AllModes();
    ASSERT_FALSE(modes.empty());
    for (const Mode &mode : modes) {
        SCOPED_TRACE("model " + std::to_string(mode.model) + " record " + mode.record.dump());
        DriverParams params = ParamsOf(mode, directory);
        ModeRecord record;
        ASSERT_EQ(ModeRecordRead(&params, &record), 0);

        ColorContext *ctx = nullptr;
        ASSERT_EQ(WC4Init(&ctx, &params), 0);
        const int16_t channels = WC4InitColorConversion(ctx, 0, nullptr);
        ASSERT_EQ(channels, record.activePlaneCount);
        char name[24];
        WC4GetProfileNameC(ctx, name, 0);
        EXPECT_EQ(std::string(name, strnlen(name, sizeof name)),
                  mode.record.value("profileName", ""));
        if (mode.extendedRecord) {
            WC4GetProfileName(ctx, name, 0);
            EXPECT_NE(name[0], '\0') << "the extended record names the colour set-up";
        }
        const std::vector<uint8_t> ink = ConvertedLine(ctx, channels);
        WC4Close(ctx);

        if (params.screenMode == 256) {
            ExpectMatrices(params, true);
            continue;
        }
        ExpectDots(params, record, ink, InkLayout(channels));
        if (OnlyOrderedDither(record)) {
            params.matrixOutput = 1;
            ExpectMatrices(params, false);
        }
    }
}

}  // namespace
