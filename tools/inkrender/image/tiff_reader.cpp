// TIFF through libtiff; each directory is a page. Plain strip images (grey,
// RGB, palette, bilevel, 1 to 16 bits, chunky) are read a scanline at a time,
// so memory stays libtiff's one strip. Everything else libtiff can show as
// RGBA (tiles, separate planes, CMYK, YCbCr, LAB...) goes through its RGBA
// interface, one band of strips or tiles at a time.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "reader_common.h"

namespace render {
namespace {

// Messages are collected per file; the first error is the one reported.
struct TiffMessages {
    // Stays empty until an error arrives; NextDirectory clears it before moving on, so an error
    // left from one directory is not blamed on the next.
    std::string error;
};

// `user` is the TiffMessages registered when the file was opened. Later errors are dropped,
// because they tend to be consequences of the first, and text beyond 511 characters is cut off.
// Returning 1 tells libtiff the message is handled, so it does not go on to the global handler.
int OnTiffError(TIFF *, void *user, const char *module, const char *format, va_list args) {
    auto *messages = static_cast<TiffMessages *>(user);
    if (messages->error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        messages->error = module ? std::string(module) + ": " + text : text;
    }
    return 1;
}

int OnTiffWarning(TIFF *, void *, const char *, const char *, va_list) { return 1; }

// These handlers belong to the whole process, and libtiff's defaults print to stderr. The once
// flag keeps files opened from several threads from setting them at the same time.
void SilenceGlobalHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

// The open file, shared by its pages; only the newest page may read.
struct TiffFile {
    TIFF *tif = nullptr;
    TiffMessages messages;
    // Counts pages handed out, not directories, so skipped thumbnails leave no gaps; -1 means none
    // yet.
    int currentPage = -1;

    TiffFile() = default;
    TiffFile(const TiffFile &) = delete;
    TiffFile &operator=(const TiffFile &) = delete;
    // `messages` outlives this body, so an error reported while closing still has somewhere to go.
    ~TiffFile() {
        if (tif) TIFFClose(tif);
    }
};

// T must be exactly the type libtiff stores for the tag: the value is passed through varargs,
// where the compiler cannot catch a mismatch, and a T that is too small would be overrun.
template <typename T>
T FieldOr(TIFF *tif, ttag_t tag, T fallback) {
    T value{};
    return TIFFGetFieldDefaulted(tif, tag, &value) ? value : fallback;
}

// The directory's layout, as the scanline path needs it.
struct TiffLayout {
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, photometric = 0, planar = 1, sampleFormat = 1;
    int colours = 1;      // colour samples a pixel
    int alphaIndex = -1;  // the sample holding alpha, if any
    bool premultiplied = false;
};

// Reads the tags of whichever directory is current, so the file must already stand on the wanted
// page.
TiffLayout ReadLayout(TIFF *tif) {
    TiffLayout layout;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &layout.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &layout.height);
    layout.bits = FieldOr<uint16_t>(tif, TIFFTAG_BITSPERSAMPLE, 1);
    layout.samples = FieldOr<uint16_t>(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    layout.planar = FieldOr<uint16_t>(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    layout.sampleFormat = FieldOr<uint16_t>(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    // Without a photometric tag the sample count decides: three or more samples are taken as RGB,
    // fewer as grey with 0 as black.
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &layout.photometric)) {
        layout.photometric = layout.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    }
    layout.colours = layout.photometric == PHOTOMETRIC_RGB ? 3 : 1;
    uint16_t extraCount = 0;
    uint16_t *extraTypes = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) && extraCount > 0 &&
        (extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA)) {
        // Extra samples follow the colour samples, so alpha is sample 3 for RGB and sample 1 for
        // grey. The first extra sample alone is considered; if it is not alpha, the page counts as
        // opaque and the extras are stepped over.
        layout.alphaIndex = layout.colours;
        layout.premultiplied = extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
    }
    return layout;
}

bool IsGrey(uint16_t photometric) {
    return photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
}

