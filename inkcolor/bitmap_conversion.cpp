// Bitmap conversion: a run of pixels from one ColorFormat layout into
// interleaved output pixels of another. The two layouts pick the path once
// per call; every path is its own loop (an interpolation kernel, the grey
// curves, or a lookup-table loop specialised by reader and writer).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "byte_order.h"
#include "color_context.h"
#include "formats/pixel_layouts.h"
#include "front_end.h"
#include "inkcolor.h"
#include "kernels.h"
#include "lookup_tables.h"

namespace {

// Layouts that differ only in byte order share one group, because the ColorFormatRow carries the
// order and the code path does not depend on it. The two failure-like values act differently:
// kRefused makes the call return ERR_PARAM, while InputClass::kOther ends in a return of 0 with
// nothing written.
enum class OutputGroup { kRefused, kRgb, kGrey, kBlack, kBlackInByte3, kInk4, kInk6, kInk7 };

OutputGroup OutputGroupOf(int32_t code) {
    switch (code) {
        case kFormatBgr:
        case kFormatBgrx:
        case kFormatRgb:
        case kFormatXrgb:
            return OutputGroup::kRgb;
        case kFormatGrey:
            return OutputGroup::kGrey;
        case kFormatBlack:
            return OutputGroup::kBlack;
        case kFormatBlackInByte3:
            return OutputGroup::kBlackInByte3;
        case kFormatInk4:
        case kFormatInk4Reversed:
            return OutputGroup::kInk4;
        case kFormatInk6:
        case kFormatInk6Reversed:
            return OutputGroup::kInk6;
        case kFormatInk7:
        case kFormatInk7Reversed:
            return OutputGroup::kInk7;
        // Layouts that exist only as input, such as XBGR, RGB555 and INDEXED, land here together
        // with codes that are no layout.
        default:
            return OutputGroup::kRefused;
    }
}

// Gives the ink count that GridServes is asked to confirm before any path is chosen. Grey and the
// two black outputs name no ink count of their own, so they ask for 0.
int32_t GridChannelsNeeded(OutputGroup group, bool curveOnly) {
    switch (group) {
        case OutputGroup::kRgb:
            // In an ink context RGB output is a preview of the four inks, so it needs the
            // four-channel grid. The curve-only conversion uses no grid.
            return curveOnly ? 0 : 4;
        case OutputGroup::kInk4:
            return 4;
        case OutputGroup::kInk6:
            return 6;
        case OutputGroup::kInk7:
            return 7;
        default:
            return 0;
    }
}

enum class InputClass { kOther, kRgb, kGrey, kGreyInByte3, kRgb555, kIndexed, kBitmap };

// Accepts more codes than OutputGroupOf: XBGR counts as RGB here, although it is refused as an
// output.
InputClass InputClassOf(int32_t code) {
    switch (code) {
        case kFormatBgr:
        case kFormatBgrx:
        case kFormatXbgr:
        case kFormatRgb:
        case kFormatXrgb:
            return InputClass::kRgb;
        case kFormatGrey:
            return InputClass::kGrey;
        case kFormatGreyInByte3:
            return InputClass::kGreyInByte3;
        case kFormatRgb555:
            return InputClass::kRgb555;
        case kFormatIndexed:
            return InputClass::kIndexed;
        case kFormatBitmap:
            return InputClass::kBitmap;
        default:
            return InputClass::kOther;
    }
}

// Everything a path needs, computed once per call.
struct BitmapRequest {
    const ColorFormatRow *in;
    const ColorFormatRow *out;
    const uint8_t *source;  // pixel 0 of the line
    uint8_t *destination;   // pixel start of the line
    int32_t sourceStep;     // bytes per source pixel (unused by 1-bit input)
    PixelRun run;
    // Filled by LookupTableFind only when the chosen path names a lookup kind, so runners made by
    // Direct must not read it.
    LookupTableView table;
    ColorContext *ctx;

