/*
 * Keeps one colour context open for a page and turns failed library calls into exceptions. The
 * constructor sets up a first conversion to learn the channel count, and Prepare sets it up again
 * for the real input. Convert uses the layout that Prepare stored, so Prepare has to come first.
 */
#include "color_stage.h"

#include "errors.h"
#include "formats/pixel_layouts.h"

namespace inkrender {

ColorStage::ColorStage(const DriverParams &params) {
    const int16_t status = WC4Init(&ctx_, &params);
    if (status < 0) throw LibraryError("WC4Init", status);
    // Input kind 0 without a palette serves just to ask for the channel count, which the call
    // returns when it does not fail.
    const int16_t channels = WC4InitColorConversion(ctx_, 0, nullptr);
    if (channels < 0) {
        // The destructor does not run for an object whose constructor throws, so the context is
        // closed here.
        WC4Close(ctx_);
        throw LibraryError("WC4InitColorConversion", channels);
    }
    channels_ = channels;
    if (channels_ == 3) {
        WC4Close(ctx_);
        if (params.rgbOutputMode == 1) {
            throw RenderError(kExitUsage, "rgbOutputMode 1 makes inkcolor produce RGB, not ink",
                              "drop --rgb-output-mode to print");
        }
        throw RenderError(kExitDatabase,
                          "the colour set-up of this print mode gives 3 channels (RGB), not inks",
                          "fix the mode in the database or choose another (inkrender modes)");
    }
}

ColorStage::~ColorStage() { WC4Close(ctx_); }

int ColorStage::InkLayout() const { return InkLayoutOf(channels_); }

void ColorStage::Prepare(const SourceRoute &route) {
    const void *palette = route.palette.empty() ? nullptr : route.palette.data();
    const int16_t status = WC4InitColorConversion(ctx_, route.inputKind, palette);
    if (status < 0) throw LibraryError("WC4InitColorConversion", status);
    layout_ = route.layout;
}

void ColorStage::CorrectRgb(uint8_t *rgb, int width) {
    const int16_t status = WC4BitmapColorCorrection(kLayoutRgb, rgb, rgb, width, 0, 0, ctx_);
    if (status < 0) throw LibraryError("WC4BitmapColorCorrection", status);
}

void ColorStage::Convert(const uint8_t *line, uint8_t *ink, int width) {
    const int16_t status =
        WC4BitmapColorConversion(layout_, InkLayout(), line, ink, width, 0, 0, 0, ctx_);
    if (status < 0) throw LibraryError("WC4BitmapColorConversion", status);
}

}  // namespace inkrender
