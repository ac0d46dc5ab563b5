// Line conversion: one line of RGB or grey pixels into separate ink planes,
// one byte per pixel per plane. The context's ink count picks the kernel
// family, the input layout the member.
#include <cstddef>
#include <cstdint>

#include "color_context.h"
#include "color_format.h"
#include "front_end.h"
#include "inkcolor.h"
#include "interpolate.h"

namespace {

struct LineRequest {
    const ColorFormatRow *in;
    const uint8_t *source;  // pixel start
    int32_t sourceStep;
    uint8_t *planes[7];  // each at byte start
    int32_t count;
    ColorContext *ctx;
};

using LineRunner = void (*)(const LineRequest &r);

void RunRgb4Planes(const LineRequest &r) {
    const uint8_t *i = r.in->offset;
    uint8_t *const *p = r.planes;
    InterpolateRgb4Planes(r.source, r.sourceStep, i[0], i[1], i[2], 1, p[0], p[1], p[2], p[3],
                          r.count, r.ctx);
}

void RunGrey4Planes(const LineRequest &r) {
    uint8_t *const *p = r.planes;
    InterpolateGrey4Planes(r.source, r.sourceStep, r.in->offset[3], 0, 0, 1, p[0], p[1], p[2], p[3],
                           r.count, r.ctx);
}

void RunRgb6Planes(const LineRequest &r) {
    const uint8_t *i = r.in->offset;
    uint8_t *const *p = r.planes;
    InterpolateRgb6Planes(r.source, r.sourceStep, i[0], i[1], i[2], 1, p[0], p[1], p[2], p[3], p[4],
                          p[5], r.count, r.ctx);
}

void RunGrey6Planes(const LineRequest &r) {
    uint8_t *const *p = r.planes;
    InterpolateGrey6Planes(r.source, r.sourceStep, r.in->offset[3], 0, 0, 1, p[0], p[1], p[2], p[3],
                           p[4], p[5], r.count, r.ctx);
}

void RunRgb7Planes(const LineRequest &r) {
    const uint8_t *i = r.in->offset;
    uint8_t *const *p = r.planes;
    InterpolateRgb7Planes(r.source, r.sourceStep, i[0], i[1], i[2], 1, p[0], p[1], p[2], p[3], p[4],
                          p[5], p[6], r.count, r.ctx);
}

void RunGrey7Planes(const LineRequest &r) {
    uint8_t *const *p = r.planes;
    InterpolateGrey7Planes(r.source, r.sourceStep, r.in->offset[3], 0, 0, 1, p[0], p[1], p[2], p[3],
                           p[4], p[5], p[6], r.count, r.ctx);
}

// One-ink contexts: black through the input and grey curves, into plane 3.
void RunGreyToBlackPlane(const LineRequest &r) {
    const uint8_t *src = r.source + r.in->offset[3];
    uint8_t *black = r.planes[3];
    for (int32_t n = 0; n < r.count; ++n) {
        black[n] = r.ctx->greyCurve[r.ctx->inputCurve[*src]];
        src += r.sourceStep;
    }
}

bool IsRgbInput(int32_t code) {
    return code == kFormatBgr || code == kFormatBgrx || code == kFormatXbgr || code == kFormatRgb ||
           code == kFormatXrgb;
}

bool IsGreyInput(int32_t code) { return code == kFormatGrey || code == kFormatGreyInByte3; }

// Null when the input has no path for the context's ink count.
LineRunner FindLineRunner(int16_t channels, int32_t inputFormat) {
    const bool rgb = IsRgbInput(inputFormat);
    const bool grey = IsGreyInput(inputFormat);
    switch (channels) {
        case 1:
            return inputFormat == kFormatGrey ? RunGreyToBlackPlane : nullptr;
        case 4:
            return rgb ? RunRgb4Planes : grey ? RunGrey4Planes : nullptr;
        case 6:
            return rgb ? RunRgb6Planes : grey ? RunGrey6Planes : nullptr;
        case 7:
            return rgb ? RunRgb7Planes : grey ? RunGrey7Planes : nullptr;
        default:
            return nullptr;
    }
}

// One-ink contexts write the black plane, plane 3, alone.
bool PlaneUsed(int16_t channels, int32_t plane) {
    return channels == 1 ? plane == 3 : plane < channels;
}

}  // namespace

extern "C" INK_API int16_t WC4LineColorConversion(const LineBuffers *buffers, int32_t width,
                                                  int32_t start, int32_t end, int32_t sourceStep,
                                                  ColorContext *ctx) {
    const int16_t channels = ctx->channelCount;
    if (channels != 1 && channels != 4 && channels != 6 && channels != 7) return ERR_PARAM;
    if (!GridServes(ctx, channels == 1 ? 0 : channels)) return ERR_PARAM;
    const LineRunner run = FindLineRunner(channels, buffers->inputFormat);
    if (run == nullptr) return 0;
    PixelRun pixels;
    if (!PixelRunFromMargins(width, start, end, &pixels)) return ERR_PARAM;
    if (pixels.count <= 0) return 0;

    LineRequest request;
    request.in = &ColorFormatFind(buffers->inputFormat);
    request.sourceStep = sourceStep != 0 ? sourceStep : request.in->bytesPerPixel;
    request.source = buffers->source + ByteOffset(pixels.start, request.sourceStep);
    // Only the planes of the context's inks are read from the caller's record.
    for (int32_t k = 0; k < 7; ++k) {
        request.planes[k] = PlaneUsed(channels, k) ? buffers->planes[k] + pixels.start : nullptr;
    }
    request.count = pixels.count;
    request.ctx = ctx;
    run(request);
    return 0;
}
