// Fuzzes the colour tables that WC4Init loads: a correction table, an ink
// table and an extended record taken from the input, under a print mode
// and parameters chosen by the input's last bytes. A context that loads is
// exercised with a few corrections and a conversion of its ink grid.
//
// Input: [correction table][ink table][extended record][8 option bytes]
//   option 0: ink set (1, 4, 6, 7 inks, or 4 inks with RGB output)
//   option 1: format flags bits 16-19 (no black balance, extended record,
//             input curve kind)
//   option 2: gamma; option 3: correction choice (bits 0-1), colorAdjust (bit 2)
//   options 4-5, 6-7: lengths of the correction and ink tables (LE16);
//             0xFFFF for the correction table means the print mode has none.
#include <cstdint>
#include <cstring>
#include <vector>

#include "color_context.h"
#include "color_grid.h"
#include "color_table_writer.h"
#include "container_writer.h"
#include "formats/pixel_layouts.h"
#include "inkcolor.h"
#include "kernels.h"
#include "mode_table_writer.h"
#include "scratch_file.h"

namespace {

constexpr size_t kOptionBytes = 8;
constexpr uint16_t kCorrectionId = 10, kCorrection2Id = 12, kCorrection3Id = 13, kInkId = 20;
constexpr uint16_t kNoTable = 0xFFFF;
constexpr int kLine = 48;

struct Options {
    int inks;
    bool rgbOutput;
    uint32_t formatFlags;
    int16_t gamma;
    int16_t correctionChoice;
    int16_t colorAdjust;
    uint16_t correctionBytes;
    uint16_t inkBytes;
};

Options OptionsOf(const uint8_t *o) {
    static const int kInks[] = {1, 4, 6, 7, 4};
    static const int16_t kGammas[] = {10, 14, 18, 22, 32, 0, 15, -1};
    Options options;
    options.inks = kInks[o[0] % 5];
    options.rgbOutput = o[0] % 5 == 4;
    options.formatFlags = static_cast<uint32_t>(o[1] & 15) << 16;
    options.gamma = kGammas[o[2] % 8];
    options.correctionChoice = static_cast<int16_t>(o[3] & 3);
    options.colorAdjust = (o[3] & 4) ? 1 : 0;
    options.correctionBytes = static_cast<uint16_t>(o[4] | (o[5] << 8));
    options.inkBytes = static_cast<uint16_t>(o[6] | (o[7] << 8));
    return options;
}

dbw::Bytes ModeTable(const Options &options, bool hasCorrection) {
    dbw::ModeTableRecipe table;
    table.formatFlags = options.formatFlags;
    dbw::ModeRecordRecipe record;
    if (hasCorrection) {
        record.correctionTable = kCorrectionId;
        record.correctionTable2 = kCorrection2Id;
        record.correctionTable3 = kCorrection3Id;
    }
    record.inkTable = kInkId;
    for (int p = 0; p < options.inks; ++p) record.planes[p].bitsPerDot = 1;
    table.records.push_back(record);
    return dbw::WriteModeTable(table);
}

// Splits off `length` bytes (fewer when the input runs out).
dbw::Bytes Take(const uint8_t *&data, size_t &size, size_t length) {
    const size_t n = length < size ? length : size;
    dbw::Bytes bytes(data, data + n);
    data += n;
    size -= n;
    return bytes;
}

void ExerciseCorrection(const uint8_t *pixels, ColorContext *ctx) {
    for (int32_t layout : {3, 1, 4, 9, 13, 7}) {
        uint8_t source[kLine * 4], destination[kLine * 4];
        std::memcpy(source, pixels, sizeof source);
        std::memset(destination, 0, sizeof destination);
        WC4BitmapColorCorrection(layout, source, destination, kLine / 2, 1, 2, ctx);
        WC4BitmapColorCorrection(layout, source, source, kLine / 2, 0, 0, ctx);
        TouchBytes(destination, sizeof destination);
        TouchBytes(source, sizeof source);
    }
    uint32_t result = 0;
    WC4PixelColorCorrection(5, pixels[0] | pixels[1] << 8 | uint32_t(pixels[2]) << 16, &result,
                            ctx);
    WC4PixelColorCorrection(2, 0x00FFFFFFu, &result, ctx);
    TouchBytes(&result, sizeof result);
}

// The kernel that fits the ink grid, over an RGB line.
void ExerciseConversion(const uint8_t *pixels, ColorContext *ctx) {
    const GridSlot &slot = ctx->gridSlots[kGridSlotConversion];
    if (slot.grid.data == nullptr) return;
    uint8_t out[kLine * 7];
    std::memset(out, 0, sizeof out);
    const ColorFormatRow &rgb = ColorFormatFind(kFormatRgb);
    const ColorFormatRow &grey = ColorFormatFind(kFormatGrey);
    const SourceRun rgbLine = {pixels, rgb.bytesPerPixel, kLine};
    const SourceRun greyLine = {pixels, grey.bytesPerPixel, kLine};
    switch (slot.channels) {
        case 4:
            InterpolateRgb4(rgb, ColorFormatFind(kFormatInk4), rgbLine, out, ctx);
            InterpolateRgbToRgb(rgb, rgb, rgbLine, out, ctx);
            InterpolateGrey4(grey, ColorFormatFind(kFormatInk4), greyLine, out, ctx);
            break;
        case 6:
            InterpolateRgb6(rgb, ColorFormatFind(kFormatInk6), rgbLine, out, ctx);
            break;
        case 7:
            InterpolateRgb7(rgb, ColorFormatFind(kFormatInk7), rgbLine, out, ctx);
            break;
        default:
            return;
    }
    TouchBytes(out, sizeof out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const ScratchFile scratch;
    if (size < kOptionBytes) return 0;
    const Options options = OptionsOf(data + size - kOptionBytes);
    size -= kOptionBytes;
    const bool hasCorrection = options.correctionBytes != kNoTable;
    const dbw::Bytes correction = Take(data, size, hasCorrection ? options.correctionBytes : 0);
    const dbw::Bytes ink = Take(data, size, options.inkBytes);
    const dbw::Bytes extended = Take(data, size, size);

    dbw::DatabaseWriter writer;
    writer.Add(kBlobTypeModes, 1000, ModeTable(options, hasCorrection));
    for (uint16_t id : {kCorrectionId, kCorrection2Id, kCorrection3Id}) {
        if (hasCorrection) writer.Add(kBlobTypeColor, id, correction);
    }
    writer.Add(kBlobTypeColor, kInkId, ink);
    for (uint16_t id = dbw::kExtendedRecordFirstId; id < dbw::kExtendedRecordFirstId + 3; ++id) {
        writer.Add(kBlobTypeColor, id, extended);
    }
    scratch.Write(writer.Build());

    DriverParams params;
    std::memset(&params, 0, sizeof params);
    std::strcpy(params.databaseName, scratch.Name());
    params.dataDirectory = scratch.Directory();
    params.gamma = options.gamma;
    params.correctionChoice = options.correctionChoice;
    params.colorAdjust = options.colorAdjust;
    params.rgbOutputMode = options.rgbOutput ? 1 : 0;
    params.cyanBalance = 20;
    params.density = -10;

    ColorContext *ctx = nullptr;
    if (WC4Init(&ctx, &params) < 0) return 0;
    uint8_t pixels[kLine * 4];
    for (int i = 0; i < kLine * 4; ++i) pixels[i] = static_cast<uint8_t>(i * 37 + 255 * (i & 1));
    ExerciseCorrection(pixels, ctx);
    ExerciseConversion(pixels, ctx);
    WC4Close(ctx);
    return 0;
}
