// Line conversion: one line of RGB or grey pixels into separate ink planes,
// one byte per pixel per plane. The context's ink count picks the kernel
// family, the input layout the member.
#include <cstddef>
#include <cstdint>

#include "color_context.h"
#include "formats/pixel_layouts.h"
#include "front_end.h"
#include "inkcolor.h"
#include "kernels.h"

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

using PlanesKernel = void (*)(const ColorFormatRow &in, const SourceRun &run,
                              uint8_t *const planes[], ColorContext *ctx);

template <PlanesKernel kKernel>
void RunPlanes(const LineRequest &r) {
    kKernel(*r.in, {r.source, r.sourceStep, r.count}, r.planes, r.ctx);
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
            return rgb    ? RunPlanes<InterpolateRgb4Planes>
                   : grey ? RunPlanes<InterpolateGrey4Planes>
                          : nullptr;
        case 6:
            return rgb    ? RunPlanes<InterpolateRgb6Planes>
                   : grey ? RunPlanes<InterpolateGrey6Planes>
                          : nullptr;
        case 7:
            return rgb    ? RunPlanes<InterpolateRgb7Planes>
                   : grey ? RunPlanes<InterpolateGrey7Planes>
                          : nullptr;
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
    if (ctx == nullptr || buffers == nullptr) return ERR_PARAM;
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
