// The readers on small files written by the format libraries: pixel values,
// kinds, palettes, resolution, compositing on white, 16-bit rounding, pages,
// and ImageError for every kind of bad file.
#include <cups/raster.h>
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <cstring>
#include <functional>

#include "image_source.h"
#include "test_images.h"

namespace render {
// Writes small images into a temporary directory, reads them back through render::OpenImage and
// compares the pages, or the error text, with what is expected. ReadAll is the usual path: it asks
// for pages until none is left and takes each page's description, palette and rows in turn.
// ErrorOf wraps it for bad files and turns an ImageError into a string. The last tests call
// NextPage and ReadRow directly to pin down the order of calls. Palette equality lives in
// namespace render so that vector comparison finds it by argument-dependent lookup.
bool operator==(const PaletteEntry &a, const PaletteEntry &b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}
}  // namespace render

namespace {

using imagetest::Bytes;
using render::ImageError;
using render::PaletteEntry;
using render::PixelKind;

// A copy of all that a reader delivers for one page, so it can be checked after the reader and the
// file are gone.
struct Page {
    render::PageInfo info;
    std::vector<PaletteEntry> palette;
    std::vector<Bytes> rows;
};

std::vector<Page> ReadAll(const std::string &path) {
    std::vector<Page> pages;
    auto file = render::OpenImage(path);
    // A null reader marks the end of the file; an error arrives as an exception and leaves ReadAll
    // at once.
    while (auto reader = file->NextPage()) {
        Page page{reader->Info(), reader->Palette(), {}};
        // Each kind other than RGB takes one byte per pixel, bilevel included: four bilevel pixels
        // fill four bytes, not half of one.
        const size_t rowBytes =
            static_cast<size_t>(page.info.width) * (page.info.kind == PixelKind::kRgb ? 3 : 1);
        // Exactly height rows are read, because one more would throw.
        for (int y = 0; y < page.info.height; ++y) {
            Bytes row(rowBytes);
            reader->ReadRow(row.data());
            page.rows.push_back(row);
        }
        pages.push_back(page);
    }
    return pages;
}

// 16-bit samples as the files store them.
Bytes BigEndian16(std::initializer_list<uint16_t> values) {
    Bytes bytes;
    for (uint16_t v : values) {
        // High byte first: 448 is 0x01C0 and becomes 01, C0.
        bytes.push_back(static_cast<uint8_t>(v >> 8));
        bytes.push_back(static_cast<uint8_t>(v));
    }
    return bytes;
}

// Copies the samples in the machine's own byte order, which is how libtiff takes 16-bit data from
// its caller.
Bytes Native16(std::initializer_list<uint16_t> values) {
    Bytes bytes(values.size() * 2);
    std::memcpy(bytes.data(), std::data(values), bytes.size());
    return bytes;
}

// One good file and everything its reader should report. The write function receives the full
// path, and the remaining fields are the expected values.
struct ReadCase {
    const char *name;
    std::function<void(const std::string &)> write;
    PixelKind kind;
    int width, height;
    // Expected on both axes; 0 where the file states no resolution.
    double dpi;
    // The sample depth stored in the file, not that of the rows, which are delivered as bytes
    // whatever the depth.
    int bits;
    // Tells that the file had transparency, although the delivered pixels are already blended and
    // carry no alpha.
    bool alpha;
    std::vector<PaletteEntry> palette;  // checked when not empty
    std::vector<Bytes> rows;            // of the first page
};

// Index 0 is black and 1 is white for every bilevel source, so formats that store black as 1 have
// to be inverted by the reader.
const std::vector<PaletteEntry> kBilevel = {{0, 0, 0}, {255, 255, 255}};

// Straight alpha on white: a·c + (1 − a)·255, e.g. (200, 100, 0) at a = 128
// gives (227, 177, 127); a = 0 gives white.
std::vector<ReadCase> ReadCases() {
    using namespace imagetest;
    return {
        {"PngRgbWithResolution",
         [](const std::string &p) {
             // PNG stores pixels per metre: 11811 × 0.0254 is 299.9994, within the 0.01 tolerance
             // of 300.
             WritePng(
                 p,
                 {2, 1, PNG_COLOR_TYPE_RGB, 8, {10, 20, 30, 200, 100, 50}, {}, {}, false, 11811});
         },
         PixelKind::kRgb,
         2,
         1,
         300,
         8,
         false,
         {},
         {{10, 20, 30, 200, 100, 50}}},
        {"PngRgbaOnWhite",
         [](const std::string &p) {
             // The three pixels have alpha 128, 0 and 255: blended, pure white whatever colour is
             // stored, and unchanged.
             WritePng(
                 p,
                 {3, 1, PNG_COLOR_TYPE_RGBA, 8, {200, 100, 0, 128, 200, 100, 0, 0, 1, 2, 3, 255}});
         },
         PixelKind::kRgb,
         3,
         1,
         0,
         8,
         true,
         {},
         {{227, 177, 127, 255, 255, 255, 1, 2, 3}}},
        {"Png16BitGreyRounds",
         [](const std::string &p) {
             // Samples are divided by 257 and rounded: 448 / 257 = 1.74 gives 2, where taking the
             // high byte would give 1. 0x1234 is 4660 and gives 18.
             WritePng(p, {4, 1, PNG_COLOR_TYPE_GRAY, 16, BigEndian16({0, 448, 0x1234, 65535})});
         },
         PixelKind::kGrey,
         4,
         1,
         0,
         16,
         false,
         {},
         {{0, 2, 18, 255}}},
        {"PngPaletteKeepsIndices",
         [](const std::string &p) {
             // Two bits per index: 0x19 is 00 01 10 01, so 0, 1, 2, 1, and 0x90 gives 2, 1, 0, 0.
             // Three palette entries are written, but four are expected, the last filled with
             // black, so that every 2-bit index has a colour.
             WritePng(p, {4,
                          2,
                          PNG_COLOR_TYPE_PALETTE,
                          2,
                          {0x19, 0x90},
                          {255, 0, 0, 0, 255, 0, 0, 0, 255}});
         },
         PixelKind::kPalette,
         4,
         2,
         0,
         2,
         false,
         {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}},
         {{0, 1, 2, 1}, {2, 1, 0, 0}}},
        {"PngPaletteWithTransparencyIsRgb",
         [](const std::string &p) {
             // Entry 1 is black with alpha 0 and must come out white. Because of the blending the
             // page is delivered as RGB and not as indices.
             WritePng(p,
                      {2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1}, {10, 20, 30, 0, 0, 0}, {255, 0}});
         },
         PixelKind::kRgb,
         2,
         1,
         0,
         8,
         true,
         {},
         {{10, 20, 30, 255, 255, 255}}},
        {"Png1BitGreyIsBilevel",
         [](const std::string &p) {
             // The top four bits of 0xB0 are 1011; the rest is padding. PNG grey already has 1 as
             // white, so nothing is inverted.
             WritePng(p, {4, 1, PNG_COLOR_TYPE_GRAY, 1, {0xB0}});
         },
         PixelKind::kBilevel,
         4,
         1,
         0,
         1,
         false,
         kBilevel,
         {{1, 0, 1, 1}}},
        {"Png4BitGreyExpands",
         [](const std::string &p) {
             // Each 4-bit sample is multiplied by 17, so 5 becomes 85 and 15 becomes 255. The low
             // half of 0xF0 is padding of the three-pixel row.
             WritePng(p, {3, 1, PNG_COLOR_TYPE_GRAY, 4, {0x05, 0xF0}});
         },
         PixelKind::kGrey,
         3,
         1,
         0,
         4,
         false,
         {},
         {{0, 85, 255}}},
        {"PngInterlaced",
         [](const std::string &p) {
             // Interlacing stores the image in passes, yet ReadRow must still deliver finished
             // rows from top to bottom.
             WritePng(p, {3, 3, PNG_COLOR_TYPE_GRAY, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {}, {}, true});
         },
         PixelKind::kGrey,
         3,
         3,
         0,
         8,
         false,
         {},
         {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}},
        {"JpegGreyWithDensity",
         [](const std::string &p) {
             // Flat 128 is the JPEG mid level, which leaves no coefficients to round, so an exact
             // comparison works in spite of the lossy format.
             WriteJpeg(p, {8, 8, 1, Bytes(64, 128), 300});
         },
         PixelKind::kGrey,
         8,
         8,
         300,
         8,
         false,
         {},
         std::vector<Bytes>(8, Bytes(8, 128))},
        {"TiffRgb16WithAlphaOnWhite",
         [](const std::string &p) {
             // The first pixel has alpha 32768, about one half: 65535 gives 255, 0 gives 127 and
             // 448 gives 128. The second is opaque and shows plain rounding, with 448 giving 2 and
             // 0x1234 giving 18.
             WriteTiff(p, {{2, 1, 4, 16, PHOTOMETRIC_RGB, EXTRASAMPLE_UNASSALPHA,
                            Native16({65535, 0, 448, 32768, 448, 0x1234, 65535, 65535})}});
         },
         PixelKind::kRgb,
         2,
         1,
         0,
         16,
         true,
         {},
         {{255, 127, 128, 2, 18, 255}}},
        {"TiffMinIsWhiteBilevel",
         [](const std::string &p) {
             // The bits are 1010 and 0 means white here, so the row is inverted to 0, 1, 0, 1.
             WriteTiff(p,
                       {{4, 1, 1, 1, PHOTOMETRIC_MINISWHITE, -1, {0xA0}, {}, 200, RESUNIT_INCH}});
         },
         PixelKind::kBilevel,
         4,
         1,
         200,
         1,
         false,
         kBilevel,
         {{0, 1, 0, 1}}},
        {"TiffTiledRgbInCentimetres",
         [](const std::string &p) {
             // With 16-pixel tiles, 20 by 18 needs four tiles, three of them partly outside the
             // image, so cropping is covered too. 100 pixels per centimetre × 2.54 is 254 dpi.
             WriteTiff(p, {{20,
                            18,
                            3,
                            8,
                            PHOTOMETRIC_RGB,
                            -1,
                            Noise(20 * 18 * 3, 7),
                            {},
                            100,
                            RESUNIT_CENTIMETER,
                            16}});
         },
         PixelKind::kRgb,
         20,
         18,
         254,
         8,
         false,
         {},
         [] {
             // The same length and seed as in the writer above, cut into rows of 20 × 3 = 60
             // bytes; changing one call without the other breaks the case.
             const Bytes all = imagetest::Noise(20 * 18 * 3, 7);
             std::vector<Bytes> rows;
             for (int y = 0; y < 18; ++y)
                 rows.emplace_back(all.begin() + y * 60, all.begin() + (y + 1) * 60);
             return rows;
         }()},
        {"PlainPbmBlackIsZero",
         [](const std::string &p) { WriteBytes(p, FromString("P1\n# c\n3 2\n1 0 1\n0 0 1\n")); },
         PixelKind::kBilevel,
         3,
         2,
         0,
         1,
         false,
         kBilevel,
         {{0, 1, 0}, {1, 1, 0}}},
        {"RawPbm",
         [](const std::string &p) {
             // The top three bits of 0x40 are 010. PBM has 1 as black, so the row reads 1, 0, 1.
             WriteBytes(p, {'P', '4', '\n', '3', ' ', '1', '\n', 0x40});
         },
         PixelKind::kBilevel,
         3,
         1,
         0,
         1,
         false,
         kBilevel,
         {{1, 0, 1}}},
        {"PgmMaxval15",
         [](const std::string &p) { WriteBytes(p, FromString("P2 3 1 15 0 5 15\n")); },
         PixelKind::kGrey,
         3,
         1,
         0,
         4,
         false,
         {},
         {{0, 85, 255}}},
        {"Pgm16BitRounds",
         [](const std::string &p) {
             Bytes bytes = FromString("P5 2 1 65535\n");
             // A maxval above 255 means two bytes per sample, high byte first, hence BigEndian16
             // and not Native16.
             const Bytes samples = BigEndian16({448, 0x1234});
             bytes.insert(bytes.end(), samples.begin(), samples.end());
             WriteBytes(p, bytes);
         },
         PixelKind::kGrey,
         2,
         1,
         0,
         16,
         false,
         {},
         {{2, 18}}},
        {"PamRgbAlphaOnWhite",
         [](const std::string &p) {
             Bytes bytes = FromString(
                 "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n");
             // The first pixel is the one used in the PNG alpha case, so both formats must blend
             // it to the same 227, 177, 127.
             for (int v : {200, 100, 0, 128, 9, 8, 7, 255})
                 bytes.push_back(static_cast<uint8_t>(v));
             WriteBytes(p, bytes);
         },
         PixelKind::kRgb,
         2,
         1,
         0,
         8,
         true,
         {},
         {{227, 177, 127, 9, 8, 7}}},
        {"CupsRaster1BitBlack",
         [](const std::string &p) {
             // In the K colour space a 1 is black ink, so 1010 is inverted to 0, 1, 0, 1.
             WriteRaster(p, {{4, 1, CUPS_CSPACE_K, 1, 1, {0xA0}, 600, 600}});
         },
         PixelKind::kBilevel,
         4,
         1,
         600,
         1,
         false,
         kBilevel,
         {{0, 1, 0, 1}}},
        {"CupsRaster1BitGreyWhiteIsOne",
         [](const std::string &p) {
             // The same byte as in the K case, but here 1 is white, so the bits pass through as
             // they are.
             WriteRaster(p, {{4, 1, CUPS_CSPACE_SW, 1, 1, {0xA0}, 600, 600}});
         },
         PixelKind::kBilevel,
         4,
         1,
         600,
         1,
         false,
         kBilevel,
         {{1, 0, 1, 0}}},
    };
}