// Decides between the two decoding paths. The scanline path needs unsigned, interleaved samples in
// strips, and enough of them: RGB with alpha needs 4, so such a file declaring 3 goes to the RGBA
// path. Palette images are limited to 8 bits because an index must fit in one output byte.
bool ScanlineReadable(TIFF *tif, const TiffLayout &l) {
    const bool knownBits = l.bits == 1 || l.bits == 2 || l.bits == 4 || l.bits == 8 || l.bits == 16;
    const bool knownColour =
        IsGrey(l.photometric) || l.photometric == PHOTOMETRIC_RGB ||
        (l.photometric == PHOTOMETRIC_PALETTE && l.bits <= 8 && l.alphaIndex < 0);
    const int needed = l.colours + (l.alphaIndex >= 0 ? 1 : 0);
    return !TIFFIsTiled(tif) && l.planar == PLANARCONFIG_CONTIG &&
           l.sampleFormat == SAMPLEFORMAT_UINT && knownBits && knownColour && l.samples >= needed;
}

class TiffPage : public CountedPage {
  public:
    TiffPage(std::string path, std::shared_ptr<TiffFile> file, int page)
        : CountedPage(std::move(path)), file_(std::move(file)), page_(page) {
        TIFF *tif = file_->tif;
        layout_ = ReadLayout(tif);
        // Two bytes a sample is the widest case of the scanline path, 16 bits.
        CheckSize(path_, layout_.width, layout_.height, uint64_t{layout_.samples} * 2);
        info_.width = static_cast<int>(layout_.width);
        info_.height = static_cast<int>(layout_.height);
        info_.bitsPerSample = layout_.bits;
        info_.hadAlpha = layout_.alphaIndex >= 0;
        info_.format = "TIFF";
        ReadResolution();
        if (ScanlineReadable(tif, layout_)) {
            StartScanlines();
        } else {
            StartRgba();
        }
    }
    ~TiffPage() override {
        // Runs before `file_` is released, so the RGBA state ends while the TIFF is still open.
        // The flag is set after a successful begin, which keeps this from ending a state that was
        // never set up.
        if (rgbaStarted_) TIFFRGBAImageEnd(&rgba_);
    }

  private:
    [[noreturn]] void FailTiff(const std::string &what) {
        const std::string &detail = file_->messages.error;
        Fail(path_, "TIFF page " + std::to_string(page_ + 1) + ": " + what +
                        (detail.empty() ? "" : " (" + detail + ")"));
    }

