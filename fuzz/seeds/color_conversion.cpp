// Seeds for fuzz_color_conversion: for every context of the target and every
// input layout, a table set-up for each lookup kind followed by a line
// through the bitmap, line and pixel conversions; on-dot black on the one-
// and four-ink contexts. The bytes follow the target's argument order.
#include <cstdint>
#include <cstdio>
#include <string>

#include "container_writer.h"
#include "seed_output.h"

namespace {

// The target's contexts in the order it opens them, with their ink layout.
struct ContextChoice {
    uint8_t index;
    uint8_t inkLayout;
    const char *name;
};
constexpr ContextChoice kContexts[] = {
    {0, 11, "mono"},      {1, 13, "cmyk"},          {2, 16, "six"},          {3, 19, "seven"},
    {4, 3, "rgb-output"}, {5, 13, "cmyk-adjusted"}, {6, 16, "six-adjusted"},
};

enum Call : uint8_t { kSetup = 0, kBitmap = 1, kLine = 2, kPixel = 3, kOnDotBlack = 4 };

class Calls {
  public:
    void U8(uint8_t v) { bytes_.push_back(v); }
    void I16(int16_t v) {
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    }
    void U32(uint32_t v) {
        I16(static_cast<int16_t>(v & 0xFFFF));
        I16(static_cast<int16_t>(v >> 16));
    }
    void Begin(uint8_t context, Call call) {
        U8(context);
        U8(call);
    }
    // A palette of greys with a tint, so indexed input has colours to find.
    void Setup(uint8_t context, uint8_t kind) {
        Begin(context, kSetup);
        U8(kind);
        for (int i = 0; i < 256; ++i) {
            U8(static_cast<uint8_t>(i));
            U8(static_cast<uint8_t>(255 - i));
            U8(static_cast<uint8_t>(i / 2 + 64));
            U8(0);
        }
    }
    void Bitmap(uint8_t context, uint8_t in, uint8_t out, uint32_t width) {
        Begin(context, kBitmap);
        U8(in);
        U8(out);
        U32(width);
        I16(2);
        I16(3);
        U8(0);
    }
    void Line(uint8_t context, uint8_t in, int16_t width) {
        Begin(context, kLine);
        U8(in);
        I16(width);
        I16(0);
        I16(1);
        U8(0);
    }
    void Pixel(uint8_t context, uint8_t type, uint32_t color) {
        Begin(context, kPixel);
        U8(type);
        U32(color);
    }
    void OnDotBlack(uint8_t context, int16_t width) {
        Begin(context, kOnDotBlack);
        I16(width);
        I16(1);
        I16(2);
    }
    const dbw::Bytes &Bytes() const { return bytes_; }

  private:
    dbw::Bytes bytes_;
};

constexpr uint8_t kInputLayouts[] = {0, 1, 2, 3, 4, 5, 7, 9, 10, 22};

}  // namespace

int main(int argc, char **argv) {
    SeedOutput out(argc, argv);
    if (!out.Usable()) {
        std::fprintf(stderr, "usage: seed_color_conversion DIRECTORY\n");
        return 2;
    }
    for (const ContextChoice &c : kContexts) {
        for (uint8_t kind = 0; kind <= 4; ++kind) {
            for (uint8_t in : kInputLayouts) {
                Calls calls;
                calls.Setup(c.index, kind);
                calls.Bitmap(c.index, in, c.inkLayout, 40);
                calls.Line(c.index, in, 33);
                calls.Pixel(c.index, in, 0x00C08040u);
                out.Add(std::string(c.name) + "-kind" + std::to_string(kind) + "-layout" +
                            std::to_string(in),
                        calls.Bytes());
            }
        }
    }
    for (const ContextChoice &c : {kContexts[0], kContexts[1]}) {
        Calls calls;
        calls.Setup(c.index, 0);
        calls.Bitmap(c.index, 3, c.inkLayout, 64);
        calls.OnDotBlack(c.index, 64);
        calls.OnDotBlack(c.index, 9);
        out.Add(std::string(c.name) + "-on-dot-black", calls.Bytes());
    }
    return out.Status();
}
