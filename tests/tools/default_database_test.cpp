// The built-in default database and its presets: the tool's check finds
// nothing in the database, every print mode of every model sets up both
// libraries and carries one line of a gradient through colour conversion and
// halftoning (or, in the matrix-export modes, hands out its dither
// matrices), and every preset names such a mode with parameters both
// libraries accept. Together the presets reach every halftoning method, dot
// depth and colour adjustment, and the tools find the database unaided.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "commands.h"
#include "default_paths.h"
#include "fnv_digest.h"
#include "formats/pixel_layouts.h"
#include "handle.h"
#include "inkcolor.h"
#include "inkscreen.h"
#include "print_mode.h"

namespace {

using nlohmann::json;

// ChooseResolutions, the mode and preset tests and the path tests all start from this one path,
// which the build supplies. It is split at its last slash below, because DriverParams takes the
// directory and the file name apart.
const std::string kDatabase = DEFAULT_DATABASE_PATH;
// Pixels in every test line, and the maxWidth a preset gets unless it sets its own. The gradient
// divides by kWidth - 1, so this must stay above 1, and changing it changes both output digests.
constexpr int32_t kWidth = 96;

std::string DatabaseDirectory() { return kDatabase.substr(0, kDatabase.rfind('/')); }
std::string DatabaseFileName() { return kDatabase.substr(kDatabase.rfind('/') + 1); }

// A digest of the database and of what the libraries make of it, pinned so
// that every host must produce the same.
using Digest = FnvDigest;

// Change these only with the data or the generators, never for a host.
constexpr uint64_t kDatabaseDigest = 0x18FF157121544BC4u;
// The digest depends on order as well as content: for each mode the ink line goes in first, then
// its matrices or dots. Reordering the records or the steps of the test changes the value even
// when each output stays the same.
constexpr uint64_t kPrintModeOutputDigest = 0xDBB5B49C76A8AAF9u;
constexpr uint64_t kPresetOutputDigest = 0x5CB38DD802BC78CBu;

// A file that cannot be opened gives an empty buffer, not an error here; the digest test or the
// dump then fails on it.
dbw::Bytes DatabaseBytes() {
    std::ifstream in(kDatabase, std::ios::binary);
    return dbw::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The EXPECT only adds a readable message. If the file is missing, the parse of the empty stream
// throws and that ends the test.
json Presets() {
    std::ifstream in(DatabaseDirectory() + "/presets.json");
    EXPECT_TRUE(in) << "presets.json beside " << kDatabase;
    return json::parse(in).at("presets");
}

// The status is the tool's exit code, or -1 when it could not be started or did not exit normally,
// so a crash cannot pass for an expected exit code.
struct CommandResult {
    int status;
    std::string output;
};

// The command line goes through the shell, so one string can carry several words, as in "check "
// followed by a path. INK_TOOL_RUNNER is joined to the tool with nothing between, so a non-empty
// runner must bring its own trailing space. Error output is merged into the result.
CommandResult RunTool(const std::string &tool, const std::string &arguments) {
    const std::string command = INK_TOOL_RUNNER + tool + " " + arguments + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return {-1, "cannot run " + command};
    std::string output;
    char chunk[256];
    while (fgets(chunk, sizeof chunk, pipe)) output += chunk;
    // The pipe has been read to its end by now, so the tool is not left blocked on a full pipe.
    // The value is a wait status, not an exit code, hence the macros on the next line.
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// The parameters keep a bare pointer to the characters of `directory`, so the caller's string must
// outlive them wherever a library reads them. The copy of the name stops one byte short of the
// field, and the zero fill supplies the terminator.
DriverParams BlankParams(const std::string &directory) {
    DriverParams params;
    std::memset(&params, 0, sizeof params);
    std::strncpy(params.databaseName, DatabaseFileName().c_str(), sizeof params.databaseName - 1);
    params.dataDirectory = directory.c_str();
    params.maxWidth = kWidth;
    return params;
}

// --- Print modes ---------------------------------------------------------------

// One print mode: the model and the key fields of its record.
struct Mode {
    int16_t model;
    json record;
    // Taken from the table, not the record, and false when the dump has no such key. It decides
    // whether the mode test also expects a name from WC4GetProfileName.
    bool extendedRecord;
};

std::vector<Mode> AllModes() {
    std::vector<Mode> modes;
    // The dump needs a variable of its own: the loops hold references into it, and a temporary
    // would be gone before the first pass.
    const json dumped = inkdb::DumpDatabase(DatabaseBytes());
    for (const json &table : dumped.at("printModes")) {
        for (const json &record : table.at("records")) {
            modes.push_back({table.at("model").get<int16_t>(), record,
                             table.value("hasExtendedRecord", false)});
        }
    }
    return modes;
}

void SetResolutions(DriverParams *params, int16_t outputX) {
    params->inputResolutionX = params->inputResolutionY = 600;
    params->outputResolutionX = outputX;
    params->outputResolutionY = 600;
}

// A key field missing from the dumped record counts as 0, so a record with no key fields is looked
// up with zeros throughout. The resolutions are only a starting point that ChooseResolutions may
// change.
DriverParams ParamsOf(const Mode &mode, const std::string &directory) {
    DriverParams params = BlankParams(directory);
    params.modelId = mode.model;
    params.modeSelect1 = mode.record.value<int16_t>("modeSelect1", 0);
    params.screenMode = mode.record.value<int16_t>("screenMode", 0);
    params.screenOption = mode.record.value<int16_t>("screenOption", 0);
    params.modeSelect2 = mode.record.value<int16_t>("modeSelect2", 0);
    params.modeSelect3 = mode.record.value<int16_t>("modeSelect3", 0);
    params.modeSelect4 = mode.record.value<int16_t>("modeSelect4", 0);
    SetResolutions(&params, 600);
    return params;
}

// One active plane of type 306 is enough to send the whole mode through the component calls.
// Set-up and output both ask this function, so a handle is not set up one way and then used the
// other.
bool UsesPairedPlanes(const ModeRecord &record) {
    for (const HalftonePlaneEntry &plane : record.planes) {
        if (plane.bitsPerDot != 0 && plane.halftoneType == 306) return true;
    }
    return false;
}

int32_t InitHalftoning(const DriverParams &params, const ModeRecord &record,
                       HalftoneHandle *handle) {
    return UsesPairedPlanes(record) ? HT2InitComponent(&params, handle) : HT2Init(&params, handle);
}

// The database does not say at which resolutions a mode prints: a mode is
// served at equal resolutions or in doubled-width output (1200 x 600 from
// 600 x 600), whichever its halftone tables are made for.
void ChooseResolutions(DriverParams *params, const ModeRecord &record) {
    // Each attempt gets a fresh handle, so a refused set-up leaves nothing behind for the next.
    // The first width with a non-negative status stays in the parameters. If both are refused they
    // stay at 1200, and the status check in ExpectMatrices or ExpectDots reports it.
    for (int16_t outputX : {600, 1200}) {
        SetResolutions(params, outputX);
        HalftoneHandle *handle = nullptr;
        if (HT2Open(&handle) != 0) return;
        const int32_t status = InitHalftoning(*params, record, handle);
        HT2Close(handle);
        if (status >= 0) return;
    }
}

enum class Input { kDirect, kRgb555 };

// One gradient line from white to a dark, slightly warm tone, as ink.
std::vector<uint8_t> ConvertedLine(ColorContext *ctx, int channels, Input input = Input::kDirect) {
    std::vector<uint8_t> rgb(3 * kWidth), grey(kWidth), rgb555(2 * kWidth);
    for (int32_t i = 0; i < kWidth; ++i) {
        // Integer steps that hit both ends exactly: grey runs from 255 at pixel 0 to 0 at pixel
        // 95, and the colour line from 255, 255, 255 to 55, 15, 5.
        grey[i] = static_cast<uint8_t>(255 - 255 * i / (kWidth - 1));
        rgb[3 * i] = static_cast<uint8_t>(255 - 200 * i / (kWidth - 1));
        rgb[3 * i + 1] = static_cast<uint8_t>(255 - 240 * i / (kWidth - 1));
        rgb[3 * i + 2] = static_cast<uint8_t>(255 - 250 * i / (kWidth - 1));
        // Keeps the top five bits of each channel, red highest. White packs to 0x7FFF; the dark
        // end 55, 15, 5 becomes 6, 1, 0 and packs to 0x1820, stored below as 0x20 then 0x18 on any
        // host.
        const uint16_t pixel = static_cast<uint16_t>(
            (rgb[3 * i] >> 3) << 10 | (rgb[3 * i + 1] >> 3) << 5 | rgb[3 * i + 2] >> 3);
        rgb555[2 * i] = static_cast<uint8_t>(pixel);
        rgb555[2 * i + 1] = static_cast<uint8_t>(pixel >> 8);
    }
    const int32_t layout = InkLayoutOf(channels);
    const int perPixel = ColorFormatFind(layout).bytesPerPixel;
    // The filler is neither 0 nor a plausible result for white, so a conversion that leaves the
    // first pixel unwritten fails the white check instead of passing on a zeroed buffer.
    std::vector<uint8_t> ink(static_cast<size_t>(perPixel * kWidth), 0xEE);
    const bool mono = channels == 1;
    int16_t status;
    if (input == Input::kRgb555) {
        // The caller has already set the context up with 0 for direct input; 5-5-5 input needs it
        // set up again with 1. The channel count must not change, as the layout and the ink buffer
        // were sized from the first one.
        EXPECT_EQ(WC4InitColorConversion(ctx, 1, nullptr), channels);
        status =
            WC4BitmapColorConversion(4, layout, rgb555.data(), ink.data(), kWidth, 0, 0, 2, ctx);
    } else {
        status = WC4BitmapColorConversion(mono ? 9 : 3, layout, mono ? grey.data() : rgb.data(),
                                          ink.data(), kWidth, 0, 0, mono ? 1 : 3, ctx);
    }
    EXPECT_EQ(status, 0);
    for (int k = 0; k < perPixel; ++k) EXPECT_EQ(ink[k], 0) << "white gives no ink";
    int darkest = 0;
    // Adds up all bytes of the last pixel, so the 200 may be spread over several inks. With 4
    // bytes per pixel these are bytes 380 to 383.
    for (int k = 0; k < perPixel; ++k) darkest += ink[(kWidth - 1) * perPixel + k];
    EXPECT_GE(darkest, 200) << "the dark end is inked";
    return ink;
}

// Ordered dither over unwidened matrices: the modes whose matrices can be
// handed out.
bool ExportsMatrices(const ModeRecord &record) {
    // Each plane in use must have type 0 or 2 and variant 0; one other plane rules out the whole
    // mode. Planes of depth 0 print nothing, so their type fields are ignored.
    for (const HalftonePlaneEntry &plane : record.planes) {
        if (plane.bitsPerDot == 0) continue;
        if ((plane.halftoneType != 0 && plane.halftoneType != 2) || plane.planeVariant != 0) {
            return false;
        }
    }
    return true;
}

// Exported matrices: the set-up returns 0 and the buffer fills.
void ExpectMatrices(const DriverParams &params, bool hs, Digest &digest) {
    // The parameters must already ask for export, through screenMode 256 or matrixOutput 1, and
    // `hs` must agree with them. A failed ASSERT leaves only this helper; the calling test goes on
    // to its next mode or preset.
    HalftoneHandle *handle = nullptr;
    ASSERT_EQ(HT2Open(&handle), 0);
    EXPECT_EQ(HT2Init(&params, handle), 0);
    const int32_t size = hs ? HT2GetHSDitherMatrixSize(handle) : HT2GetDitherMatrixSize(handle);
    // Guards the lines below: a negative size must not reach the allocation, and the count read
    // from the front needs two bytes.
    ASSERT_GT(size, 2);
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    EXPECT_EQ(hs ? HT2GetHSDitherMatrix(buffer.data(), handle)
                 : HT2GetDitherMatrix(buffer.data(), handle),
              0);
    int16_t count = 0;
    std::memcpy(&count, buffer.data(), sizeof count);
    EXPECT_GE(count, 1);
    // The HS buffer is all host-order 16-bit numbers, digested as values; the
    // plain buffer holds addresses, so only its count.
    const size_t words = hs ? buffer.size() / 2 : 1;
    for (size_t i = 0; i < words; ++i) {
        int16_t word;
        std::memcpy(&word, buffer.data() + 2 * i, sizeof word);
        // Shifting takes the number apart by value, low byte first, so 0x0102 is digested as 02 01
        // whatever the host's byte order.
        const uint8_t le[2] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
        digest.Add(le, sizeof le);
    }
    HT2Close(handle);
}

// Four lines of every plane, so both scan directions run; the line as a
// whole must print dots.
void ExpectDots(const DriverParams &params, const ModeRecord &record,
                const std::vector<uint8_t> &ink, int32_t layout, Digest &digest) {
    const bool paired = UsesPairedPlanes(record);
    int32_t deepest = 0;
    for (const HalftonePlaneEntry &plane : record.planes) {
        if (plane.bitsPerDot > deepest) deepest = plane.bitsPerDot;
    }
    HalftoneHandle *handle = nullptr;
    ASSERT_EQ(HT2Open(&handle), 0);
    // A set-up for printing reports the greatest depth and the plane count in one number: four
    // planes of 1 bit give 1 * 256 + 4 = 260. Export set-ups return 0 instead, so this also shows
    // that the mode really prints.
    ASSERT_EQ(InitHalftoning(params, record, handle), deepest * 256 + record.activePlaneCount);

    std::vector<uint8_t> dots[kPlaneCount];
    const uint8_t *sources[kPlaneCount] = {};
    uint8_t *destinations[kPlaneCount] = {};
    int32_t starts[kPlaneCount] = {}, ends[kPlaneCount] = {};
    for (int p = 0; p < kPlaneCount; ++p) {
        dots[p].assign(kWidth, 0);
        // An unused plane keeps null pointers and an empty range from 0 to 0, which is how the
        // component call is told to pass over it.
        if (record.planes[p].bitsPerDot == 0) continue;
        // Every plane in use reads the same buffer, because the inks of a pixel lie side by side
        // in it; the layout argument goes along to tell them apart.
        sources[p] = ink.data();
        destinations[p] = dots[p].data();
        ends[p] = kWidth;
    }
    bool printed = false;
    for (int32_t line = 0; line < 4; ++line) {
        // The component call fills all planes of a line at once, so it runs before the plane loop,
        // which then only digests. Other modes make one HT2Binary call per plane inside that loop.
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
            // Gathered over all lines and planes, so a single blank plane or line is no failure.
            for (uint8_t b : dots[p]) printed = printed || b != 0;
            digest.Add(dots[p]);
        }
    }
    EXPECT_TRUE(printed);
    HT2Close(handle);
}

TEST(DefaultDatabase, TheCheckFindsNothing) {
    // Without a file the tool takes the built-in database, which is this one.
    for (const std::string &arguments : {"check " + kDatabase, std::string("check")}) {
        SCOPED_TRACE("inkdb " + arguments);
        const CommandResult result = RunTool(INKDB_PATH, arguments);
        EXPECT_EQ(result.status, 0) << result.output;
        // One summary line, and no fault or warning before it.
        EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
        // A summary with warnings can also say "no faults", as in "no faults, 1 warning", so this
        // text alone would let a warning through. The line count above is what rules that out.
        EXPECT_NE(result.output.find(", no faults"), std::string::npos) << result.output;
    }
}

TEST(DefaultDatabase, ItsBytesAreTheSameOnEveryHost) {
    Digest digest;
    digest.Add(DatabaseBytes());
    // On a mismatch the message prints the actual value in hex, the form in which the constant is
    // written.
    EXPECT_EQ(digest.value, kDatabaseDigest) << std::hex << "0x" << digest.value;
}

TEST(DefaultDatabase, EveryPrintModeConvertsAndHalftonesAGradient) {
    const std::string directory = DatabaseDirectory();
    const std::vector<Mode> modes = AllModes();
    ASSERT_FALSE(modes.empty());
    Digest digest;
    for (const Mode &mode : modes) {
        SCOPED_TRACE("model " + std::to_string(mode.model) + " record " + mode.record.dump());
        DriverParams params = ParamsOf(mode, directory);
        ModeRecord record;
        // The record must be read before the resolutions are chosen, since its planes decide which
        // set-up call is tried.
        ASSERT_EQ(ModeRecordRead(&params, &record), 0);
        ChooseResolutions(&params, record);

        ColorContext *ctx = nullptr;
        ASSERT_EQ(WC4Init(&ctx, &params), 0);
        const int16_t channels = WC4InitColorConversion(ctx, 0, nullptr);
        ASSERT_EQ(channels, record.activePlaneCount);
        char name[24];
        WC4GetProfileNameC(ctx, name, 0);
        // The length is bounded because a name may fill the array without a terminating zero.
        EXPECT_EQ(std::string(name, strnlen(name, sizeof name)),
                  mode.record.value("profileName", ""));
        if (mode.extendedRecord) {
            WC4GetProfileName(ctx, name, 0);
            EXPECT_NE(name[0], '\0') << "the extended record names the colour set-up";
        }
        const std::vector<uint8_t> ink = ConvertedLine(ctx, channels);
        WC4Close(ctx);
        digest.Add(ink);

        // These modes only hand out HS matrices and print no dots, so the dot check would fail on
        // their set-up status of 0.
        if (params.screenMode == 256) {
            ExpectMatrices(params, true, digest);
            continue;
        }
        ExpectDots(params, record, ink, InkLayoutOf(channels), digest);
        if (ExportsMatrices(record)) {
            // Set only after the dots are checked, as it turns the set-up from printing to export.
            // It changes this mode's own copy, so the next mode starts without it.
            params.matrixOutput = 1;
            ExpectMatrices(params, false, digest);
        }
    }
    EXPECT_EQ(digest.value, kPrintModeOutputDigest) << std::hex << "0x" << digest.value;
}

// --- Presets -------------------------------------------------------------------

// Every DriverParams field a preset may set, by its name in the header.
struct ParamField {
    const char *name;
    size_t offset;
    bool isUnsigned;
};

// Name and offset come from the same token, so a preset's key cannot drift from the field it
// writes.
#define INK_PARAM_FIELD(field, isUnsigned) \
    { #field, offsetof(DriverParams, field), isUnsigned }
// PresetParams copies exactly two bytes to each offset, so only 16-bit fields may be listed. The
// flag must match the field's signedness, since it picks the accepted range.
const ParamField kParamFields[] = {
    INK_PARAM_FIELD(modelId, false),
    INK_PARAM_FIELD(screenMode, false),
    INK_PARAM_FIELD(screenOption, false),
    INK_PARAM_FIELD(inputResolutionX, false),
    INK_PARAM_FIELD(inputResolutionY, false),
    INK_PARAM_FIELD(outputResolutionX, false),
    INK_PARAM_FIELD(outputResolutionY, false),
    INK_PARAM_FIELD(bandMode, false),
    INK_PARAM_FIELD(colorAdjust, false),
    INK_PARAM_FIELD(correctionChoice, false),
    INK_PARAM_FIELD(gamma, false),
    INK_PARAM_FIELD(cyanBalance, false),
    INK_PARAM_FIELD(magentaBalance, false),
    INK_PARAM_FIELD(yellowBalance, false),
    INK_PARAM_FIELD(blackBalance, false),
    INK_PARAM_FIELD(density, false),
    INK_PARAM_FIELD(rgbOutputMode, false),
    INK_PARAM_FIELD(modeSelect1, false),
    INK_PARAM_FIELD(modeSelect2, false),
    INK_PARAM_FIELD(modeSelect3, false),
    INK_PARAM_FIELD(modeSelect4, false),
    INK_PARAM_FIELD(maxWidth, false),
    INK_PARAM_FIELD(bandHeight, true),
    INK_PARAM_FIELD(matrixOutput, false),
};
#undef INK_PARAM_FIELD

DriverParams PresetParams(const json &preset, const std::string &directory) {
    DriverParams params = BlankParams(directory);
    for (const auto &[key, value] : preset.at("params").items()) {
        const ParamField *field = nullptr;
        for (const ParamField &f : kParamFields) {
            if (key == f.name) field = &f;
        }
        // Reports a misspelt key and goes on, so that one run shows all bad keys of a preset;
        // without the skip the null field would be used below.
        if (!field) {
            ADD_FAILURE() << "\"" << key << "\" is not a DriverParams field a preset may set";
            continue;
        }
        const int64_t v = value.get<int64_t>();
        EXPECT_TRUE(field->isUnsigned ? v >= 0 && v <= UINT16_MAX
                                      : v >= INT16_MIN && v <= INT16_MAX)
            << key << " = " << v;
        // The low 16 bits are the same for signed and unsigned fields: -5 becomes 0xFFFB, which an
        // int16_t field reads back as -5.
        const uint16_t word = static_cast<uint16_t>(v);
        std::memcpy(reinterpret_cast<char *>(&params) + field->offset, &word, sizeof word);
    }
    return params;
}

// A preset with the print-mode record it selects.
struct SelectedPreset {
    json preset;
    DriverParams params;
    ModeRecord record;
};

// The parameters in each entry point into `directory`, so the string must outlive the list where
// they are handed to the libraries. A preset without a matching mode is reported but stays in the
// list with its record as read.
std::vector<SelectedPreset> SelectedPresets(const std::string &directory) {
    std::vector<SelectedPreset> selected;
    for (const json &preset : Presets()) {
        SelectedPreset s{preset, PresetParams(preset, directory), {}};
        EXPECT_EQ(ModeRecordRead(&s.params, &s.record), 0)
            << preset.at("name") << " names no print mode of the database";
        selected.push_back(s);
    }
    return selected;
}

bool IsOneBitFourInk(const ModeRecord &record) {
    if (record.activePlaneCount != 4) return false;
    for (int p = 0; p < 4; ++p) {
        if (record.planes[p].bitsPerDot != 1) return false;
    }
    return true;
}

// Lower-case letters and digits in words joined by single dashes.
bool IsWordsJoinedByDashes(const std::string &name) {
    // Starting as if after a dash rejects a leading dash and the empty name. In "a--b" the second
    // dash finds the flag set and fails; "a-" ends with it set and fails on return.
    bool wordStart = true;
    for (char c : name) {
        const bool wordChar = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!wordChar && (c != '-' || wordStart)) return false;
        wordStart = c == '-';
    }
    return !wordStart;
}

TEST(DefaultPresets, NamesAreUniqueAndTheDemoOnesComeFirst) {
    const json presets = Presets();
    const std::vector<std::string> demo = {"cmyk-diffusion", "cmyk-dither", "photo6-paired",
                                           "mono"};
    // Without this a short list would skip some of the demo comparisons in the loop.
    ASSERT_GE(presets.size(), demo.size());
    std::set<std::string> names;
    for (size_t i = 0; i < presets.size(); ++i) {
        const std::string name = presets[i].at("name").get<std::string>();
        if (i < demo.size()) {
            EXPECT_EQ(name, demo[i]);
        }
        EXPECT_TRUE(IsWordsJoinedByDashes(name)) << name;
        EXPECT_TRUE(names.insert(name).second) << "two presets named " << name;
        EXPECT_FALSE(presets[i].at("description").get<std::string>().empty()) << name;
        const std::string input = presets[i].at("input").get<std::string>();
        EXPECT_TRUE(input == "direct" || input == "rgb555") << name << ": input " << input;
    }
}

TEST(DefaultPresets, EveryPresetSetsUpBothLibrariesAndRunsALine) {
    const std::string directory = DatabaseDirectory();
    Digest digest;
    for (const SelectedPreset &s : SelectedPresets(directory)) {
        SCOPED_TRACE(s.preset.at("name").get<std::string>());
        EXPECT_EQ(s.params.bandMode, 1);
        EXPECT_NE(s.params.bandHeight, 0);
        if (s.preset.at("onDotBlack").get<bool>()) {
            EXPECT_TRUE(IsOneBitFourInk(s.record)) << "on-dot black needs 1-bit four-ink output";
        }

        ColorContext *ctx = nullptr;
        // WC4Init answers 1, not 0, when colour adjustment is on, so both values mean success
        // here, each for its own kind of preset.
        ASSERT_EQ(WC4Init(&ctx, &s.params), s.params.colorAdjust == 1 ? 1 : 0);
        const int16_t channels = WC4InitColorConversion(ctx, 0, nullptr);
        ASSERT_EQ(channels, s.record.activePlaneCount);
        const Input input = s.preset.at("input") == "rgb555" ? Input::kRgb555 : Input::kDirect;
        const std::vector<uint8_t> ink = ConvertedLine(ctx, channels, input);
        WC4Close(ctx);
        digest.Add(ink);

        // Presets state their own resolutions, so ChooseResolutions is not used. Either export
        // setting replaces the dots, and screenMode decides which of the two matrix forms is read.
        if (s.params.screenMode == 256 || s.params.matrixOutput == 1) {
            ExpectMatrices(s.params, s.params.screenMode == 256, digest);
        } else {
            ExpectDots(s.params, s.record, ink, InkLayoutOf(channels), digest);
        }
    }
    EXPECT_EQ(digest.value, kPresetOutputDigest) << std::hex << "0x" << digest.value;
}

// What the presets must show between them, each by at least one preset.
struct Feature {
    const char *name;
    std::function<bool(const SelectedPreset &)> shows;
};

// Skips planes of depth 0, so that a type left in an unused plane does not count as a method
// shown.
bool AnyPlane(const SelectedPreset &s, const std::function<bool(const HalftonePlaneEntry &)> &f) {
    for (const HalftonePlaneEntry &plane : s.record.planes) {
        if (plane.bitsPerDot != 0 && f(plane)) return true;
    }
    return false;
}

std::function<bool(const SelectedPreset &)> UsesMethod(int32_t index) {
    // The index is captured by value because the returned function outlives this call. The inner
    // lambda may capture by reference, as it runs only within AnyPlane.
    return [index](const SelectedPreset &s) {
        return AnyPlane(s, [&](const HalftonePlaneEntry &p) {
            return MethodIndexOfType(p.halftoneType) == index;
        });
    };
}

std::function<bool(const SelectedPreset &)> DiffusesAtDepth(int32_t bits) {
    return [bits](const SelectedPreset &s) {
        // Doubled-width presets do not count here, and depth and method must meet in the same
        // plane: a 4-bit plane of method 1 beside a 1-bit plane of method 2 does not show
        // diffusion at 4 bits.
        return s.params.outputResolutionX == s.params.inputResolutionX &&
               AnyPlane(s, [&](const HalftonePlaneEntry &p) {
                   return p.bitsPerDot == bits && MethodIndexOfType(p.halftoneType) >= 2;
               });
    };
}

std::function<bool(const SelectedPreset &)> AdjustsWith(int16_t DriverParams::*field,
                                                        int16_t value) {
    return [field, value](const SelectedPreset &s) {
        // The value counts only with colour adjustment on, so a preset that sets gamma 18 but
        // leaves colorAdjust at 0 does not show gamma 1.8.
        return s.params.colorAdjust == 1 && s.params.*field == value;
    };
}

std::function<bool(const SelectedPreset &)> Balances(int16_t DriverParams::*field) {
    return [field](const SelectedPreset &s) {
        return s.params.colorAdjust == 1 && s.params.*field != 0;
    };
}

TEST(DefaultPresets, TogetherTheyShowEveryMethodDepthAndAdjustment) {
    const std::vector<Feature> features = {
        {"method 0", UsesMethod(0)},
        {"method 1", UsesMethod(1)},
        {"method 2", UsesMethod(2)},
        {"method 3", UsesMethod(3)},
        {"method 4", UsesMethod(4)},
        {"method 5", UsesMethod(5)},
        {"method 6", UsesMethod(6)},
        {"diffusion at 1 bit", DiffusesAtDepth(1)},
        {"diffusion at 2 bits", DiffusesAtDepth(2)},
        {"diffusion at 4 bits", DiffusesAtDepth(4)},
        {"doubled-width output",
         [](const SelectedPreset &s) {
             return s.params.outputResolutionX == 2 * s.params.inputResolutionX;
         }},
        {"HS matrix export", [](const SelectedPreset &s) { return s.params.screenMode == 256; }},
        {"plain matrix export", [](const SelectedPreset &s) { return s.params.matrixOutput == 1; }},
        {"cyan balance", Balances(&DriverParams::cyanBalance)},
        {"magenta balance", Balances(&DriverParams::magentaBalance)},
        {"yellow balance", Balances(&DriverParams::yellowBalance)},
        {"black balance", Balances(&DriverParams::blackBalance)},
        {"density", Balances(&DriverParams::density)},
        {"gamma 1.0", AdjustsWith(&DriverParams::gamma, 10)},
        {"gamma 1.8", AdjustsWith(&DriverParams::gamma, 18)},
        {"gamma 2.2", AdjustsWith(&DriverParams::gamma, 22)},
        {"gamma 3.2", AdjustsWith(&DriverParams::gamma, 32)},
        {"correction choice 2", AdjustsWith(&DriverParams::correctionChoice, 2)},
        {"correction choice 3", AdjustsWith(&DriverParams::correctionChoice, 3)},
        {"on-dot black", [](const SelectedPreset &s) { return s.preset.at("onDotBlack") == true; }},
        {"5-5-5 input", [](const SelectedPreset &s) { return s.preset.at("input") == "rgb555"; }},
        {"seven inks", [](const SelectedPreset &s) { return s.record.activePlaneCount == 7; }},
    };
    const std::vector<SelectedPreset> presets = SelectedPresets(DatabaseDirectory());
    for (const Feature &feature : features) {
        bool shown = false;
        // One preset may show several features, so the list can be shorter than the features.
        // Dropping or changing a preset fails here if it was the only one to show something.
        for (const SelectedPreset &s : presets) shown = shown || feature.shows(s);
        EXPECT_TRUE(shown) << "no preset shows " << feature.name;
    }
}

// --- Finding the database ------------------------------------------------------

std::string RealPath(const std::string &path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : "";
}

std::string DirectoryOfFile(const std::string &path) { return path.substr(0, path.rfind('/')); }

TEST(DefaultPaths, TheBuildTreeDatabaseAndItsCompanionsAreFound) {
    // The test runs from <build>/bin, so the build tree's data/ is found.
    EXPECT_EQ(RealPath(inktools::ExecutableDirectory()), DirectoryOfFile(RealPath(INKDB_PATH)));
    const std::string found = inktools::FindDefaultDatabase();
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(RealPath(found), RealPath(kDatabase));
    EXPECT_EQ(RealPath(inktools::FindPresets(found)),
              RealPath(DatabaseDirectory() + "/presets.json"));
    EXPECT_NE(inktools::FindPrinterModel(found), "") << "the model the tables are computed from";
    EXPECT_EQ(inktools::FindBesideDatabase(found, "no-such-file.json"), "");
    EXPECT_EQ(inktools::FindBesideDatabase(found, "."), "") << "a directory is not a file";
}

TEST(DefaultPaths, TheToolSaysWhereItLookedWhenNoDatabaseIsNamed) {
    // A copy of the tool in a directory of its own has no default database.
    char pattern[] = "/tmp/inkdb-default-XXXXXX";
    // mkdtemp writes the final name into its argument, so the pattern has to be a modifiable
    // array.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string directory = pattern;
    // The tool looks in ../data relative to its own directory, so the extra bin level keeps that
    // look-up inside the new directory, where there is no data.
    const std::string tool = directory + "/bin/inkdb";
    ASSERT_EQ(
        std::system(("mkdir -p " + directory + "/bin && cp " + INKDB_PATH + " " + tool).c_str()),
        0);
    const CommandResult result = RunTool(tool, "modes");
    std::system(("rm -rf " + directory).c_str());
    EXPECT_EQ(result.status, 1) << result.output;
    // The message is expected to hold the path as the tool built it, with "bin/.." left in, so it
    // is compared as text and not resolved; the directory has been removed by now.
    EXPECT_NE(result.output.find(directory + "/bin/../data/default.db"), std::string::npos)
        << result.output;
}

}  // namespace