    // The negated comparisons also reject NaN. A resolution per centimetre is multiplied by 2.54,
    // so 118.11 becomes about 300 dpi; a file with no absolute unit gets 0.
    void ReadResolution() {
        float x = 0, y = 0;
        TIFF *tif = file_->tif;
        if (!TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) ||
            !TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y) || !(x > 0) || !(y > 0)) {
            return;
        }
        const uint16_t unit = FieldOr<uint16_t>(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        const double perInch = unit == RESUNIT_INCH ? 1.0 : unit == RESUNIT_CENTIMETER ? 2.54 : 0;
        info_.dpiX = x * perInch;
        info_.dpiY = y * perInch;
    }

    // Bilevel needs one grey bit and no alpha. With alpha, a 1-bit image becomes grey, since
    // compositing over white needs a sample value rather than a palette index.
    void StartScanlines() {
        const bool grey = IsGrey(layout_.photometric);
        if (layout_.photometric == PHOTOMETRIC_PALETTE) {
            info_.kind = PixelKind::kPalette;
            ReadColourMap();
        } else if (grey && layout_.bits == 1 && layout_.alphaIndex < 0) {
            info_.kind = PixelKind::kBilevel;
            palette_ = BilevelPalette();
        } else {
            info_.kind = grey ? PixelKind::kGrey : PixelKind::kRgb;
        }
        // The buffer holds the row as stored, with packed bits and extra samples, so its size
        // comes from libtiff and not from the output width.
        const tmsize_t size = TIFFScanlineSize(file_->tif);
        if (size <= 0) FailTiff("no scanline size");
        scanline_.resize(static_cast<size_t>(size));
    }

    // Colour maps are 16-bit, but some writers store 8-bit values in them.
    void ReadColourMap() {
        uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        if (!TIFFGetField(file_->tif, TIFFTAG_COLORMAP, &r, &g, &b))
            FailTiff("palette image has no colour map");
        // ScanlineReadable has limited palette images to 8 bits, so this is at most 256 entries.
        // The three arrays belong to libtiff and are copied here.
        const size_t count = size_t{1} << layout_.bits;
        bool eightBit = true;
        for (size_t i = 0; i < count; ++i)
            eightBit = eightBit && r[i] < 256 && g[i] < 256 && b[i] < 256;
        // One entry of 256 or more marks the whole map as 16-bit, and the high byte is kept: 65535
        // becomes 255. Otherwise the values are used unchanged, so 200 stays 200.
        const int shift = eightBit ? 0 : 8;
        for (size_t i = 0; i < count; ++i) {
            palette_.push_back({static_cast<uint8_t>(r[i] >> shift),
                                static_cast<uint8_t>(g[i] >> shift),
                                static_cast<uint8_t>(b[i] >> shift)});
        }
    }

    void StartRgba() {
        char message[1024] = "";
        // libtiff writes its reason for refusing into `message`, whose 1024 bytes are the size its
        // interface asks for.
        if (!TIFFRGBAImageOK(file_->tif, message)) FailTiff(message);
        if (!TIFFRGBAImageBegin(&rgba_, file_->tif, 0, message)) FailTiff(message);
        rgbaStarted_ = true;
        // libtiff's default puts the bottom row first in the raster; ConvertRgbaRow counts rows
        // from the top.
        rgba_.req_orientation = ORIENTATION_TOPLEFT;
        info_.kind = IsGrey(layout_.photometric) ? PixelKind::kGrey : PixelKind::kRgb;
        uint32_t band = 0;
        if (TIFFIsTiled(file_->tif)) {
            TIFFGetField(file_->tif, TIFFTAG_TILELENGTH, &band);
        } else {
            band = FieldOr<uint32_t>(file_->tif, TIFFTAG_ROWSPERSTRIP, layout_.height);
        }
        const uint64_t rowBytes = uint64_t{layout_.width} * 4;
        // Keeps the raster within kMaxBufferBytes, but never below one row. At width 65535 a row
        // takes 262140 bytes, which allows 1024 rows.
        const uint64_t mostRows = std::max<uint64_t>(1, kMaxBufferBytes / rowBytes);
        // A band is one strip or tile high, raised to 16 rows so that very short strips do not
        // cost one call per row, then cut to the memory limit and the image height. The height
        // also tames a missing rows-per-strip tag, whose default is a huge number.
        band_ = static_cast<uint32_t>(
            std::min<uint64_t>({std::max<uint32_t>(band, 16), mostRows, layout_.height}));
        raster_.resize(static_cast<size_t>(layout_.width) * band_);
    }

    // The pages share one TIFF handle, which has a single current directory. Once a newer page is
    // opened, an older one would read rows from the wrong image.
    void CheckCurrent() {
        if (file_->currentPage != page_) FailTiff("read after the next page was opened");
    }

    void DecodeRow(uint8_t *row) override {
        CheckCurrent();
        // StartRgba alone fills `raster_`, so an empty one marks the scanline path. RowsRead()
        // serves as the index of the row being decoded, so it must not count that row yet.
        if (raster_.empty()) {
            if (TIFFReadScanline(file_->tif, scanline_.data(), RowsRead(), 0) < 0) {
                FailTiff("cannot read row " + std::to_string(RowsRead()));
            }
            ConvertScanline(row);
        } else {
            ConvertRgbaRow(row);
        }
    }

    // `index` counts samples from the start of the scanline, not pixels.
    uint32_t Sample(size_t index) const {
        const uint8_t *data = scanline_.data();
        switch (layout_.bits) {
            case 16: {
                uint16_t value;
                // libtiff has already put 16-bit samples in the machine's byte order; memcpy
                // avoids an unaligned read.
                std::memcpy(&value, data + 2 * index, sizeof value);
                return value;
            }
            case 8:
                return data[index];
            default: {
                // Small samples are packed from the high bit down. With 2 bits, index 5 starts at
                // bit 10: byte 1, shift 8 - 2 - 2 = 4, mask 3.
                const size_t bit = index * layout_.bits;
                const int shift = 8 - layout_.bits - static_cast<int>(bit % 8);
                return (data[bit / 8] >> shift) & ((1u << layout_.bits) - 1);
            }
        }
    }

    void ConvertScanline(uint8_t *row) const {
        const uint32_t max = (1u << layout_.bits) - 1;
        const bool invert = layout_.photometric == PHOTOMETRIC_MINISWHITE;
        const size_t width = layout_.width;
        for (size_t x = 0; x < width; ++x) {
            const size_t base = x * layout_.samples;
            if (info_.kind == PixelKind::kPalette || info_.kind == PixelKind::kBilevel) {
                const uint32_t v = Sample(base);
                // Indices are not scaled to 0..255. For a white-is-zero bilevel image they are
                // flipped, so a stored 0 becomes 1.
                row[x] = static_cast<uint8_t>(invert ? max - v : v);
                continue;
            }
            const uint32_t a = layout_.alphaIndex >= 0 ? Sample(base + layout_.alphaIndex) : max;
            for (int c = 0; c < layout_.colours; ++c) {
                uint32_t v = Sample(base + c);
                // A premultiplied sample cannot exceed its alpha, so it is inverted within alpha,
                // not within the full range. For 8 bits with a = 200 and v = 50 this gives 150,
                // and compositing over white then gives 150 + 55 = 205.
                if (invert) v = layout_.premultiplied ? a - std::min(a, v) : max - v;
                uint8_t out = ToByte(v, max);
                if (layout_.alphaIndex >= 0) {
                    out = layout_.premultiplied ? PremultipliedOverWhite(v, a, max)
                                                : OverWhite(v, a, max);
                }
                row[x * layout_.colours + c] = out;
            }
        }
    }

    // libtiff's RGBA pixels carry premultiplied alpha (opaque when none).
    void ConvertRgbaRow(uint8_t *row) {
        const uint32_t y = static_cast<uint32_t>(RowsRead());
        // Rows are requested in order, so a new band is due just when y passes the end of the
        // current one. With 100 rows and bands of 64, reads happen at row 0 and at row 64, the
        // second for 36 rows.
        if (y >= bandStart_ + bandRows_ || bandRows_ == 0) ReadBand(y);
        const uint32_t *pixels =
            raster_.data() + static_cast<size_t>(y - bandStart_) * layout_.width;
        for (uint32_t x = 0; x < layout_.width; ++x) {
            const uint32_t p = pixels[x];
            const uint32_t a = TIFFGetA(p);
            // Opaque pixels pass through unchanged and fully transparent ones become 255; a
            // premultiplied 100 with alpha 128 becomes 227.
            const uint8_t rgb[3] = {PremultipliedOverWhite(TIFFGetR(p), a, 255),
                                    PremultipliedOverWhite(TIFFGetG(p), a, 255),
                                    PremultipliedOverWhite(TIFFGetB(p), a, 255)};
            if (info_.kind == PixelKind::kGrey) {
                // Grey sources arrive with equal red, green and blue, so one channel is enough.
                row[x] = rgb[0];
            } else {
                row[3 * x] = rgb[0];
                row[3 * x + 1] = rgb[1];
                row[3 * x + 2] = rgb[2];
            }
        }
    }

    // Moves the window to start at y. The last band is shortened to the rows that remain, and the
    // raster stays packed at the image width, as the row lookup in ConvertRgbaRow expects.
    void ReadBand(uint32_t y) {
        bandStart_ = y;
        bandRows_ = std::min(band_, layout_.height - y);
        rgba_.row_offset = static_cast<int>(y);
        rgba_.col_offset = 0;
        if (!TIFFRGBAImageGet(&rgba_, raster_.data(), layout_.width, bandRows_)) {
            FailTiff("cannot read rows from " + std::to_string(y));
        }
    }

    std::shared_ptr<TiffFile> file_;
    int page_;
    TiffLayout layout_;
    std::vector<uint8_t> scanline_;
    TIFFRGBAImage rgba_{};
    bool rgbaStarted_ = false;
    uint32_t band_ = 0, bandStart_ = 0, bandRows_ = 0;
    std::vector<uint32_t> raster_;
};

