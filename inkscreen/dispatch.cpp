// The binarise entry points: argument checks, the position of each plane in
// a pixel of the input format, clearing of skipped dots and the method calls.
#include "dispatch.h"

#include <cstddef>
#include <cstring>

#include "formats/pixel_layouts.h"
#include "handle.h"

namespace {

// SelectFormat copies a whole row by the row's size into planePosition, which has kHalftonePlanes
// elements, so unequal counts would overrun that array or leave its tail stale.
static_assert(kPlaneOrderPlanes == kHalftonePlanes, "a plane-order row covers every plane");

// Takes the format's row into the handle unless it is the remembered one.
// The code set at initialisation names no row, so passing it searches (and
// fails) instead of reusing whatever row the handle last held.
bool SelectFormat(HalftoneHandle *handle, int32_t format) {
    // Consecutive lines of one format take this shortcut, so the table is searched only when the
    // code changes.
    if (format == handle->formatCode && format != kNoFormatCode) return true;
    // Rows are matched on the low 16 bits, while the handle remembers the full value, so a repeat
    // of the same argument still takes the shortcut above.
    const auto code = static_cast<int16_t>(format);
    for (const PlaneOrderRow &row : kPlaneOrderRows) {
        if (row.formatCode != code) continue;
        handle->formatPlaneCount = row.planeCount;
        std::memcpy(handle->planePosition, row.position, sizeof row.position);
        handle->formatCode = format;
        return true;
    }
    // A failed search leaves the previously remembered row and its code intact.
    return false;
}

const MethodDescriptor *PlaneMethod(const HalftoneHandle *handle, int32_t plane) {
    const PlaneSlot &slot = handle->slots[plane];
    // The depth is tested before the index, because a disabled slot may still hold an index that
    // names a real table row, such as 0.
    return slot.bitsPerDot != 0 ? SlotMethod(slot) : nullptr;
}

// The method of an enabled plane that HT2Binary can drive, or null.
const MethodDescriptor *LineMethod(const HalftoneHandle *handle, int32_t plane) {
    const MethodDescriptor *method = PlaneMethod(handle, plane);
    return method && method->kind == kMethodKindPlane && method->binarize ? method : nullptr;
}

struct LineSpan {
    int32_t width, leadSkip, trailSkip, xOffset, margin;
};

bool SpanValid(const LineSpan &s, int32_t maxWidth) {
    // A negative value could let a span pass the width check and run past
    // the error line.
    if (s.width < 0 || s.leadSkip < 0 || s.trailSkip < 0 || s.xOffset < 0 || s.margin < 0) {
        return false;
    }
    // Skips that add up to exactly the width are allowed; the method then gets a count of 0.
    if (s.leadSkip + s.trailSkip > s.width) return false;
    return s.margin + s.xOffset + s.width <= maxWidth;
}

int32_t BinarizeComponentPlane(HalftoneHandle *handle, int32_t p, const uint8_t *const sources[8],
                               uint8_t *const destinations[8], int32_t ends[8], int32_t starts[8],
                               int32_t line) {
    const MethodDescriptor *method = SlotMethod(handle->slots[p]);
    if (!method) return ERR_PARAM;
    const int32_t stride = handle->formatPlaneCount;
    MemBlock *state = &handle->states[p];
    switch (method->kind) {
        case kMethodKindPlane:
            if (!method->binarize) return ERR_PARAM;
            // Here the source is addressed by absolute column, so it advances by starts[p] pixels.
            // HT2Binary differs: its source begins at the span, and xOffset moves only the output
            // column.
            return method->binarize(sources[p] + static_cast<ptrdiff_t>(stride) * starts[p],
                                    destinations[p], ends[p] - starts[p], starts[p], line, stride,
                                    state);
        case kMethodKindComponent:
            if (!method->binarizeComponent) return ERR_PARAM;
            // The method gets the arrays of all eight planes but the state of plane p alone.
            // Entries of disabled planes may be null.
            return method->binarizeComponent(sources, destinations, ends, starts, line, stride,
                                             state);
        default:
            return ERR_PARAM;
    }
}

bool ComponentPlaneValid(const HalftoneHandle *handle, int32_t p, const uint8_t *const sources[8],
                         uint8_t *const destinations[8], const int32_t ends[8],
                         const int32_t starts[8]) {
    // Together these bounds keep the count ends[p] - starts[p] between 0 and maxWidth.
    return sources[p] && destinations[p] && ends[p] <= handle->maxWidth && starts[p] >= 0 &&
           starts[p] <= ends[p] && handle->planePosition[p] >= 0;
}

}  // namespace

