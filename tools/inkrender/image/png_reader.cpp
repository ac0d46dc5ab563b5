// PNG through libpng, one row at a time. libpng reports errors by longjmp,
// so every call into it sits in a small function that owns no C++ objects
// and turns the jump into a false return.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "reader_common.h"

namespace render {
namespace {

// Decodes a PNG into rows of bytes, holding one raw row at a time, or the whole image when it is
// interlaced. The PngPage constructor reads the header into PngLayout, checks the size, sets up
// libpng's transformations, describes the page and, for interlaced files, decodes everything at
// once. DecodeRow then takes the next raw row from libpng or from the held image, and ConvertRow
// reduces it to 8 bits and removes alpha. PngHandle owns the libpng objects and the file, and
// carries the error text across the jump to FailPng.
struct PngHandle {
    FILE *file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[256] = "";

    PngHandle() = default;
    PngHandle(const PngHandle &) = delete;
    PngHandle &operator=(const PngHandle &) = delete;
    ~PngHandle() {
        // The info struct may still be null if its creation failed, so its address is passed only
        // when it exists.
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (file) std::fclose(file);
    }
};

// The text is copied into the handle, cut to 255 characters if longer, because the jump abandons
// libpng's stack frames. The jump lands in the setjmp armed last, which is why each wrapper arms
// its own: a jump buffer is invalid once the function that set it has returned.
void OnPngError(png_structp png, png_const_charp message) {
    auto *handle = static_cast<PngHandle *>(png_get_error_ptr(png));
    std::snprintf(handle->message, sizeof handle->message, "%s", message);
    png_longjmp(png, 1);
}

// Without this handler libpng would print its warnings to stderr.
void OnPngWarning(png_structp, png_const_charp) {}

// What the file holds, read from its header.
struct PngLayout {
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    bool hasTransparency = false;
    int channels = 0;  // after the transformations chosen below
    size_t rowBytes = 0;
    double dpiX = 0, dpiY = 0;
};

bool ReadPngHeader(PngHandle *h, PngLayout *layout) {
    if (setjmp(png_jmpbuf(h->png))) return false;
    png_init_io(h->png, h->file);
    // The limits must be in place before png_read_info, so that libpng rejects an oversized image
    // while parsing the header.
    png_set_user_limits(h->png, kMaxSide, kMaxSide);
    png_read_info(h->png, h->info);
    png_get_IHDR(h->png, h->info, &layout->width, &layout->height, &layout->bitDepth,
                 &layout->colourType, &layout->interlace, nullptr, nullptr);
    layout->hasTransparency = png_get_valid(h->png, h->info, PNG_INFO_tRNS) != 0;
    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    // The file gives pixels per metre, and an inch is 0.0254 m: 11811 becomes about 300 dpi.
    // Without a metre unit the resolution stays 0, meaning unknown.
    if (png_get_pHYs(h->png, h->info, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER) {
        layout->dpiX = resX * 0.0254;
        layout->dpiY = resY * 0.0254;
    }
    return true;
}

// Palette and grey images below 8 bits stay one byte a pixel: indices, 0/1
// bilevel values, or grey scaled to 8 bits. Transparency becomes an alpha
// channel, composited later; 16-bit samples stay 16-bit for rounding later.
bool ChooseTransformations(PngHandle *h, PngLayout *layout) {
    if (setjmp(png_jmpbuf(h->png))) return false;
    const bool palette = layout->colourType == PNG_COLOR_TYPE_PALETTE;
    const bool grey = (layout->colourType & PNG_COLOR_MASK_COLOR) == 0;
    // Transparent palette images become RGBA and transparent grey ones grey plus alpha, so a 1-bit
    // grey image with transparency is no longer bilevel.
    if (layout->hasTransparency) {
        if (palette) png_set_palette_to_rgb(h->png);
        if (grey && layout->bitDepth < 8) png_set_expand_gray_1_2_4_to_8(h->png);
        png_set_tRNS_to_alpha(h->png);
    } else if (palette || (grey && layout->bitDepth == 1)) {
        // Packing only spreads the samples to one byte each and keeps their values, which indices
        // and 0/1 pixels need. The expansion in the next branch scales as well: a 2-bit grey of 2
        // becomes 170.
        png_set_packing(h->png);
    } else if (grey && layout->bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(h->png);
    }
    if (layout->interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(h->png);
    // This has to follow the transformation calls: it makes the channel count and row size below
    // describe the converted rows, which the buffers are sized from.
    png_read_update_info(h->png, h->info);
    layout->channels = png_get_channels(h->png, h->info);
    layout->rowBytes = png_get_rowbytes(h->png, h->info);
    return true;
}

bool ReadPngRow(PngHandle *h, png_bytep row) {
    if (setjmp(png_jmpbuf(h->png))) return false;
    png_read_row(h->png, row, nullptr);
    return true;
}

bool ReadPngImage(PngHandle *h, png_bytepp rows) {
    if (setjmp(png_jmpbuf(h->png))) return false;
    png_read_image(h->png, rows);
    return true;
}

class PngPage : public CountedPage {
  public:
    explicit PngPage(const std::string &path) : CountedPage(path) {
        handle_.file = std::fopen(path.c_str(), "rb");
        if (!handle_.file) Fail(path, "cannot open");
        handle_.png =
            png_create_read_struct(PNG_LIBPNG_VER_STRING, &handle_, OnPngError, OnPngWarning);
        if (handle_.png) handle_.info = png_create_info_struct(handle_.png);
        // If png could not be created, info is null too, so this one test covers both allocations.
        if (!handle_.info) Fail(path, "PNG: out of memory");
        if (!ReadPngHeader(&handle_, &layout_)) FailPng();
        // The widest raw pixel is 16-bit RGBA, four samples of 2 bytes.
        CheckSize(path, layout_.width, layout_.height, 8);
        if (!ChooseTransformations(&handle_, &layout_)) FailPng();
        DescribePage();
        if (layout_.interlace != PNG_INTERLACE_NONE) ReadInterlaced();
        if (whole_.empty()) raw_.resize(layout_.rowBytes);
    }

  private:
    [[noreturn]] void FailPng() { Fail(path_, std::string("PNG: ") + handle_.message); }

    void DescribePage() {
        info_.width = static_cast<int>(layout_.width);
        info_.height = static_cast<int>(layout_.height);
        info_.dpiX = layout_.dpiX;
        info_.dpiY = layout_.dpiY;
        info_.bitsPerSample = layout_.bitDepth;
        info_.format = "PNG";
        const int type = layout_.colourType;
        info_.hadAlpha = layout_.hasTransparency || (type & PNG_COLOR_MASK_ALPHA) != 0;
        if (type == PNG_COLOR_TYPE_PALETTE && !layout_.hasTransparency) {
            info_.kind = PixelKind::kPalette;
            png_colorp colours = nullptr;
            int count = 0;
            png_get_PLTE(handle_.png, handle_.info, &colours, &count);
            // A 4-bit file with 10 colours fills 10 entries here, and the resize below pads the
            // table to 16.
            for (int i = 0; i < count && i < 256; ++i) {
                palette_.push_back({colours[i].red, colours[i].green, colours[i].blue});
            }
            // Indices past the palette's end are black, so every index has a colour.
            palette_.resize(size_t{1} << layout_.bitDepth, PaletteEntry{0, 0, 0});
        } else if ((type & PNG_COLOR_MASK_COLOR) != 0) {
            // Palette images with transparency land here too, because the palette type has the
            // colour bit set and their rows were expanded to RGB with alpha.
            info_.kind = PixelKind::kRgb;
        } else if (layout_.bitDepth == 1 && !layout_.hasTransparency) {
            info_.kind = PixelKind::kBilevel;
            palette_ = BilevelPalette();
        } else {
            // This covers 2, 4, 8 and 16-bit grey, grey with an alpha channel, and 1-bit grey with
            // transparency.
            info_.kind = PixelKind::kGrey;
        }
    }

    // libpng delivers an interlaced image only after all its passes, so the
    // whole decoded image is held here, and only up to kMaxBufferBytes.
    void ReadInterlaced() {
        const uint64_t total = uint64_t{layout_.rowBytes} * layout_.height;
        if (total > kMaxBufferBytes) {
            Fail(path_, "interlaced PNG of " + std::to_string(total >> 20) +
                            " MB decoded is larger than the " +
                            std::to_string(kMaxBufferBytes >> 20) + " MB this reader holds");
        }
        whole_.resize(total);
        std::vector<png_bytep> rows(layout_.height);
        for (png_uint_32 y = 0; y < layout_.height; ++y) {
            // The row pointers lead into whole_, which must not be resized while libpng writes
            // through them. The vector of pointers lives here rather than in ReadPngImage, so a
            // jump does not skip its destructor.
            rows[y] = whole_.data() + y * layout_.rowBytes;
        }
        if (!ReadPngImage(&handle_, rows.data())) FailPng();
    }

    void DecodeRow(uint8_t *row) override {
        const uint8_t *raw = nullptr;
        if (!whole_.empty()) {
            // The number of rows already delivered is the index of the row wanted now, since the
            // count rises after decoding.
            raw = whole_.data() + static_cast<size_t>(RowsRead()) * layout_.rowBytes;
        } else {
            if (!ReadPngRow(&handle_, raw_.data())) FailPng();
            raw = raw_.data();
        }
        ConvertRow(raw, row);
    }

    // The index counts samples, not bytes. PNG stores 16-bit samples high byte first, so the bytes
    // 0x12 0x34 give 0x1234.
    uint32_t Sample(const uint8_t *raw, size_t index) const {
        if (layout_.bitDepth == 16) return (uint32_t{raw[2 * index]} << 8) | raw[2 * index + 1];
        return raw[index];
    }

    void ConvertRow(const uint8_t *raw, uint8_t *row) const {
        const size_t width = layout_.width;
        const int channels = layout_.channels;
        // Grey below 8 bits has already been scaled to 0..255, so 255 is the full value for all
        // depths but 16.
        const uint32_t max = layout_.bitDepth == 16 ? 65535 : 255;
        if (info_.kind == PixelKind::kPalette || info_.kind == PixelKind::kBilevel) {
            std::memcpy(row, raw, width);
            return;
        }
        // Two channels are grey and alpha, four are RGB and alpha, with alpha last. For RGBA pixel
        // 2, base is 8, alpha is sample 11, and the colours go to output bytes 6 to 8.
        const bool alpha = channels == 2 || channels == 4;
        const int colours = alpha ? channels - 1 : channels;
        for (size_t x = 0; x < width; ++x) {
            const size_t base = x * channels;
            const uint32_t a = alpha ? Sample(raw, base + colours) : max;
            for (int c = 0; c < colours; ++c) {
                const uint32_t value = Sample(raw, base + c);
                row[x * colours + c] = alpha ? OverWhite(value, a, max) : ToByte(value, max);
            }
        }
    }

    PngHandle handle_;
    PngLayout layout_;
    std::vector<uint8_t> raw_;
    std::vector<uint8_t> whole_;
};

}  // namespace

// The page is built before this returns, so a bad header, or damaged data in an interlaced file,
// throws here rather than from ReadRow.
std::unique_ptr<ImageFile> OpenPng(const std::string &path) {
    return std::make_unique<SinglePageFile>(std::make_unique<PngPage>(path));
}

}  // namespace render
