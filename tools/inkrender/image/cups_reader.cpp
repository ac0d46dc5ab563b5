// CUPS and PWG raster streams through libcups' raster interface: a page per
// page header, one line of pixels at a time. Read are chunky 8-bit sRGB/RGB
// and sGray/W, and as bilevel 1-bit black (1 = black) and 1-bit sGray/W
// (1 = white).
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "reader_common.h"

namespace render {
namespace {

// Reads a raster stream front to back through one shared RasterStream, which holds the descriptor,
// the current header, the line buffer and the count of unread rows. RasterFile opens the stream
// and checks the first header at once; NextPage hands that page out first and moves the stream on
// in later calls. A RasterPage copies its PageInfo from the header but pulls its rows from the
// shared stream, so a page must be read before the next one is requested. Headers outside the
// accepted layouts end in Fail, with ColourSpaceName wording the message.
std::string ColourSpaceName(unsigned space) {
    // The position in the table is the numeric value of the CUPS colour space, so the order must
    // follow that enum: 18 gives sGray, 19 gives sRGB. A value past the end, such as 21, is
    // reported by its number.
    static const char *const kNames[] = {"W",     "RGB",  "RGBA",    "K",      "CMY",    "YMC",
                                         "CMYK",  "YMCK", "KCMY",    "KCMYcm", "GMCK",   "GMCS",
                                         "WHITE", "GOLD", "SILVER",  "CIEXYZ", "CIELab", "RGBW",
                                         "sGray", "sRGB", "AdobeRGB"};
    if (space < sizeof kNames / sizeof kNames[0]) return kNames[space];
    return "colour space " + std::to_string(space);
}

// Enum fields of a header hold whatever the file says; they are read as
// plain numbers, since a value outside the enum must not be loaded as one.
template <typename Enum>
unsigned RawValue(const Enum &field) {
    static_assert(sizeof(Enum) == sizeof(unsigned), "header enums are 32-bit");
    unsigned value;
    std::memcpy(&value, &field, sizeof value);
    return value;
}

// The open stream and the page being read, shared by the file and its page.
struct RasterStream {
    std::string path;
    int fd = -1;
    cups_raster_t *raster = nullptr;
    cups_page_header2_t header{};
    int page = -1;
    // Rows of the current page still in the stream; they have to be consumed before the next
    // header can be read.
    unsigned rowsLeft = 0;
    std::vector<uint8_t> line;

    RasterStream() = default;
    RasterStream(const RasterStream &) = delete;
    RasterStream &operator=(const RasterStream &) = delete;
    ~RasterStream() {
        // The raster handle reads through fd but does not close it, so the handle goes first and
        // the descriptor after it.
        if (raster) cupsRasterClose(raster);
        if (fd >= 0) close(fd);
    }

    // Call this only while rowsLeft is above 0, since the unsigned count would wrap. The loop in
    // StartPage tests it, and CountedPage stops a page at its height.
    void ReadLine() {
        const unsigned size = static_cast<unsigned>(line.size());
        if (cupsRasterReadPixels(raster, line.data(), size) != size) {
            // The row named is the number already read: with 100 rows and 40 left, the message
            // says row 60.
            Fail(path, "CUPS raster page " + std::to_string(page + 1) + ": data ends at row " +
                           std::to_string(header.cupsHeight - rowsLeft));
        }
        --rowsLeft;
    }

    // Reads the next page header; false at the end of the stream.
    bool StartPage() {
        while (page >= 0 && rowsLeft > 0) ReadLine();
        if (!cupsRasterReadHeader2(raster, &header)) return false;
        // The number goes up before the check because CheckPage prints page + 1. The line buffer
        // is sized after the check, from a length that has been verified.
        ++page;
        CheckPage();
        rowsLeft = header.cupsHeight;
        line.assign(header.cupsBytesPerLine, 0);
        return true;
    }