    // For byte-addressed input only. With start 10 and a step of 3 it points at byte 30, whereas
    // BitReader needs pixel 0 and works out its own byte from source.
    const uint8_t *FirstSource() const { return source + ByteOffset(run.start, sourceStep); }
    SourceRun Source() const { return {FirstSource(), sourceStep, run.count}; }
};

using Runner = void (*)(const BitmapRequest &r);

// --- interpolation kernels -------------------------------------------------

using Kernel = void (*)(const ColorFormatRow &in, const ColorFormatRow &out, const SourceRun &run,
                        uint8_t *destination, ColorContext *ctx);

// Taking the kernel as a template argument gives each one the common Runner signature, so a Path
// can hold it next to the lookup loops. The kernel receives both pointers already moved to pixel
// start.
template <Kernel kKernel>
void RunKernel(const BitmapRequest &r) {
    kKernel(*r.in, *r.out, r.Source(), r.destination, r.ctx);
}

// --- grey to one channel -----------------------------------------------------

// Black is the grey curve of the input curve; the grey layout carries its
// complement.
template <bool kComplement>
void RunGreyToOneChannel(const BitmapRequest &r) {
    // Slot 3 of a row's offsets is the grey or black channel, so it locates the byte to read in
    // the input and the byte to write in the output.
    const uint8_t *src = r.FirstSource() + r.in->offset[3];
    uint8_t *dst = r.destination + r.out->offset[3];
    const ptrdiff_t dstStep = r.out->bytesPerPixel;
    const uint8_t *inputCurve = r.ctx->inputCurve;
    const uint8_t *greyCurve = r.ctx->greyCurve;
    for (int32_t n = 0; n < r.run.count; ++n) {
        // The order of the curves matters, as greyCurve is indexed by the output of inputCurve. If
        // inputCurve maps grey 200 to 190 and greyCurve maps 190 to 60, the black layout receives
        // 60 and the grey layout 195.
        const uint8_t black = greyCurve[inputCurve[*src]];
        *dst = kComplement ? static_cast<uint8_t>(255 - black) : black;
        // The source moves by the caller's step, which may be wider than the layout, while the
        // destination is packed at the output layout's own pixel size.
        src += r.sourceStep;
        dst += dstStep;
    }
}

// --- lookup paths ------------------------------------------------------------

// Readers give the table index of each pixel in turn.
struct Rgb555Reader {
    const uint8_t *p;
    ptrdiff_t step;
    explicit Rgb555Reader(const BitmapRequest &r) : p(r.FirstSource()), step(r.sourceStep) {}
    uint32_t Next() {
        // Loading by bytes keeps the index the same on hosts of either byte order. Bytes FF FF
        // give 0x7FFF, the last of the table's 32768 entries, so the mask also keeps the index in
        // range.
        const uint32_t v = LoadLe16(p) & 0x7FFFu;  // the top bit is not part of the colour
        p += step;
        return v;
    }
};

// Serves both indexed pixels and grey pixels in a curve-only context. The index can reach 255, so
// any table used with it needs 256 entries. It reads the first byte of each pixel and applies no
// channel offset.
struct ByteReader {
    const uint8_t *p;
    ptrdiff_t step;
    explicit ByteReader(const BitmapRequest &r) : p(r.FirstSource()), step(r.sourceStep) {}
    uint32_t Next() {
        const uint32_t v = *p;
        p += step;
        return v;
    }
};

// 1-bit sources count start in bits, most significant bit first; the
// source step plays no part.
struct BitReader {
    const uint8_t *base;
    uint32_t bit;
    explicit BitReader(const BitmapRequest &r)
        : base(r.source), bit(static_cast<uint32_t>(r.run.start)) {}
    uint32_t Next() {
        // Pixel 10 is read from byte 1 by shifting right 5 places, so a run may begin in the
        // middle of a byte.
        const uint32_t v = (base[bit >> 3] >> (7u - (bit & 7u))) & 1u;
        ++bit;
        return v;
    }
};

// Writers put one entry into one destination pixel.
template <int kChannels>
struct InkWriter {
    // Tells RunLookup at compile time which of the two tables, and which entry size, this writer
    // expects.
    static constexpr bool kReadsRgb = false;
    uint8_t offset[kChannels];
    explicit InkWriter(const ColorFormatRow &row) { std::memcpy(offset, row.offset, kChannels); }
    void Write(uint8_t *dst, const uint8_t *entry) const {
        // Entries hold the inks in order 0, 1, 2 and so on, and offset gives each its byte. For
        // INK6_REVERSED, entry bytes 0 to 5 go to destination bytes 3, 2, 1, 0, 5, 4.
        for (int k = 0; k < kChannels; ++k) dst[offset[k]] = entry[k];
    }
};

// Layout 12 takes the first four entry bytes as they are: a one-ink entry
// is 0, 0, 0, black.
struct EntryBytesWriter {
    static constexpr bool kReadsRgb = false;
    explicit EntryBytesWriter(const ColorFormatRow &) {}
    // Copies four bytes whatever the ink count, so even a one-ink entry must be at least four
    // bytes long.
    void Write(uint8_t *dst, const uint8_t *entry) const { std::memcpy(dst, entry, 4); }
};

// Black sits at entry byte 3 for every ink count, so one writer serves all contexts. It writes the
// first destination byte only, which suits the one-byte GREY and BLACK layouts.
template <bool kComplement>
struct BlackWriter {
    static constexpr bool kReadsRgb = false;
    explicit BlackWriter(const ColorFormatRow &) {}
    void Write(uint8_t *dst, const uint8_t *entry) const {
        *dst = kComplement ? static_cast<uint8_t>(255 - entry[3]) : entry[3];
    }
};

// The 4-byte RGB layouts all receive 0, R, G, B.
struct RgbQuadWriter {
    static constexpr bool kReadsRgb = true;
    explicit RgbQuadWriter(const ColorFormatRow &) {}
    void Write(uint8_t *dst, const uint8_t *entry) const {
        dst[0] = 0;
        dst[1] = entry[0];
        dst[2] = entry[1];
        dst[3] = entry[2];
    }
};

// The 3-byte RGB layouts keep their own channel order.
struct RgbTripleWriter {
    static constexpr bool kReadsRgb = true;
    // Row offsets are indexed red, green, blue. For BGR they are 2, 1, 0, so the entry's red goes
    // to destination byte 2.
    uint8_t red, green, blue;
    explicit RgbTripleWriter(const ColorFormatRow &row)
        : red(row.offset[0]), green(row.offset[1]), blue(row.offset[2]) {}
    void Write(uint8_t *dst, const uint8_t *entry) const {
        dst[red] = entry[0];
        dst[green] = entry[1];
        dst[blue] = entry[2];
    }
};

// One loop serves every table input. The reader turns a pixel into an index, the index selects an
// entry, and the writer spreads that entry over the destination pixel.
template <typename Reader, typename Writer>
void RunLookup(const BitmapRequest &r) {
    Reader reader(r);
    const Writer writer(*r.out);
    const uint8_t *entries = Writer::kReadsRgb ? r.table.rgb : r.table.ink;
    const ptrdiff_t entryBytes = Writer::kReadsRgb ? kRgbEntryBytes : r.table.inkEntryBytes;
    const ptrdiff_t dstStep = r.out->bytesPerPixel;
    uint8_t *dst = r.destination;
    for (int32_t n = 0; n < r.run.count; ++n) {
        // Next also advances the reader, so it must be called exactly once per pixel. With 8-byte
        // entries, index 5 selects the entry at byte 40.
        writer.Write(dst, entries + reader.Next() * entryBytes);
        dst += dstStep;
    }
}

// --- dispatch ----------------------------------------------------------------

struct Path {
    Runner run;           // null: this input has no path to this output
    uint32_t lookupKind;  // the table the path reads, kInputKindDirect for none
};

constexpr Path kNoPath = {nullptr, kInputKindDirect};

// Wraps a runner that needs no prepared table, which lets the caller skip LookupTableFind.
Path Direct(Runner run) { return {run, kInputKindDirect}; }

// Only for outputs of the kRgb group, whose layouts have 3 or 4 bytes; any width other than 3
// takes the four-byte writer.
template <typename Reader>
Runner RgbLookupRunner(const ColorFormatRow &out) {
    return out.bytesPerPixel == 3 ? RunLookup<Reader, RgbTripleWriter>
                                  : RunLookup<Reader, RgbQuadWriter>;
}

// curveOnly matters for RGB output alone, since GridServes has checked the ink groups beforehand.
// Colour input has no path to the grey and black outputs, not even in a one-ink context.
Path RgbInputPath(OutputGroup group, bool curveOnly) {
    switch (group) {
        case OutputGroup::kRgb:
            return Direct(curveOnly ? RunKernel<CurveRgbToRgb> : RunKernel<InterpolateRgbToRgb>);
        case OutputGroup::kInk4:
            return Direct(RunKernel<InterpolateRgb4>);
        case OutputGroup::kInk6:
            return Direct(RunKernel<InterpolateRgb6>);
        case OutputGroup::kInk7:
            return Direct(RunKernel<InterpolateRgb7>);
        default:
            return kNoPath;
    }
}

Path GreyInputPath(OutputGroup group, bool curveOnly, const ColorFormatRow &out) {
    switch (group) {
        case OutputGroup::kRgb:
            // This is the one grey path that depends on a table. Without the one prepared for grey
            // input the call fails, while the other grey outputs work straight from the context.
            return curveOnly ? Path{RgbLookupRunner<ByteReader>(out), kInputKindGrey}
                             : Direct(RunKernel<InterpolateGreyToRgb>);
        case OutputGroup::kGrey:
            return Direct(RunGreyToOneChannel<true>);
        case OutputGroup::kBlack:
            return Direct(RunGreyToOneChannel<false>);
        case OutputGroup::kInk4:
            return Direct(RunKernel<InterpolateGrey4>);
        case OutputGroup::kInk6:
            return Direct(RunKernel<InterpolateGrey6>);
        case OutputGroup::kInk7:
            return Direct(RunKernel<InterpolateGrey7>);
        default:
            return kNoPath;
    }
}

// Narrower than GreyInputPath: there is no one-channel output and no curve-only RGB. The lookup
// route could not simply be shared, because ByteReader would take byte 0 of the pixel instead of
// byte 3.
Path GreyInByte3InputPath(OutputGroup group, bool curveOnly) {
    switch (group) {
        case OutputGroup::kRgb:
            return curveOnly ? kNoPath : Direct(RunKernel<InterpolateGreyToRgb>);
        case OutputGroup::kInk4:
            return Direct(RunKernel<InterpolateGrey4>);
        case OutputGroup::kInk6:
            return Direct(RunKernel<InterpolateGrey6>);
        case OutputGroup::kInk7:
            return Direct(RunKernel<InterpolateGrey7>);
        default:
            return kNoPath;
    }
}

// 16-bit and indexed pixels reach the curve-only RGB output and 4 inks.
template <typename Reader>
Path TableInputPath(OutputGroup group, bool curveOnly, const ColorFormatRow &out, uint32_t kind) {
    // The kind travels with the runner so that each reader is paired with the table built for its
    // own index range. RGB output in an ink context falls through to no path.
    if (group == OutputGroup::kRgb && curveOnly) return {RgbLookupRunner<Reader>(out), kind};
    if (group == OutputGroup::kInk4) return {RunLookup<Reader, InkWriter<4>>, kind};
    return kNoPath;
}

// The only input with a path to BLACK_IN_BYTE3. Apart from RGB, each output reads the ink table
// and differs only in its writer.
Path BitmapInputPath(OutputGroup group, bool curveOnly, const ColorFormatRow &out) {
    const uint32_t kind = kInputKindBitmap;
    switch (group) {
        case OutputGroup::kRgb:
            return curveOnly ? Path{RgbLookupRunner<BitReader>(out), kind} : kNoPath;
        case OutputGroup::kGrey:
            return {RunLookup<BitReader, BlackWriter<true>>, kind};
        case OutputGroup::kBlack:
            return {RunLookup<BitReader, BlackWriter<false>>, kind};
        case OutputGroup::kBlackInByte3:
            return {RunLookup<BitReader, EntryBytesWriter>, kind};
        case OutputGroup::kInk4:
            return {RunLookup<BitReader, InkWriter<4>>, kind};
        case OutputGroup::kInk6:
            return {RunLookup<BitReader, InkWriter<6>>, kind};
        case OutputGroup::kInk7:
            return {RunLookup<BitReader, InkWriter<7>>, kind};
        default:
            return kNoPath;
    }
}

// Only decides and touches no pixels. The output row is passed along just so that RGB lookups can
// tell 3-byte from 4-byte layouts.
Path FindPath(int32_t inputFormat, OutputGroup group, bool curveOnly, const ColorFormatRow &out) {
    switch (InputClassOf(inputFormat)) {
        case InputClass::kRgb:
            return RgbInputPath(group, curveOnly);
        case InputClass::kGrey:
            return GreyInputPath(group, curveOnly, out);
        case InputClass::kGreyInByte3:
            return GreyInByte3InputPath(group, curveOnly);
        case InputClass::kRgb555:
            return TableInputPath<Rgb555Reader>(group, curveOnly, out, kInputKindRgb555);
        case InputClass::kIndexed:
            return TableInputPath<ByteReader>(group, curveOnly, out, kInputKindIndexed);
        case InputClass::kBitmap:
            return BitmapInputPath(group, curveOnly, out);
        default:
            return kNoPath;
    }
}

}  // namespace