void ClearDots(uint8_t *line, int32_t column, int32_t count, int32_t bitsPerDot) {
    if (count <= 0) return;
    const int64_t begin = int64_t{column} * bitsPerDot;  // bit range [begin, end)
    const int64_t end = begin + int64_t{count} * bitsPerDot;
    const int64_t firstByte = begin / 8;
    // The end is exclusive, so the last bit is end - 1. Column 3, count 5 at 2 bits gives bits 6
    // to 15, hence bytes 0 and 1; end / 8 would name byte 2, which the range never touches.
    const int64_t lastByte = (end - 1) / 8;
    // Bits [from, to) of one byte, counted from its top bit.
    auto clear = [&](int64_t index, int64_t from, int64_t to) {
        // The first mask keeps the bits from `from` down, the second removes those from `to` on:
        // from 2 to 6 gives 0x3F & ~0x03 = 0x3C. With `to` at 8 the second mask removes nothing.
        const auto range = static_cast<uint8_t>((0xFFu >> from) & ~(0xFFu >> to));
        line[index] = static_cast<uint8_t>(line[index] & ~range);
    };
    if (firstByte == lastByte) {
        clear(firstByte, begin % 8, end - firstByte * 8);
        return;
    }
    clear(firstByte, begin % 8, 8);
    if (lastByte - firstByte > 1) {
        std::memset(line + firstByte + 1, 0, static_cast<size_t>(lastByte - firstByte - 1));
    }
    clear(lastByte, 0, end - lastByte * 8);
}

int32_t HT2Binary(const uint8_t *source, uint8_t *destination, int32_t format, int32_t plane,
                  int32_t width, int32_t leadSkip, int32_t trailSkip, int32_t xOffset,
                  int32_t margin, int32_t /*reserved*/, int32_t line, HalftoneHandle *handle) {
    // Only the low 16 bits select the plane, so 65538 addresses plane 2; the range check below
    // runs on the narrowed value.
    const int16_t planeIndex = static_cast<int16_t>(plane);
    if (!HandleIsOpen(handle) || handle->initState == 0 || planeIndex < 0 ||
        planeIndex >= kHalftonePlanes || !source || !destination) {
        return ERR_PARAM;
    }
    const MethodDescriptor *method = LineMethod(handle, planeIndex);
    if (!method) return ERR_PARAM;
    // Narrowing to 16 bits also keeps the sums in SpanValid far from 32-bit overflow.
    const LineSpan span{static_cast<int16_t>(width), static_cast<int16_t>(leadSkip),
                        static_cast<int16_t>(trailSkip), static_cast<int16_t>(xOffset),
                        static_cast<int16_t>(margin)};
    if (!SpanValid(span, handle->maxWidth)) return ERR_PARAM;
    // This must come before planePosition and formatPlaneCount are read, since both belong to the
    // selected row.
    if (!SelectFormat(handle, format)) return ERR_PARAM;
    const int16_t position = handle->planePosition[planeIndex];
    if (position < 0) return ERR_PARAM;

    const int32_t bitsPerDot = handle->slots[planeIndex].bitsPerDot;
    // Skipped dots never reach the method, so they are cleared here. With width 100, xOffset 5,
    // leadSkip 10 and trailSkip 20, columns 5 to 14 and 85 to 104 are cleared, and the method gets
    // 70 dots from column 15.
    if (span.leadSkip != 0) ClearDots(destination, span.xOffset, span.leadSkip, bitsPerDot);
    if (span.trailSkip != 0) {
        ClearDots(destination, span.xOffset + span.width - span.trailSkip, span.trailSkip,
                  bitsPerDot);
    }
    const int32_t stride = handle->formatPlaneCount;
    // The destination stays at the start of the line, because the method places dots by the column
    // it is given. The line number wraps to 0..65535.
    return method->binarize(source + position + static_cast<ptrdiff_t>(stride) * span.leadSkip,
                            destination, span.width - span.leadSkip - span.trailSkip,
                            span.xOffset + span.leadSkip, static_cast<uint16_t>(line), stride,
                            &handle->states[planeIndex]);
}

int32_t HT2BinaryComponent(const uint8_t *const sources[8], uint8_t *const destinations[8],
                           int32_t format, int32_t ends[8], int32_t starts[8], int32_t line,
                           HalftoneHandle *handle) {
    // Unlike HT2Binary, which accepts any nonzero set-up state, this entry needs the component
    // set-up.
    if (!HandleIsOpen(handle) || handle->initState != kInitStateComponent || !sources ||
        !destinations || !ends || !starts || line < 0) {
        return ERR_PARAM;
    }
    if (!SelectFormat(handle, format)) return ERR_PARAM;
    const uint8_t *planeSources[kHalftonePlanes];
    uint8_t *planeDestinations[kHalftonePlanes];
    for (int32_t p = 0; p < kHalftonePlanes; ++p) {
        const int16_t position = handle->planePosition[p];
        // A missing source stays null instead of becoming a small bogus address through the added
        // position.
        planeSources[p] = sources[p] && position >= 0 ? sources[p] + position : nullptr;
        planeDestinations[p] = destinations[p];
    }
    bool binarized = false;
    for (int32_t p = 0; p < kHalftonePlanes; ++p) {
        if (handle->slots[p].bitsPerDot == 0) continue;
        // Planes are checked one at a time, so when a later plane is refused, the earlier ones
        // have already been binarised and their states advanced.
        if (!ComponentPlaneValid(handle, p, sources, destinations, ends, starts)) return ERR_PARAM;
        const int32_t status =
            BinarizeComponentPlane(handle, p, planeSources, planeDestinations, ends, starts, line);
        if (status != 0) return status;
        binarized = true;
    }
    // A call in which no plane is enabled counts as an error, not as an empty success.
    return binarized ? 0 : ERR_PARAM;
}
