// Both libraries keep all their state in the caller's context and handle:
// eight threads, each with its own colour context and halftoning handle,
// carry a gradient through every preset of the default database at the same
// time, and every thread's bytes equal those of a serial run.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "formats/pixel_layouts.h"
#include "inkcolor.h"
#include "inkscreen.h"
#include "print_mode.h"

namespace {

using nlohmann::json;

// The presets' dataDirectory pointers refer to this string's characters, so it has to outlive the
// presets and their copies and stay unchanged while threads run.
const std::string kDirectory = DEFAULT_DATA_DIRECTORY;
constexpr int32_t kWidth = 96;
constexpr int32_t kLines = 32;
constexpr int kThreads = 8;

// The DriverParams fields a preset sets, all 16-bit words.
const std::map<std::string, int16_t DriverParams::*> &SignedFields() {
    // Built on the first call, which happens while the presets load on the main thread; RunPreset
    // does not use it.
    static const std::map<std::string, int16_t DriverParams::*> fields = {
        {"modelId", &DriverParams::modelId},
        {"screenMode", &DriverParams::screenMode},
        {"screenOption", &DriverParams::screenOption},
        {"inputResolutionX", &DriverParams::inputResolutionX},
        {"inputResolutionY", &DriverParams::inputResolutionY},
        {"outputResolutionX", &DriverParams::outputResolutionX},
        {"outputResolutionY", &DriverParams::outputResolutionY},
        {"bandMode", &DriverParams::bandMode},
        {"colorAdjust", &DriverParams::colorAdjust},
        {"correctionChoice", &DriverParams::correctionChoice},
        {"gamma", &DriverParams::gamma},
        {"cyanBalance", &DriverParams::cyanBalance},
        {"magentaBalance", &DriverParams::magentaBalance},
        {"yellowBalance", &DriverParams::yellowBalance},
        {"blackBalance", &DriverParams::blackBalance},
        {"density", &DriverParams::density},
        {"rgbOutputMode", &DriverParams::rgbOutputMode},
        {"modeSelect1", &DriverParams::modeSelect1},
        {"modeSelect2", &DriverParams::modeSelect2},
        {"modeSelect3", &DriverParams::modeSelect3},
        {"modeSelect4", &DriverParams::modeSelect4},
        {"maxWidth", &DriverParams::maxWidth},
        {"matrixOutput", &DriverParams::matrixOutput},
    };
    return fields;
}

// One preset, ready to run: its parameters and what its print mode needs.
struct Preset {
    std::string name;
    DriverParams params;
    // Chooses both the mode given to WC4InitColorConversion and the source layout in ConvertLine,
    // which have to agree.
    bool rgb555 = false;
    bool onDotBlack = false;
    // Set when an active plane has halftone type 306. Set-up and halftoning then both go through
    // the Component calls, which take the planes together.
    bool paired = false;
    // Bit p stands for plane p and is set when that plane has a dot depth; active planes 0 and 2
    // give 1 | 4 = 5.
    uint8_t planeMask = 0;
};

DriverParams ParamsOf(const json &settings) {
    DriverParams params;
    // A setting the preset leaves out is therefore 0, and the copied database name stays
    // terminated.
    std::memset(&params, 0, sizeof params);
    std::strncpy(params.databaseName, "default.db", sizeof params.databaseName - 1);
    params.dataDirectory = kDirectory.c_str();
    // Set before the loop, so a preset with its own maxWidth overrides it.
    params.maxWidth = kWidth;
    for (const auto &[key, value] : settings.items()) {
        // bandHeight is unsigned, so it cannot sit in a map of int16_t member pointers and is
        // handled by itself.
        if (key == "bandHeight") {
            params.bandHeight = value.get<uint16_t>();
            continue;
        }
        const auto field = SignedFields().find(key);
        // An unknown key is reported without stopping the load; the test below keeps the end
        // iterator from being dereferenced.
        EXPECT_NE(field, SignedFields().end()) << key;
        if (field != SignedFields().end()) params.*(field->second) = value.get<int16_t>();
    }
    return params;
}

std::vector<Preset> LoadPresets() {
    std::ifstream in(kDirectory + "/presets.json");
    // The ASSERT macros need a void function, so a missing file is reported here and an empty list
    // returned, which the tests' ASSERT_FALSE on the list then stops at.
    EXPECT_TRUE(in) << "presets.json in " << kDirectory;
    std::vector<Preset> presets;
    if (!in) return presets;
    const json document = json::parse(in);
    for (const json &entry : document.at("presets")) {
        Preset preset;
        preset.name = entry.at("name").get<std::string>();
        preset.params = ParamsOf(entry.at("params"));
        preset.rgb555 = entry.at("input") == "rgb555";
        preset.onDotBlack = entry.at("onDotBlack").get<bool>();
        ModeRecord record;
        EXPECT_EQ(ModeRecordRead(&preset.params, &record), 0) << preset.name;
        for (int p = 0; p < kPlaneCount; ++p) {
            if (record.planes[p].bitsPerDot == 0) continue;
            preset.planeMask = static_cast<uint8_t>(preset.planeMask | 1u << p);
            preset.paired = preset.paired || record.planes[p].halftoneType == 306;
        }
        presets.push_back(preset);
    }
    return presets;
}

bool ExportsMatrices(const Preset &preset) {
    // Either setting means the run hands out matrices in place of dot lines.
    return preset.params.screenMode == 256 || preset.params.matrixOutput == 1;
}

// Line `line` of a gradient from white to a dark warm tone that drifts
// sideways from line to line, as 24-bit RGB.
std::vector<uint8_t> GradientLine(int32_t line) {
    std::vector<uint8_t> rgb(3 * kWidth);
    for (int32_t i = 0; i < kWidth; ++i) {
        const int32_t x = (i + 5 * line) % kWidth;
        rgb[3 * i] = static_cast<uint8_t>(255 - 200 * x / (kWidth - 1));
        rgb[3 * i + 1] = static_cast<uint8_t>(255 - 240 * x / (kWidth - 1));
        rgb[3 * i + 2] = static_cast<uint8_t>(255 - 250 * x / (kWidth - 1) + line % 3);
    }
    return rgb;
}

std::vector<uint8_t> AsRgb555(const std::vector<uint8_t> &rgb) {
    std::vector<uint8_t> packed(2 * kWidth);
    for (int32_t i = 0; i < kWidth; ++i) {
        // Keeps the top five bits of each channel, red highest. The tone 55, 15, 5 becomes 6 << 10
        // | 1 << 5 | 0 = 0x1820, stored low byte first as 20 18 whatever the host's byte order.
        const uint16_t pixel = static_cast<uint16_t>(
            (rgb[3 * i] >> 3) << 10 | (rgb[3 * i + 1] >> 3) << 5 | rgb[3 * i + 2] >> 3);
        packed[2 * i] = static_cast<uint8_t>(pixel);
        packed[2 * i + 1] = static_cast<uint8_t>(pixel >> 8);
    }
    return packed;
}

std::vector<uint8_t> AsGrey(const std::vector<uint8_t> &rgb) {
    std::vector<uint8_t> grey(kWidth);
    // Takes the green channel as the grey level, so no weighting or rounding enters.
    for (int32_t i = 0; i < kWidth; ++i) grey[i] = rgb[3 * i + 1];
    return grey;
}

// Everything one run of a preset produces, and the statuses on the way.
struct Output {
    std::vector<uint8_t> bytes;
    std::string failure;

