// JPEG through libjpeg-turbo, one scanline at a time. Its fatal errors (and
// the premature end of the data, which it would only warn about) jump back
// to the small functions below, which own no C++ objects.
#include <csetjmp>
#include <cstdio>
#include <cstring>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "reader_common.h"

namespace render {
namespace {

// The decoder keeps whole-image coefficients for progressive files; more
// than this and libjpeg refuses instead of allocating.
constexpr long kMaxDecoderMemory = 256L << 20;

struct JpegHandle {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = "";
    FILE *file = nullptr;
    bool created = false;

    JpegHandle() = default;
    JpegHandle(const JpegHandle &) = delete;
    JpegHandle &operator=(const JpegHandle &) = delete;
    ~JpegHandle() {
        if (created) jpeg_destroy_decompress(&cinfo);
        if (file) std::fclose(file);
    }
};

void OnJpegError(j_common_ptr cinfo) {
    auto *handle = reinterpret_cast<JpegHandle *>(cinfo->client_data);
    (*cinfo->err->format_message)(cinfo, handle->message);
    std::longjmp(handle->jump, 1);
}

// Warnings are dropped, except running out of data: libjpeg would fill the
// rest of the image with grey, which would hide a truncated file.
void OnJpegMessage(j_common_ptr cinfo, int level) {
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) OnJpegError(cinfo);
}

bool StartJpeg(JpegHandle *h) {
    if (setjmp(h->jump)) return false;
    jpeg_create_decompress(&h->cinfo);
    h->created = true;
    h->cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
    jpeg_stdio_src(&h->cinfo, h->file);
    jpeg_read_header(&h->cinfo, TRUE);
    return true;
}

bool StartJpegDecoding(JpegHandle *h, J_COLOR_SPACE out) {
    if (setjmp(h->jump)) return false;
    h->cinfo.out_color_space = out;
    jpeg_start_decompress(&h->cinfo);
    return true;
}

bool ReadJpegRow(JpegHandle *h, JSAMPROW row) {
    if (setjmp(h->jump)) return false;
    JSAMPROW rows[1] = {row};
    if (jpeg_read_scanlines(&h->cinfo, rows, 1) != 1) {
        std::snprintf(h->message, sizeof h->message, "no more scanlines");
        return false;
    }
    return true;
}

class JpegPage : public CountedPage {
  public:
    explicit JpegPage(const std::string &path) : CountedPage(path) {
        handle_.file = std::fopen(path.c_str(), "rb");
        if (!handle_.file) Fail(path, "cannot open");
        handle_.cinfo.err = jpeg_std_error(&handle_.errors);
        handle_.errors.error_exit = OnJpegError;
        handle_.errors.emit_message = OnJpegMessage;
        handle_.cinfo.client_data = &handle_;
        if (!StartJpeg(&handle_)) FailJpeg();
        const jpeg_decompress_struct &c = handle_.cinfo;
        CheckSize(path, c.image_width, c.image_height, 4);
        if (!StartJpegDecoding(&handle_, OutputSpace())) FailJpeg();
        DescribePage();
        raw_.resize(static_cast<size_t>(c.output_width) * c.output_components);
    }

  private:
    [[noreturn]] void FailJpeg() { Fail(path_, std::string("JPEG: ") + handle_.message); }

    bool IsCmyk() const {
        const J_COLOR_SPACE space = handle_.cinfo.jpeg_color_space;
        return space == JCS_CMYK || space == JCS_YCCK;
    }

    J_COLOR_SPACE OutputSpace() const {
        const J_COLOR_SPACE space = handle_.cinfo.jpeg_color_space;
        if (space == JCS_GRAYSCALE) return JCS_GRAYSCALE;
        if (IsCmyk()) return JCS_CMYK;
        if (space == JCS_YCbCr || space == JCS_RGB) return JCS_RGB;
        Fail(path_, "JPEG: colour space " + std::to_string(space) + " is not read");
    }

    void DescribePage() {
        const jpeg_decompress_struct &c = handle_.cinfo;
        info_.width = static_cast<int>(c.output_width);
        info_.height = static_cast<int>(c.output_height);
        info_.kind = c.out_color_space == JCS_GRAYSCALE ? PixelKind::kGrey : PixelKind::kRgb;
        info_.bitsPerSample = 8;
        info_.format = "JPEG";
        if (c.saw_JFIF_marker && c.X_density > 0 && c.Y_density > 0) {
            const double perInch = c.density_unit == 1 ? 1.0 : c.density_unit == 2 ? 2.54 : 0.0;
            info_.dpiX = c.X_density * perInch;
            info_.dpiY = c.Y_density * perInch;
        }
    }

    void DecodeRow(uint8_t *row) override {
        if (!ReadJpegRow(&handle_, raw_.data())) FailJpeg();
        if (!IsCmyk()) {
            std::memcpy(row, raw_.data(), raw_.size());
            return;
        }
        CmykToRgb(row);
    }

    // A naive conversion, enough to show the picture: each colour is lit by
    // its complementary ink and by black. Adobe files store the inks
    // inverted (0 = full ink), which libjpeg leaves as it finds it.
    void CmykToRgb(uint8_t *row) const {
        const bool inverted = handle_.cinfo.saw_Adobe_marker != 0;
        for (size_t x = 0; x < raw_.size() / 4; ++x) {
            uint32_t ink[4];
            for (int i = 0; i < 4; ++i) {
                const uint8_t v = raw_[4 * x + i];
                ink[i] = inverted ? 255u - v : v;
            }
            for (int i = 0; i < 3; ++i) {
                row[3 * x + i] =
                    static_cast<uint8_t>(((255 - ink[i]) * (255 - ink[3]) + 127) / 255);
            }
        }
    }

    JpegHandle handle_;
    std::vector<uint8_t> raw_;
};

}  // namespace

std::unique_ptr<ImageFile> OpenJpeg(const std::string &path) {
    return std::make_unique<SinglePageFile>(std::make_unique<JpegPage>(path));
}

}  // namespace render