extern "C" INK_API int16_t WC4BitmapColorConversion(int32_t inputFormat, int32_t outputFormat,
                                                    const uint8_t *source, uint8_t *destination,
                                                    int32_t width, int32_t start, int32_t end,
                                                    int32_t sourceStep, ColorContext *ctx) {
    if (ctx == nullptr) return ERR_PARAM;
    const OutputGroup group = OutputGroupOf(outputFormat);
    if (group == OutputGroup::kRefused) return ERR_PARAM;
    const bool curveOnly = ContextIsCurveOnly(ctx);
    // Stops an ink layout whose count is not the context's before a path is picked, for example
    // INK6 in a four-ink context.
    if (!GridServes(ctx, GridChannelsNeeded(group, curveOnly))) return ERR_PARAM;

    BitmapRequest request;
    // An unknown inputFormat gets a row here too, but it is never read, because FindPath then
    // gives no path and the call returns.
    request.in = &ColorFormatFind(inputFormat);
    request.out = &ColorFormatFind(outputFormat);
    const Path path = FindPath(inputFormat, group, curveOnly, *request.out);
    // This test comes before the table and margin checks, so an input without a path answers 0 and
    // leaves the destination as it was.
    if (path.run == nullptr) return 0;
    // Direct paths skip the lookup through the short circuit, so they work whether or not a table
    // was prepared.
    if (path.lookupKind != kInputKindDirect &&
        !LookupTableFind(ctx, path.lookupKind, &request.table)) {
        return ERR_PARAM;
    }
    // Width 100 with start 10 and end 5 gives pixels 10 to 94, a count of 85.
    if (!PixelRunFromMargins(width, start, end, &request.run)) return ERR_PARAM;
    // An empty run leaves before any offset is added to the caller's pointers.
    if (request.run.count <= 0) return 0;

    request.source = source;
    // The destination is moved to pixel start here, once for all runners: start 10 in a four-byte
    // layout is byte 40. The source stays at pixel 0 because 1-bit input cannot be offset in whole
    // bytes per pixel.
    request.destination = destination + ByteOffset(request.run.start, request.out->bytesPerPixel);
    request.sourceStep = sourceStep != 0 ? sourceStep : request.in->bytesPerPixel;
    request.ctx = ctx;
    path.run(request);
    return 0;
}