    void Append(const std::vector<uint8_t> &more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
    }
    void Check(int64_t status, bool ok, const char *what) {
        // Keeps the first failure, since later ones often follow from it. Failures are collected
        // as text so that worker threads need no test assertions; the main thread compares them
        // after joining.
        if (!ok && failure.empty()) failure = std::string(what) + " gave " + std::to_string(status);
    }
};

std::vector<uint8_t> ConvertLine(const Preset &preset, int channels, int32_t line,
                                 ColorContext *ctx, Output *out) {
    const std::vector<uint8_t> rgb = GradientLine(line);
    // Sized from the layout that belongs to the channel count, and zeroed so that a byte the
    // conversion leaves alone is equal in the serial and threaded runs.
    std::vector<uint8_t> ink(
        static_cast<size_t>(ColorFormatFind(InkLayoutOf(channels)).bytesPerPixel * kWidth), 0);
    const int32_t layout = InkLayoutOf(channels);
    int16_t status;
    // The 5-5-5 case is tested first, so it also applies to a one-channel preset. The number
    // before ctx matches the bytes per source pixel: 2, 1 or 3. The temporaries from AsRgb555 and
    // AsGrey live until the call has returned.
    if (preset.rgb555) {
        status = WC4BitmapColorConversion(4, layout, AsRgb555(rgb).data(), ink.data(), kWidth, 0, 0,
                                          2, ctx);
    } else if (channels == 1) {
        status = WC4BitmapColorConversion(9, layout, AsGrey(rgb).data(), ink.data(), kWidth, 0, 0,
                                          1, ctx);
    } else {
        status = WC4BitmapColorConversion(3, layout, rgb.data(), ink.data(), kWidth, 0, 0, 3, ctx);
    }
    out->Check(status, status == 0, "WC4BitmapColorConversion");
    return ink;
}

// Dot lines of every plane; wide enough for 4-bit dots and doubled width.
using DotLines = std::vector<std::vector<uint8_t>>;

DotLines HalftoneLine(const Preset &preset, const std::vector<uint8_t> &ink, int channels,
                      int32_t line, HalftoneHandle *handle, Output *out) {
    // At 4 bits and doubled width a line takes 96 * 2 * 4 / 8 = 96 bytes, exactly kWidth. Inactive
    // planes keep their zeros.
    DotLines dots(kPlaneCount, std::vector<uint8_t>(kWidth, 0));
    const int32_t layout = InkLayoutOf(channels);
    if (preset.paired) {
        // Inactive planes keep null pointers and an empty range from 0 to 0. Active ones share the
        // same interleaved ink line as source but write to separate dot lines.
        const uint8_t *sources[kPlaneCount] = {};
        uint8_t *destinations[kPlaneCount] = {};
        int32_t starts[kPlaneCount] = {}, ends[kPlaneCount] = {};
        for (int p = 0; p < kPlaneCount; ++p) {
            if (!(preset.planeMask & 1u << p)) continue;
            sources[p] = ink.data();
            destinations[p] = dots[p].data();
            ends[p] = kWidth;
        }
        const int32_t status =
            HT2BinaryComponent(sources, destinations, layout, ends, starts, line, handle);
        out->Check(status, status == 0, "HT2BinaryComponent");
        return dots;
    }
    for (int p = 0; p < kPlaneCount; ++p) {
        // The shift binds tighter than the &, so this tests bit p of the mask. Unlike the paired
        // case, each active plane gets a call of its own.
        if (!(preset.planeMask & 1u << p)) continue;
        const int32_t status =
            HT2Binary(ink.data(), dots[p].data(), layout, p, kWidth, 0, 0, 0, 0, 0, line, handle);
        out->Check(status, status == 0, "HT2Binary");
    }
    return dots;
}

void ExportMatrices(const Preset &preset, HalftoneHandle *handle, Output *out) {
    const bool hs = preset.params.screenMode == 256;
    // HS export takes precedence when a preset also sets matrixOutput; the size and export calls
    // have to come from the same pair.
    const int32_t size = hs ? HT2GetHSDitherMatrixSize(handle) : HT2GetDitherMatrixSize(handle);
    out->Check(size, size > 0, "the matrix size");
    // A negative size cast to size_t would ask for a huge buffer, so the run stops here with the
    // failure already noted.
    if (size <= 0) return;
    std::vector<uint8_t> matrices(static_cast<size_t>(size));
    const int32_t status = hs ? HT2GetHSDitherMatrix(matrices.data(), handle)
                              : HT2GetDitherMatrix(matrices.data(), handle);
    out->Check(status, status == 0, "the matrix export");
    out->Append(matrices);
}

void ConvertAndHalftone(const Preset &preset, ColorContext *ctx, HalftoneHandle *handle,
                        Output *out) {
    // The returned channel count fixes the ink layout for the whole run. Zero or less leaves no
    // layout to convert to, so the run ends with the failure recorded.
    const int16_t channels = WC4InitColorConversion(ctx, preset.rgb555 ? 1 : 0, nullptr);
    out->Check(channels, channels > 0, "WC4InitColorConversion");
    if (channels <= 0) return;
    // Lines go through in rising order on one context and one handle, because those carry the
    // libraries' state from call to call.
    for (int32_t line = 0; line < kLines; ++line) {
        const std::vector<uint8_t> ink = ConvertLine(preset, channels, line, ctx, out);
        out->Append(ink);
        // Matrix presets still convert colour and compare the ink, but skip halftoning.
        if (ExportsMatrices(preset)) continue;
        DotLines dots = HalftoneLine(preset, ink, channels, line, handle, out);
        // Runs after planes 0 to 3 are halftoned and before they are appended, so its effect on
        // the dots is part of the compared bytes.
        if (preset.onDotBlack) {
            const int16_t status = WC4OnDotBlack(dots[0].data(), dots[1].data(), dots[2].data(),
                                                 dots[3].data(), kWidth, 0, 0, 0, ctx);
            out->Check(status, status == 0, "WC4OnDotBlack");
        }
        for (const std::vector<uint8_t> &plane : dots) out->Append(plane);
    }
}

// One preset from set-up to close, on whichever thread calls it.
Output RunPreset(const Preset &preset) {
    Output out;
    ColorContext *ctx = nullptr;
    const int16_t colorStatus = WC4Init(&ctx, &preset.params);
    // A positive status also counts as success here; only negative ones stop the run.
    out.Check(colorStatus, colorStatus >= 0, "WC4Init");
    HalftoneHandle *handle = nullptr;
    const int16_t openStatus = HT2Open(&handle);
    out.Check(openStatus, openStatus == 0, "HT2Open");
    if (colorStatus >= 0 && openStatus == 0) {
        // The set-up call has to match the halftoning call that HalftoneLine picks from the same
        // flag.
        const int32_t status = preset.paired ? HT2InitComponent(&preset.params, handle)
                                             : HT2Init(&preset.params, handle);
        out.Check(status, status >= 0, "the halftoning set-up");
        if (status >= 0) {
            // The matrices come first in the output, ahead of the ink lines.
            if (ExportsMatrices(preset)) ExportMatrices(preset, handle, &out);
            ConvertAndHalftone(preset, ctx, handle, &out);
        }
    }
    // Each object is closed on its own pointer, so a failure in one library still releases what
    // the other opened.
    if (handle) HT2Close(handle);
    if (ctx) WC4Close(ctx);
    return out;
}

TEST(PresetsOnThreads, EveryThreadMatchesTheSerialRun) {
    const std::vector<Preset> presets = LoadPresets();
    ASSERT_FALSE(presets.empty());
    std::vector<Output> serial;
    for (const Preset &preset : presets) {
        serial.push_back(RunPreset(preset));
        EXPECT_EQ(serial.back().failure, "") << preset.name;
    }

    // Each thread starts at a different preset, so different print modes and
    // methods run side by side as well as the same one on several threads.
    std::vector<std::vector<Output>> threaded(kThreads, std::vector<Output>(presets.size()));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The rows are sized beforehand and thread t writes only to row t, so no lock is needed
        // and no vector moves. The presets are shared but read only, and t is captured by value
        // because the loop goes on changing it.
        threads.emplace_back([&presets, &threaded, t] {
            for (size_t k = 0; k < presets.size(); ++k) {
                // With 10 presets, thread 2 starts at 6, reaches 9 and wraps to 0, so it still
                // runs each preset once.
                const size_t i = (k + static_cast<size_t>(t) * 3) % presets.size();
                threaded[t][i] = RunPreset(presets[i]);
            }
        });
    }
    // The results may be read only after the joins, and destroying a joinable std::thread would
    // end the program.
    for (std::thread &thread : threads) thread.join();

    for (int t = 0; t < kThreads; ++t) {
        for (size_t i = 0; i < presets.size(); ++i) {
            SCOPED_TRACE("thread " + std::to_string(t) + ", preset " + presets[i].name);
            EXPECT_EQ(threaded[t][i].failure, serial[i].failure);
            // Compared with == inside EXPECT_TRUE so that a mismatch does not print both byte
            // vectors.
            EXPECT_TRUE(threaded[t][i].bytes == serial[i].bytes);
        }
    }
}

// The serial run is worth comparing with: every preset prints something.
TEST(PresetsOnThreads, EveryPresetInks) {
    const std::vector<Preset> presets = LoadPresets();
    ASSERT_FALSE(presets.empty());
    for (const Preset &preset : presets) {
        const Output out = RunPreset(preset);
        bool inked = false;
        // One non-zero byte is enough, whether it comes from ink, dots or a matrix.
        for (uint8_t b : out.bytes) inked = inked || b != 0;
        EXPECT_TRUE(inked) << preset.name;
        EXPECT_FALSE(out.bytes.empty()) << preset.name;
    }
}

}  // namespace