// GoogleTest finds this overload and prints the case name in failures instead of a dump of the
// object's bytes.
void PrintTo(const ReadCase &c, std::ostream *out) { *out << c.name; }

class ReadsFormat : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadsFormat, PixelsAndDescription) {
    const ReadCase &c = GetParam();
    imagetest::TempDir dir;
    const std::string path = dir.Path("image");  // no extension: content decides
    c.write(path);
    const std::vector<Page> pages = ReadAll(path);
    // Must stop the test on failure, since the first page is accessed right after it.
    ASSERT_EQ(pages.size(), 1u);
    const Page &page = pages[0];
    EXPECT_EQ(page.info.kind, c.kind);
    EXPECT_EQ(page.info.width, c.width);
    EXPECT_EQ(page.info.height, c.height);
    EXPECT_NEAR(page.info.dpiX, c.dpi, 0.01);
    EXPECT_NEAR(page.info.dpiY, c.dpi, 0.01);
    EXPECT_EQ(page.info.bitsPerSample, c.bits);
    EXPECT_EQ(page.info.hadAlpha, c.alpha);
    if (!c.palette.empty()) {
        EXPECT_EQ(page.palette, c.palette);
    }
    EXPECT_EQ(page.rows, c.rows);
}

INSTANTIATE_TEST_SUITE_P(Image, ReadsFormat, testing::ValuesIn(ReadCases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ReadsFormat, TiffColourMapIsScaledTo8Bits) {
    imagetest::TempDir dir;
    // A TIFF colour map holds 256 reds, then 256 greens, then 256 blues. Index 1 is therefore the
    // red of entry 1, and 256 + 2 the green of entry 2.
    std::vector<uint16_t> map(3 * 256, 0);
    map[1] = 0xFFFF;
    // Half scale in 16 bits has to come out as 128 in the 8-bit palette.
    map[256 + 2] = 0x8000;
    imagetest::WriteTiff(dir.Path("p"), {{1, 1, 1, 8, PHOTOMETRIC_PALETTE, -1, {0}, map}});
    // The page is copied out of the temporary vector, and at() throws if the file yielded no page.
    const Page page = ReadAll(dir.Path("p")).at(0);
    EXPECT_EQ(page.info.kind, PixelKind::kPalette);
    EXPECT_EQ(page.rows[0], Bytes{0});
    ASSERT_EQ(page.palette.size(), 256u);
    EXPECT_EQ(page.palette[1], (PaletteEntry{255, 0, 0}));
    EXPECT_EQ(page.palette[2], (PaletteEntry{0, 128, 0}));
}

TEST(ReadsFormat, JpegRgbStaysCloseToItsColour) {
    imagetest::TempDir dir;
    Bytes pixels;
    // One flat colour leaves no edges for the compression to blur, so a tolerance of 4 covers
    // colour conversion and rounding.
    for (int i = 0; i < 16 * 16; ++i) pixels.insert(pixels.end(), {200, 60, 40});
    imagetest::WriteJpeg(dir.Path("j"), {16, 16, 3, pixels, 0});
    const Page page = ReadAll(dir.Path("j")).at(0);
    EXPECT_EQ(page.info.kind, PixelKind::kRgb);
    EXPECT_EQ(page.info.dpiX, 0);
    // A row from the middle is compared with the first 48 bytes of the input, which works because
    // all rows are the same.
    for (size_t i = 0; i < page.rows[5].size(); ++i) EXPECT_NEAR(page.rows[5][i], pixels[i], 4);
}

TEST(ReadsPages, TwoPageTiffAndRasterStream) {
    imagetest::TempDir dir;
    // The pages differ in width, kind and polarity, so nothing may carry over from the first. In
    // the second, 0 is white, so 0, 55, 255 must come out as 255, 200, 0.
    imagetest::WriteTiff(dir.Path("t"), {{2, 1, 3, 8, PHOTOMETRIC_RGB, -1, {1, 2, 3, 4, 5, 6}},
                                         {3, 1, 1, 8, PHOTOMETRIC_MINISWHITE, -1, {0, 55, 255}}});
    // The first page has different resolutions across and down, which shows that the two are not
    // swapped or merged.
    imagetest::WriteRaster(dir.Path("r"),
                           {{2, 2, CUPS_CSPACE_SRGB, 8, 24, imagetest::Noise(12, 3), 300, 600},
                            {1, 1, CUPS_CSPACE_SW, 8, 8, {77}, 150, 150}});
    const std::vector<Page> tiff = ReadAll(dir.Path("t"));
    ASSERT_EQ(tiff.size(), 2u);
    EXPECT_EQ(tiff[0].rows[0], (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(tiff[1].info.kind, PixelKind::kGrey);
    EXPECT_EQ(tiff[1].rows[0], (Bytes{255, 200, 0}));

    const std::vector<Page> raster = ReadAll(dir.Path("r"));
    ASSERT_EQ(raster.size(), 2u);
    const Bytes noise = imagetest::Noise(12, 3);
    EXPECT_EQ(raster[0].info.kind, PixelKind::kRgb);
    EXPECT_EQ(raster[0].info.dpiX, 300);
    EXPECT_EQ(raster[0].info.dpiY, 600);
    // The second row starts after 2 pixels × 3 bytes = 6 bytes.
    EXPECT_EQ(raster[0].rows[1], Bytes(noise.begin() + 6, noise.end()));
    EXPECT_EQ(raster[1].info.kind, PixelKind::kGrey);
    EXPECT_EQ(raster[1].rows[0], Bytes{77});
}

TEST(ReadsPages, NextPageSkipsUnreadRowsAndPnmHoldsSeveralImages) {
    imagetest::TempDir dir;
    imagetest::WriteRaster(dir.Path("r"), {{1, 3, CUPS_CSPACE_W, 8, 8, {1, 2, 3}, 0, 0},
                                           {1, 1, CUPS_CSPACE_W, 8, 8, {9}, 0, 0}});
    // Two complete PNM images, one after the other, the first with two rows.
    imagetest::WriteBytes(dir.Path("p"), imagetest::FromString("P2 1 2 255 1 2\nP2 1 1 255 9\n"));
    for (const char *name : {"r", "p"}) {
        auto file = render::OpenImage(dir.Path(name));
        auto first = file->NextPage();
        // One byte is enough for a row, as every page in this test is one grey pixel wide.
        uint8_t value = 0;
        first->ReadRow(&value);
        // Called with rows of the first page still unread; the reader has to skip them, or the
        // next value would be 2 instead of 9.
        auto second = file->NextPage();
        ASSERT_TRUE(second) << name;
        second->ReadRow(&value);
        EXPECT_EQ(value, 9) << name;
        // Moving on ends the earlier page: its reader still exists, but must throw rather than
        // take rows from the page that is now current.
        EXPECT_THROW(first->ReadRow(&value), ImageError) << name;
        EXPECT_FALSE(file->NextPage()) << name;
    }
}

// Reads every page and row; a bad file must end in ImageError.
void ReadEverything(const std::string &path) { ReadAll(path); }

// An empty result means the file was read without error. Any exception other than ImageError
// passes through and fails the test.
std::string ErrorOf(const std::string &path) {
    try {
        ReadEverything(path);
    } catch (const ImageError &e) {
        return e.what();
    }
    return "";
}

// One unreadable file and a piece of the reason expected in the message, so the rest of the
// wording can change freely.
struct BadCase {
    const char *name;
    std::function<void(const std::string &)> write;
    const char *message;  // part of the expected message
};

std::vector<BadCase> BadCases() {
    using namespace imagetest;
    return {
        {"Empty", [](const std::string &p) { WriteBytes(p, {}); }, "empty file"},
        {"Unknown", [](const std::string &p) { WriteBytes(p, FromString("GIF89a....")); },
         "unsupported format; reads PNG, JPEG, TIFF"},
        {"PnmTooWide", [](const std::string &p) { WriteBytes(p, FromString("P5 70000 1 255\n")); },
         "65535"},
        {"PamTooDeep",
         [](const std::string &p) {
             // Well formed, but a depth of 9 is more than the reader takes, and the message has to
             // name the number.
             WriteBytes(p, FromString("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 9\nMAXVAL 255\nENDHDR\n"));
         },
         "9 samples"},
        {"PngBadHeader",
         [](const std::string &p) { WriteBytes(p, FromString("\x89PNG\r\n\x1a\nJUNKJUNKJUNK")); },
         "PNG"},
        {"JpegHeaderOnly",
         [](const std::string &p) {
             // A start marker and a segment that claims 16 bytes, after which the file ends.
             WriteBytes(p, {0xFF, 0xD8, 0xFF, 0xE0, 0, 16});
         },
         "JPEG"},
        {"TiffBadDirectory",
         [](const std::string &p) {
             // A valid little-endian header whose directory offset is 0x7FFFFFF0, far past the end
             // of this 8-byte file.
             WriteBytes(p, {'I', 'I', 42, 0, 0xF0, 0xFF, 0xFF, 0x7F});
         },
         "TIFF"},
        {"RasterCmyk",
         [](const std::string &p) {
             // The raster file itself is valid; it is refused for its colour space, and the
             // message has to say so.
             WriteRaster(p, {{1, 1, CUPS_CSPACE_CMYK, 8, 32, {0, 0, 0, 0}, 0, 0}});
         },
         "8-bit CMYK is not read"},
    };
}

void PrintTo(const BadCase &c, std::ostream *out) { *out << c.name; }

class RefusesFile : public testing::TestWithParam<BadCase> {};

// A message must give the reason, name the file and fit on one line.
TEST_P(RefusesFile, WithOneLineMessage) {
    imagetest::TempDir dir;
    const std::string path = dir.Path("bad");
    GetParam().write(path);
    const std::string message = ErrorOf(path);
    EXPECT_NE(message.find(GetParam().message), std::string::npos) << message;
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(Image, RefusesFile, testing::ValuesIn(BadCases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(RefusesFile, MissingFile) {
    EXPECT_NE(ErrorOf("/nonexistent/image.png").find("cannot open /nonexistent/image.png"),
              std::string::npos);
}

// Every prefix of a good file of each format, and a copy with its body
// scrambled, is either read or refused with ImageError, never a crash; the
// short prefixes must be refused.
TEST(RefusesFile, TruncatedAndScrambledFiles) {
    using namespace imagetest;
    TempDir dir;
    // The second PNG differs from the first just in being interlaced, which takes another route
    // through the reader. Noise compresses poorly, so the files stay long and many cuts fall
    // inside the pixel data.
    const std::vector<std::function<void(const std::string &)>> writers = {
        [](const std::string &p) {
            WritePng(p, {24, 24, PNG_COLOR_TYPE_RGB, 8, Noise(24 * 24 * 3, 1)});
        },
        [](const std::string &p) {
            WritePng(p, {24, 24, PNG_COLOR_TYPE_RGB, 8, Noise(24 * 24 * 3, 1), {}, {}, true});
        },
        [](const std::string &p) {
            WriteJpeg(p, {24, 24, 3, Noise(24 * 24 * 3, 2), 72});
        },
        [](const std::string &p) {
            WriteTiff(p, {{24, 24, 3, 8, PHOTOMETRIC_RGB, -1, Noise(24 * 24 * 3, 3)}});
        },
        [](const std::string &p) {
            Bytes bytes = FromString("P6 24 24 255\n");
            const Bytes body = Noise(24 * 24 * 3, 4);
            bytes.insert(bytes.end(), body.begin(), body.end());
            WriteBytes(p, bytes);
        },
        [](const std::string &p) {
            WriteRaster(p, {{24, 24, CUPS_CSPACE_SRGB, 8, 24, Noise(24 * 24 * 3, 5), 100, 100}});
        },
    };
    for (size_t w = 0; w < writers.size(); ++w) {
        const std::string good = dir.Path("good" + std::to_string(w));
        writers[w](good);
        // The intact file must read cleanly, otherwise the refusals below would prove nothing
        // about the cuts.
        ASSERT_NO_THROW(ReadEverything(good)) << "writer " << w;
        const Bytes bytes = ReadBytes(good);
        const std::string cut = dir.Path("cut");
        // The step grows with the length: sizes 1 to 8 are all tried, then 10, 12, 14, so headers
        // are covered closely and long bodies in a modest number of steps.
        for (size_t size = 1; size < bytes.size(); size += 1 + size / 8) {
            WriteBytes(cut, Bytes(bytes.begin(), bytes.begin() + size));
            const bool refused = !ErrorOf(cut).empty();
            // Longer prefixes may go either way, for example when little more than a trailer is
            // lost, so they just have to end without any other exception.
            if (size < bytes.size() / 2) {
                EXPECT_TRUE(refused) << "writer " << w << " cut at " << size;
            }
        }
        Bytes scrambled = bytes;
        const Bytes noise = Noise(bytes.size(), static_cast<uint32_t>(w));
        // The first 8 bytes stay intact so that the format is still recognised and the damage
        // reaches its decoder; after that every third byte is replaced.
        for (size_t i = 8; i < scrambled.size(); i += 3) scrambled[i] = noise[i];
        WriteBytes(cut, scrambled);
        // The text is ignored because both outcomes are allowed; another exception type would
        // escape and fail the test.
        ErrorOf(cut);
    }
}

TEST(ReadsFormat, RowPastTheEndIsAnError) {
    imagetest::TempDir dir;
    imagetest::WriteBytes(dir.Path("p"), imagetest::FromString("P2 1 1 255 7\n"));
    auto file = render::OpenImage(dir.Path("p"));
    auto page = file->NextPage();
    uint8_t value = 0;
    page->ReadRow(&value);
    // The single row has been delivered, so a second read must throw and not repeat it or leave
    // the buffer silently unchanged.
    EXPECT_THROW(page->ReadRow(&value), ImageError);
}

}  // namespace
