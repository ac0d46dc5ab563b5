// The inkcolor side of a page: one colour context from WC4Init to
// WC4Close, converting rows of the route's layout into interleaved ink pixels.
#pragma once

#include <cstdint>

#include "inkcolor.h"
#include "source_route.h"

namespace inkrender {

class ColorStage {
  public:
    // WC4Init; throws RenderError naming the call and its status.
    explicit ColorStage(const DriverParams &params);
    ~ColorStage();
    ColorStage(const ColorStage &) = delete;
    ColorStage &operator=(const ColorStage &) = delete;

    // Output channels of the context (1, 4, 6, 7; 3 is RGB output).
    int Channels() const { return channels_; }
    // The interleaved ink layout for that count: 11, 13, 16 or 19.
    int InkLayout() const;
    // WC4InitColorConversion for the route's input kind and palette.
    void Prepare(const SourceRoute &route);
    // WC4BitmapColorCorrection of an RGB row, in place.
    void CorrectRgb(uint8_t *rgb, int width);
    void Convert(const uint8_t *line, uint8_t *ink, int width);
    ColorContext *Context() { return ctx_; }

  private:
    ColorContext *ctx_ = nullptr;
    int channels_ = 0;
    int layout_ = 0;
};

}  // namespace inkrender