// The tag is a set of flags, so a value of 3 (reduced, and a page of a document) also counts as
// reduced. A directory without the tag is treated as full resolution.
bool IsReducedImage(TIFF *tif) {
    uint32_t type = 0;
    return TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &type) && (type & FILETYPE_REDUCEDIMAGE);
}

class TiffImageFile : public ImageFile {
  public:
    explicit TiffImageFile(std::string path)
        : path_(std::move(path)), file_(std::make_shared<TiffFile>()) {
        SilenceGlobalHandlers();
        TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
        // libtiff keeps this address for as long as the file is open. It stays valid because
        // TiffFile lives on the heap behind a shared_ptr and cannot be copied.
        TIFFOpenOptionsSetErrorHandlerExtR(options, OnTiffError, &file_->messages);
        TIFFOpenOptionsSetWarningHandlerExtR(options, OnTiffWarning, nullptr);
        // Makes libtiff refuse any single allocation over 256 MiB, such as one for an enormous
        // strip, so a damaged size tag ends in an error.
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxBufferBytes));
        file_->tif = TIFFOpenExt(path_.c_str(), "r", options);
        TIFFOpenOptionsFree(options);
        if (!file_->tif) {
            Fail(path_, "TIFF: " + (file_->messages.error.empty() ? std::string("cannot open")
                                                                  : file_->messages.error));
        }
    }

    std::unique_ptr<PageReader> NextPage() override {
        if (atEnd_) return nullptr;
        if (!NextDirectory()) {
            atEnd_ = true;
            return nullptr;
        }
        // Advanced before the page is built: the new page takes this number, and from here on
        // CheckCurrent refuses reads from the previous one.
        ++file_->currentPage;
        return std::make_unique<TiffPage>(path_, file_, file_->currentPage);
    }

  private:
    // Moves to the next full-resolution directory; thumbnails are skipped.
    bool NextDirectory() {
        TIFF *tif = file_->tif;
        // Opening the file has already loaded the first directory, so the first call must not
        // advance or that page would be lost.
        bool first = !started_;
        started_ = true;
        while (true) {
            if (!first) {
                // TIFFReadDirectory returns 0 both at the end of the file and on failure. Clearing
                // first makes the difference visible: a message present afterwards means a bad
                // directory, none means a normal end.
                file_->messages.error.clear();
                if (!TIFFReadDirectory(tif)) {
                    if (!file_->messages.error.empty()) {
                        Fail(path_, "TIFF: bad directory after page " +
                                        std::to_string(file_->currentPage + 1) + " (" +
                                        file_->messages.error + ")");
                    }
                    return false;
                }
            }
            first = false;
            // The first directory is accepted even when marked as reduced, so a file holding
            // nothing but a reduced image still gives a page.
            if (file_->currentPage < 0 || !IsReducedImage(tif)) return true;
        }
    }

    std::string path_;
    std::shared_ptr<TiffFile> file_;
    bool started_ = false, atEnd_ = false;
};

}  // namespace

std::unique_ptr<ImageFile> OpenTiff(const std::string &path) {
    return std::make_unique<TiffImageFile>(path);
}

}  // namespace render
