// Drives the conversion exports of inkcolor with fuzzed layouts, widths,
// margins, steps, lookup kinds and packed colours on a small valid database.
// Every buffer is sized exactly as a correct caller would size it from the
// arguments, so any access outside the run shows up under AddressSanitizer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "color_context.h"
#include "color_table_writer.h"
#include "container_writer.h"
#include "formats/pixel_layouts.h"
#include "inkcolor.h"
#include "lookup_tables.h"
#include "mode_table_writer.h"
#include "scratch_file.h"

namespace {

constexpr int32_t kMaxPixels = 4096;  // caps the work per input
constexpr int32_t kMaxStep = 64;

dbw::Bytes SmallTable(int channels) {
    dbw::ColorTableRecipe recipe;
    recipe.form = dbw::ColorTableForm::kFormat1;
    recipe.positions = {{0, 100, 255}};
    recipe.nodes = dbw::FormulaNodes(channels, recipe.positions[0],
                                     [=](uint8_t r, uint8_t g, uint8_t b, uint8_t *out) {
                                         for (int k = 0; k < channels; ++k) {
                                             out[k] = static_cast<uint8_t>(r * (k + 1) + g * 3 + b);
                                         }
                                     });
    return dbw::WriteColorTable(recipe);
}

dbw::Bytes ModeTable(int inks) {
    dbw::ModeTableRecipe table;
    dbw::ModeRecordRecipe record;
    record.correctionTable = 50;
    record.inkTable = 100 + inks;
    for (int p = 0; p < inks; ++p) record.planes[p].bitsPerDot = 1;
    table.records.push_back(record);
    return dbw::WriteModeTable(table);
}

// Contexts for every ink set, opened once for the whole run.
class Contexts {
  public:
    Contexts() {
        dbw::DatabaseWriter writer;
        for (int inks : {1, 4, 6, 7}) {
            writer.Add(kBlobTypeModes, static_cast<uint16_t>(1000 + inks), ModeTable(inks));
            if (inks > 1)
                writer.Add(kBlobTypeColor, static_cast<uint16_t>(100 + inks), SmallTable(inks));
        }
        writer.Add(kBlobTypeColor, 50, SmallTable(3));
        database_.Write(writer.Build());
        Open(1, 0, 0);
        Open(4, 0, 0);
        Open(6, 0, 0);
        Open(7, 0, 0);
        Open(4, 1, 0);  // curve-only RGB output
        Open(4, 0, 1);  // colour adjustments: lookup entries are corrected first
        Open(6, 0, 1);
        // Preparing the 5-5-5 table converts 32768 colours, far more work
        // than any other call: these contexts hold one from the start and
        // keep it, and other inputs prepare it only rarely.
        fixedFrom_ = contexts_.size();
        for (int16_t adjust : {0, 1}) {
            if (Open(4, 0, adjust)) {
                WC4InitColorConversion(contexts_.back(), kInputKindRgb555, nullptr);
            }
        }
    }
    ~Contexts() {
        for (ColorContext *ctx : contexts_) WC4Close(ctx);
    }
    Contexts(const Contexts &) = delete;
    Contexts &operator=(const Contexts &) = delete;
    size_t Count() const { return contexts_.size(); }
    ColorContext *At(size_t i) const { return contexts_[i]; }
    bool KeepsItsTable(size_t i) const { return i >= fixedFrom_; }

  private:
    // True when the context opened (it is then the last one).
    bool Open(int inks, int16_t rgbOutput, int16_t colorAdjust) {
        DriverParams params;
        std::memset(&params, 0, sizeof params);
        params.modelId = static_cast<int16_t>(inks);
        params.rgbOutputMode = rgbOutput;
        params.colorAdjust = colorAdjust;
        std::strcpy(params.databaseName, database_.Name());
        params.dataDirectory = database_.Directory();
        ColorContext *ctx = nullptr;
        if (WC4Init(&ctx, &params) < 0) return false;
        contexts_.push_back(ctx);
        return true;
    }

