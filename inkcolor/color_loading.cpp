// Reading the colour tables of a print mode and filling the context's
// curves and grids from them.

#include "color_loading.h"

#include <cstring>

#include "byte_order.h"
#include "color_grid.h"
#include "curves.h"
#include "formats/pixel_layouts.h"
#include "inkcolor.h"

namespace {

// Size in bytes that GridBuild needs as node data. A count of 0 stands for the default grid of 17
// nodes, so 3 channels need 3 × 17³ = 14739 bytes and 4 channels need 19652.
int32_t NodeBytes(int32_t channels, uint8_t count) {
    const int32_t n = count == 0 ? kDefaultGridNodes : count;
    return channels * n * n * n;
}

// The length test comes first so that a blob shorter than the mark is treated as unheaded instead
// of being compared past its end.
bool IsHeaded(const uint8_t *blob, int32_t length) {
    return length >= kColorTableHeadMarkSize &&
           std::memcmp(blob, kColorTableHeadMark, sizeof kColorTableHeadMark) == 0;
}

// Format 1: n, n positions, node data.
int16_t ParseListed(const uint8_t *blob, int32_t length, const ColorTableRequest &request,
                    ColorTableForm *form) {
    if (length <= kColorTableCountOffset) return ERR_FILE;
    const int32_t n = blob[kColorTableCountOffset];
    if (n > kColorTableMaxNodes || length < kColorTableListedPositionsOffset + n) return ERR_FILE;
    form->positions = blob + kColorTableListedPositionsOffset;
    form->nodeData = form->positions + n;
    // With defaultGrid set, the listed positions are still stepped over to reach the node data,
    // but the count becomes 0, so the size check in ColorTableParse and GridBuild both work with
    // the default node count.
    form->count = request.defaultGrid ? 0 : static_cast<uint8_t>(n);
    return 0;
}

// Format 2: n, one unread byte, k, k lists of n positions, node data.
int16_t ParseVariants(const uint8_t *blob, int32_t length, const ColorTableRequest &request,
                      ColorTableForm *form) {
    constexpr int32_t kListsOffset = kColorTableVariantListsOffset;
    if (length < kListsOffset) return ERR_FILE;
    const int32_t n = blob[kColorTableCountOffset];
    const int32_t variants = blob[kColorTableVariantCountOffset];
    if (n > kColorTableMaxNodes || request.variant >= variants) return ERR_FILE;
    if (length < kListsOffset + variants * n) return ERR_FILE;
    // The variant index is zero-based and selects only the list of positions; the node data behind
    // the last list is shared by all variants. With n = 9, 5 variants and variant 2, the positions
    // start 18 bytes into the lists and the node data 45 bytes into them.
    form->positions = blob + kListsOffset + request.variant * n;
    form->nodeData = blob + kListsOffset + variants * n;
    form->count = static_cast<uint8_t>(n);
    return 0;
}

ColorTableForm DefaultGridForm(const uint8_t *nodeData) {
    return ColorTableForm{0, 0, nullptr, nodeData};
}

// Returns the blob, which stays owned by setup->query, so a successful read must be paired with
// ColorTableFree before the query is used again. On failure it returns null and leaves the error
// in query.status, where the callers pick it up.
const uint8_t *ColorTableRead(ColorSetup *setup, uint16_t id) {
    DbQueryInit(&setup->query, "QXWC", id, kBlobTypeColor);
    setup->query.unit = 1;
    const int16_t status = DbReadBlob(&setup->database, &setup->query);
    if (status != 0) {
        setup->query.status = status;
        return nullptr;
    }
    return setup->query.data;
}

void ColorTableFree(ColorSetup *setup) { DbFreeBlob(&setup->query); }

// Reads, parses and builds one grid; the blob is freed on every path.
int16_t GridLoad(ColorContext *ctx, ColorSetup *setup, uint16_t id, int32_t slot,
                 const ColorTableRequest &request, bool setsGamma) {
    const uint8_t *blob = ColorTableRead(setup, id);
    if (blob == nullptr) return static_cast<int16_t>(setup->query.status);
    ColorTableForm form;
    int16_t status = ColorTableParse(blob, setup->query.length, request, &form);
    if (status == 0) {
        if (setsGamma) {
            // The variant was already chosen from the caller's gamma when the request was made.
            // Replacing gamma any earlier would make CorrectionVariant pick the list for 14 every
            // time. From here on setup->gamma names the curve actually in use.
            if (form.format == kColorTableFormatVariants || setup->correctionChoice == 3) {
                setup->gamma = 14;
            }
            std::memcpy(ctx->gammaCurve, GammaCurve(setup->gamma), kCurveSize);
        }
        // form.positions and form.nodeData point into the blob, so the grid has to be built before
        // the blob is freed.
        status = GridBuild(ctx, slot, static_cast<uint8_t>(request.channels), form.count,
                           form.positions, form.nodeData);
    }
    ColorTableFree(setup);
    return status;
}

// Fills flat steps of the curve's drops d[] backwards from a following
// drop of two or more.
void SpreadBackwards(int32_t d[kCurveSize]) {
    // A drop of two or more behind a flat run gives up single steps to that run, nearest entry
    // first, until it is down to 1 or the run ends. Drops 0 0 0 3 become 0 1 1 1, so curve values
    // 255 255 255 255 252 become 255 255 254 253 252. The sum of the drops is unchanged.
    for (int32_t j = 0; j < kCurveSize - 1; ++j) {
        if (d[j] != 0 || d[j + 1] <= 1) continue;
        const int32_t steps = d[j + 1] - 1;
        for (int32_t s = 0, t = j; s < steps; ++s, --t) {
            if (t < 0 || d[t] != 0 || d[j + 1] == 0) break;
            d[t] = 1;
            --d[j + 1];
        }
    }
}

// Mirror of SpreadBackwards: a drop that is still two or more hands single steps to the flat
// entries after it, so 3 0 0 becomes 1 1 1.
void SpreadForwards(int32_t d[kCurveSize]) {
    for (int32_t j = 0; j < kCurveSize - 1; ++j) {
        if (d[j + 1] != 0 || d[j] <= 1) continue;
        const int32_t steps = d[j] - 1;
        for (int32_t s = 0, t = j + 1; s < steps; ++s, ++t) {
            if (t > kCurveSize - 1 || d[t] != 0 || d[j] == 0) break;
            d[t] = 1;
            --d[j];
        }
    }
}

// Entry j is the fall from curve[j] to curve[j + 1]. A rise gives a negative entry, which both
// spreading passes leave alone. The last entry has no following value and is set to 0.
void Differences(const uint8_t curve[kCurveSize], int32_t d[kCurveSize]) {
    for (int32_t j = 0; j < kCurveSize - 1; ++j) d[j] = curve[j] - curve[j + 1];
    d[kCurveSize - 1] = 0;
}

// The curve is a byte table, so a rebuilt value wraps as a byte would.
void Rebuild(uint8_t curve[kCurveSize], const int32_t d[kCurveSize]) {
    // Works from the front, each value from the one just rebuilt; curve[0] is the fixed starting
    // point.
    for (int32_t j = 0; j < kCurveSize - 1; ++j) {
        curve[j + 1] = static_cast<uint8_t>(curve[j] - d[j]);
    }
}

}  // namespace