    void CheckPage() const {
        const std::string where = "CUPS raster page " + std::to_string(page + 1) + ": ";
        const cups_page_header2_t &h = header;
        // Three bytes is the widest pixel accepted below, 24-bit RGB.
        CheckSize(path, h.cupsWidth, h.cupsHeight, 3);
        const unsigned space = RawValue(h.cupsColorSpace);
        const bool chunky = RawValue(h.cupsColorOrder) == CUPS_ORDER_CHUNKED;
        const bool rgb = space == CUPS_CSPACE_SRGB || space == CUPS_CSPACE_RGB;
        const bool grey = space == CUPS_CSPACE_SW || space == CUPS_CSPACE_W;
        const bool accepted =
            chunky && ((h.cupsBitsPerColor == 8 && rgb && h.cupsBitsPerPixel == 24) ||
                       (h.cupsBitsPerColor == 8 && grey && h.cupsBitsPerPixel == 8) ||
                       (h.cupsBitsPerColor == 1 && h.cupsBitsPerPixel == 1 &&
                        (grey || space == CUPS_CSPACE_K)));
        if (!accepted) {
            Fail(path, where + std::to_string(h.cupsBitsPerColor) + "-bit " +
                           ColourSpaceName(space) + (chunky ? "" : " (not chunky)") +
                           " is not read; reads 8-bit sRGB, RGB, sGray, W and 1-bit K, sGray, W");
        }
        // Bits round up to whole bytes: 10 pixels take 2 bytes at 1 bit and 30 bytes at 24 bits.
        // DecodeRow relies on this equality when it copies a full line or indexes it by pixel.
        const uint64_t expected = (uint64_t{h.cupsWidth} * h.cupsBitsPerPixel + 7) / 8;
        if (h.cupsBytesPerLine != expected) {
            Fail(path, where + std::to_string(h.cupsBytesPerLine) + " bytes a line do not match " +
                           std::to_string(h.cupsWidth) + " pixels");
        }
    }
};

class RasterPage : public CountedPage {
  public:
    // The base class reads stream before it is moved from, and page_ takes its number through
    // stream_, so stream_ must stay declared ahead of page_.
    explicit RasterPage(std::shared_ptr<RasterStream> stream)
        : CountedPage(stream->path), stream_(std::move(stream)), page_(stream_->page) {
        const cups_page_header2_t &h = stream_->header;
        info_.width = static_cast<int>(h.cupsWidth);
        info_.height = static_cast<int>(h.cupsHeight);
        info_.dpiX = h.HWResolution[0];
        info_.dpiY = h.HWResolution[1];
        info_.bitsPerSample = static_cast<int>(h.cupsBitsPerColor);
        info_.format = "CUPS raster";
        if (h.cupsBitsPerColor == 1) {
            info_.kind = PixelKind::kBilevel;
            palette_ = BilevelPalette();
        } else {
            info_.kind = h.cupsBitsPerPixel == 24 ? PixelKind::kRgb : PixelKind::kGrey;
        }
    }

  private:
    void DecodeRow(uint8_t *row) override {
        // Once the stream has moved on, its header and line buffer describe another page, whose
        // pixels would be returned here.
        if (stream_->page != page_) Fail(path_, "CUPS raster: read after the next page was opened");
        stream_->ReadLine();
        const std::vector<uint8_t> &line = stream_->line;
        const bool blackIsOne = RawValue(stream_->header.cupsColorSpace) == CUPS_CSPACE_K;
        if (info_.kind != PixelKind::kBilevel) {
            std::memcpy(row, line.data(), line.size());
            return;
        }
        for (int x = 0; x < info_.width; ++x) {
            // The leftmost pixel is the highest bit. Output 1 means white, so K bits are flipped:
            // the byte 10100000 gives 0 1 0 1 1 1 1 1 for K and 1 0 1 0 0 0 0 0 for sGray or W.
            const bool set = (line[x / 8] >> (7 - x % 8)) & 1;
            row[x] = set != blackIsOne ? 1 : 0;
        }
    }

    std::shared_ptr<RasterStream> stream_;
    int page_;
};

class RasterFile : public ImageFile {
  public:
    explicit RasterFile(const std::string &path) : stream_(std::make_shared<RasterStream>()) {
        stream_->path = path;
        // The descriptor goes straight into the stream object, whose destructor closes it if a
        // Fail below throws.
        stream_->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (stream_->fd < 0) Fail(path, "cannot open");
        stream_->raster = cupsRasterOpen(stream_->fd, CUPS_RASTER_READ);
        if (!stream_->raster) Fail(path, "not a CUPS raster stream");
        if (!stream_->StartPage()) Fail(path, "CUPS raster: no valid page header");
    }

    std::unique_ptr<PageReader> NextPage() override {
        if (atEnd_) return nullptr;
        // The constructor has already read the first header, so calling StartPage here would skip
        // the first page.
        if (!firstTaken_) {
            firstTaken_ = true;
        } else if (!stream_->StartPage()) {
            atEnd_ = true;
            return nullptr;
        }
        return std::make_unique<RasterPage>(stream_);
    }

  private:
    std::shared_ptr<RasterStream> stream_;
    bool firstTaken_ = false, atEnd_ = false;
};

}  // namespace

std::unique_ptr<ImageFile> OpenCupsRaster(const std::string &path) {
    return std::make_unique<RasterFile>(path);
}

}  // namespace render