    ScratchFile database_;
    std::vector<ColorContext *> contexts_;
    size_t fixedFrom_ = 0;  // contexts from here on keep their 5-5-5 table
};

// Reads the arguments from the input; missing bytes read as zero.
class Arguments {
  public:
    Arguments(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
    int16_t I16() { return static_cast<int16_t>(U8() | (U8() << 8)); }
    uint32_t U32() {
        const uint32_t lo = static_cast<uint16_t>(I16());
        return lo | (static_cast<uint32_t>(static_cast<uint16_t>(I16())) << 16);
    }
    int32_t Layout() {
        const uint8_t v = U8();
        return v < 200 ? v % 24 : v == 200 ? 128 : -static_cast<int32_t>(v - 200);
    }

  private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

// A heap buffer of exactly n bytes (n may be 0), filled with a pattern.
struct Buffer {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size;
    explicit Buffer(size_t n) : bytes(new uint8_t[n ? n : 1]), size(n) {
        for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 131 + 7);
    }
    uint8_t *get() { return size ? bytes.get() : nullptr; }
};

// The pixel run as the interface narrows it; a run a correct caller would
// size buffers for only when both margins are non-negative.
struct Run {
    int32_t start = 0, count = 0;
    bool sized = false;
};

Run RunOf(int32_t width, int32_t start, int32_t end) {
    Run run;
    const int32_t w = static_cast<int16_t>(width), s = static_cast<int16_t>(start),
                  e = static_cast<int16_t>(end);
    run.start = s;
    run.count = w - s - e;
    run.sized = s >= 0 && e >= 0 && run.count > 0;
    return run;
}

size_t SourceBytes(int32_t layout, const Run &run, int32_t step) {
    if (!run.sized) return 0;
    const int32_t last = run.start + run.count;
    if (layout == kFormatBitmap) return static_cast<size_t>((last + 7) / 8);
    const ColorFormatRow &row = ColorFormatFind(layout);
    if (!ColorFormatIsLayout(row)) return 0;
    const int32_t s = step != 0 ? step : row.bytesPerPixel;
    return static_cast<size_t>(last - 1) * static_cast<size_t>(s) + row.bytesPerPixel;
}

size_t DestinationBytes(int32_t layout, const Run &run) {
    const ColorFormatRow &row = ColorFormatFind(layout);
    if (!run.sized || !ColorFormatIsLayout(row)) return 0;
    return static_cast<size_t>(run.start + run.count) * row.bytesPerPixel;
}

bool TooLarge(const Run &run) { return run.sized && run.start + run.count > kMaxPixels; }

void FuzzBitmap(Arguments &a, ColorContext *ctx) {
    const int32_t in = a.Layout(), out = a.Layout();
    const int32_t width = static_cast<int32_t>(a.U32()), start = a.I16(), end = a.I16();
    const int32_t step = a.U8() % (kMaxStep + 1);
    const Run run = RunOf(width, start, end);
    if (TooLarge(run)) return;
    Buffer source(SourceBytes(in, run, step));
    Buffer destination(DestinationBytes(out, run));
    WC4BitmapColorConversion(in, out, source.get(), destination.get(), width, start, end, step,
                             ctx);
}

void FuzzLine(Arguments &a, ColorContext *ctx) {
    LineBuffers buffers{};
    buffers.inputFormat = a.Layout();
    const int32_t width = a.I16(), start = a.I16(), end = a.I16();
    const int32_t step = a.U8() % (kMaxStep + 1);
    const Run run = RunOf(width, start, end);
    if (TooLarge(run)) return;
    Buffer source(SourceBytes(buffers.inputFormat, run, step));
    buffers.source = source.get();
    // Only the planes of the context's inks; the others stay null.
    const int16_t inks = ctx->channelCount;
    std::vector<Buffer> planes;
    for (int k = 0; k < 7; ++k) planes.emplace_back(0);
    for (int k = 0; k < 7; ++k) {
        const bool used = inks == 1 ? k == 3 : k < inks;
        if (!used) continue;
        planes[k] = Buffer(run.sized ? static_cast<size_t>(run.start + run.count) : 0);
        buffers.planes[k] = planes[k].get();
    }
    WC4LineColorConversion(&buffers, width, start, end, step, ctx);
}

void FuzzPixel(Arguments &a, ColorContext *ctx) {
    const int32_t type = a.Layout();
    const uint32_t color = a.U32();
    uint32_t result = 0;
    WC4PixelColorConversion(0, type, color, &result, ctx);
}

void FuzzSetup(Arguments &a, ColorContext *ctx) {
    const uint8_t choice = a.U8();
    const uint32_t kind = choice < 250 ? choice % 6 : a.U32();
    if (kind == kInputKindRgb555 && choice != kInputKindRgb555) return;
    Buffer palette(256 * 4);
    for (size_t i = 0; i < palette.size; ++i) palette.bytes[i] = a.U8();
    WC4InitColorConversion(ctx, kind, (choice & 0x80) ? nullptr : palette.get());
}

void FuzzOnDotBlack(Arguments &a, ColorContext *ctx) {
    const int32_t width = a.I16(), start = a.I16(), end = a.I16();
    const int32_t w = width;
    if (w > kMaxPixels) return;
    // A caller sizes each plane for the whole line.
    const size_t bytes = w > 0 ? static_cast<size_t>((w + 7) / 8) : 0;
    const bool colours = ctx->channelCount == 4;
    Buffer c(colours ? bytes : 0), m(colours ? bytes : 0), y(colours ? bytes : 0), k(bytes);
    WC4OnDotBlack(c.get(), m.get(), y.get(), k.get(), width, start, end, 0, ctx);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const Contexts contexts;
    if (contexts.Count() == 0) return 0;
    Arguments a(data, size);
    // Several calls per input, so a prepared table meets later conversions.
    for (int call = 0; call < 4; ++call) {
        const size_t which = a.U8() % contexts.Count();
        ColorContext *ctx = contexts.At(which);
        switch (a.U8() % 5) {
            case 0:
                if (!contexts.KeepsItsTable(which)) FuzzSetup(a, ctx);
                break;
            case 1:
                FuzzBitmap(a, ctx);
                break;
            case 2:
                FuzzLine(a, ctx);
                break;
            case 3:
                FuzzPixel(a, ctx);
                break;
            default:
                FuzzOnDotBlack(a, ctx);
                break;
        }
    }
    return 0;
}