// Finds positions and node data inside the blob without copying, so the form is valid only while
// the blob is. A blob without the head mark is taken whole as node data of the default grid.
// Format 2 is accepted only if the request allows it.
int16_t ColorTableParse(const uint8_t *blob, int32_t length, const ColorTableRequest &request,
                        ColorTableForm *form) {
    if (blob == nullptr || length < 0) return ERR_FILE;
    int16_t status = 0;
    if (!IsHeaded(blob, length)) {
        *form = DefaultGridForm(blob);
    } else if (length <= kColorTableFormatOffset) {
        return ERR_FILE;
    } else {
        const int32_t format = blob[kColorTableFormatOffset];
        if (format == kColorTableFormatDefault) {
            *form = DefaultGridForm(blob + kColorTableFormatOffset + 1);
        } else if (format == kColorTableFormatListed) {
            status = ParseListed(blob, length, request, form);
        } else if (format == kColorTableFormatVariants && request.variantsAllowed) {
            status = ParseVariants(blob, length, request, form);
        } else {
            return ERR_FILE;
        }
        form->format = format;
    }
    // A failed parse may leave nodeData unset, so the status must be tested before the pointer is
    // used below.
    if (status != 0) return status;
    // Guarantees that the node data for the requested channels lies completely inside the blob;
    // GridBuild receives no length and relies on this check.
    const int64_t remaining = length - (form->nodeData - blob);
    return remaining < NodeBytes(request.channels, form->count) ? ERR_FILE : 0;
}

// Index of the position list for a format-2 table, in the order gamma 32, 10, 14, 18, 22. Choice 3
// without an extended record takes list 0 whatever the gamma. ParseVariants rejects an index the
// table does not have.
int32_t CorrectionVariant(const ColorSetup &setup) {
    if (setup.correctionChoice == 3 && setup.hasExtendedRecord == 0) return 0;
    switch (setup.gamma) {
        case 32:
            return 0;
        case 10:
            return 1;
        case 18:
            return 3;
        case 22:
            return 4;
        default:  // 14 and every other value
            return 2;
    }
}

// Either failing step is reported as ERR_FILE. The caller pairs a successful open with
// ColorDbClose once the tables are read.
int16_t ColorDbOpen(ColorSetup *setup) {
    const char *directory = INK_PARAM(&setup->params, dataDirectory);
    const char *name = setup->record.databaseName;
    if (DbFileInit(&setup->database, name, sizeof setup->record.databaseName, directory) != 0) {
        return ERR_FILE;
    }
    return FileOpen(&setup->database, 0) == 0 ? 0 : ERR_FILE;
}

void ColorDbClose(ColorSetup *setup) {
    FileClose(&setup->database);
    // The setup outlives the loading inside the context, so the closed handle is not left in it.
    setup->database.handle = kInvalidFileHandle;
}

void BalanceCurvesBuild(ColorContext *ctx, const ColorSetup &setup) {
    uint8_t base[kCurveSize];
    DensityCurve(setup.density, base);
    uint8_t *targets[4] = {ctx->componentCurves[0], ctx->componentCurves[1],
                           ctx->componentCurves[2], ctx->greyCurve};
    for (int k = 0; k < 4; ++k) {
        uint8_t balance[kCurveSize];
        BalanceCurve(setup.balance[k], balance);
        // Density is applied first and its output indexes the balance curve: if base[100] is 120
        // and balance[120] is 110, the entry for 100 is 110. Swapping the two lookups would give
        // different curves.
        for (int i = 0; i < kCurveSize; ++i) targets[k][i] = balance[base[i]];
    }
}

// Must run before InkTableLoad, because input curve kind 1 is measured through the correction
// loaded here. Table id 0 counts as success and leaves the slot without a grid.
int16_t CorrectionTableLoad(ColorContext *ctx, ColorSetup *setup) {
    if (setup->correctionTableId == 0) return 0;
    const ColorTableRequest request = {3, true, CorrectionVariant(*setup),
                                       setup->correctionChoice == 3};
    return GridLoad(ctx, setup, static_cast<uint16_t>(setup->correctionTableId),
                    kGridSlotCorrection, request, true);
}

int16_t InkTableLoad(ColorContext *ctx, ColorSetup *setup) {
    ctx->channelCount = setup->channelCount;
    const int16_t curve = InputCurveBuild(ctx, *setup);
    if (curve != 0) return curve;
    // A single output channel needs only the input curve, so the conversion slot gets no grid and
    // the ink table is not read.
    if (ctx->channelCount == 1) return 0;
    // RGB output is rebuilt from a four-ink grid.
    const int32_t channels = ctx->channelCount == 3 ? 4 : ctx->channelCount;
    const ColorTableRequest request = {channels, false, 0, false};
    return GridLoad(ctx, setup, static_cast<uint16_t>(setup->inkTableId), kGridSlotConversion,
                    request, false);
}

// The backward pass goes first, so flat runs ahead of a jump are filled before those behind it.
// Drops 0 5 0 0 become 1 4 0 0 and then 1 2 1 1.
void InputCurveSpread(uint8_t curve[kCurveSize]) {
    int32_t d[kCurveSize];
    Differences(curve, d);
    SpreadBackwards(d);
    Rebuild(curve, d);
    Differences(curve, d);
    SpreadForwards(d);
    Rebuild(curve, d);
}

// Sends each grey level through the correction as one RGB pixel, in place, and records the
// inverted luminance of the result.
void InputCurveFromCorrection(ColorContext *ctx, uint8_t curve[kCurveSize]) {
    for (int32_t i = 0; i < kCurveSize; ++i) {
        uint8_t pixel[3] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i),
                            static_cast<uint8_t>(i)};
        WC4BitmapColorCorrection(kFormatRgb, pixel, pixel, 1, 0, 0, ctx);
        // The weights add up to 256 and 128 rounds, so white stays 255. A corrected pixel of 100,
        // 110, 120 gives 27798 >> 8 = 108 and a curve entry of 147.
        uint32_t luminance = (77u * pixel[0] + 151u * pixel[1] + 28u * pixel[2] + 128u) >> 8;
        if (luminance > 255) luminance = 255;
        curve[i] = static_cast<uint8_t>(255 - luminance);
    }
    InputCurveSpread(curve);
}

int16_t InputCurveBuild(ColorContext *ctx, const ColorSetup &setup) {
    // A non-zero colorAdjust overrides the print mode's flag with the plain inversion, even when a
    // correction table exists. Kind 1 has nothing to measure without a correction table and falls
    // back to the default curve.
    int32_t kind = INK_PARAM(&setup.params, colorAdjust) != 0 ? 2 : setup.inputCurveKind;
    if (kind == 1 && setup.correctionTableId == 0) kind = 0;
    switch (kind) {
        case 1:
            InputCurveFromCorrection(ctx, ctx->inputCurve);
            break;
        case 2:
            for (int32_t i = 0; i < kCurveSize; ++i) {
                ctx->inputCurve[i] = static_cast<uint8_t>(255 - i);
            }
            break;
        default:  // 0, and 3, which has no curve of its own
            std::memcpy(ctx->inputCurve, DefaultInputCurve(), kCurveSize);
            break;
    }
    return 0;
}

// Choices 2 and 3 have records of their own at the next two ids; other choices use the base id.
// Without the format flag nothing is read and the result is success.
int16_t ExtendedRecordLoad(ColorSetup *setup) {
    if (setup->hasExtendedRecord == 0) return 0;
    uint16_t id = kExtendedRecordId;
    if (setup->correctionChoice == 2) id = kExtendedRecordId + 1;
    if (setup->correctionChoice == 3) id = kExtendedRecordId + 2;
    const uint8_t *blob = ColorTableRead(setup, id);
    if (blob == nullptr) return static_cast<int16_t>(setup->query.status);
    int16_t status = 0;
    // The length is tested before the marker is read. A short blob gives ERR_FILE and a wrong
    // marker ERR_PARAM, and in both cases extendedRecord is left untouched.
    if (setup->query.length < kExtendedRecordSize) {
        status = ERR_FILE;
    } else if (LoadLe16(blob + kExtendedMarkerOffset) != kExtendedMarker) {
        status = ERR_PARAM;
    } else {
        uint8_t *record = setup->extendedRecord;
        // The whole copy has to precede the stores below, which replace single fields in it; the
        // other bytes keep their order from the blob.
        std::memcpy(record, blob, kExtendedRecordSize);
        // Numbers in host order, the search result among them, so that it
        // reads back as the print-mode record's does.
        StoreHost<uint16_t>(record + kExtendedWord0Offset, LoadLe16(blob + kExtendedWord0Offset));
        StoreHost<uint16_t>(record + kExtendedMarkerOffset, LoadLe16(blob + kExtendedMarkerOffset));
        StoreHost<uint32_t>(record + kExtendedSearchKeyOffset,
                            LoadLe32(blob + kExtendedSearchKeyOffset));
        StoreHost<uint32_t>(record + kExtendedSearchKey2Offset,
                            LoadLe32(blob + kExtendedSearchKey2Offset));
        StoreHost<uint32_t>(record + kExtendedSearchResultOffset,
                            LoadLe32(blob + kExtendedSearchResultOffset));
    }
    ColorTableFree(setup);
    return status;
}
