/*
 * Turns in-memory recipes into real PNG, JPEG, TIFF and CUPS raster files, so that decoders can be
 * tested on input made by the format libraries. Each writer opens its file, sets the header fields
 * in the order the library needs, hands over the rows and closes the file before it returns, so a
 * test can read the file at once. The writers share no state; a test usually joins them through a
 * path from a TempDir, whose lifetime bounds that of the files. The recipe's data must already be
 * laid out in rows of the size its header fields imply, as the writers do not convert pixels.
 */
#include "test_images.h"

#include <cups/raster.h>
#include <fcntl.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

// clang-format off
#include <jpeglib.h>
// clang-format on

namespace imagetest {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "inkimage-XXXXXX").string();
    // mkdtemp replaces the six X characters in place and creates the directory, so pattern holds
    // the real name only after this call.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    directory_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload reports failure without throwing; an exception leaving a destructor
    // would end the test process.
    std::filesystem::remove_all(directory_, ignored);
}

void WritePng(const std::string &path, const PngRecipe &recipe) {
    FILE *file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, recipe.width, recipe.height, recipe.bitDepth, recipe.colourType,
                 recipe.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // Only whole triples are taken: 7 bytes give two entries and the last byte is dropped.
    for (size_t i = 0; i + 2 < recipe.palette.size(); i += 3) {
        palette.push_back({recipe.palette[i], recipe.palette[i + 1], recipe.palette[i + 2]});
    }
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!recipe.transparency.empty()) {
        png_set_tRNS(png, info, recipe.transparency.data(),
                     static_cast<int>(recipe.transparency.size()), nullptr);
    }
    // Zero leaves the pHYs chunk out, giving a file that states no resolution. Like the palette
    // and transparency, it has to be set before png_write_info writes the header chunks.
    if (recipe.pixelsPerMetre) {
        png_set_pHYs(png, info, recipe.pixelsPerMetre, recipe.pixelsPerMetre, PNG_RESOLUTION_METER);
    }
    png_write_info(png, info);
    // The row size is derived from the data, so it fits every bit depth, but data must be height
    // equal rows: 6 bytes over 3 rows gives 2 bytes a row.
    const size_t rowBytes = recipe.data.size() / recipe.height;
    std::vector<png_bytep> rows;
    for (int y = 0; y < recipe.height; ++y) {
        rows.push_back(const_cast<png_bytep>(recipe.data.data() + y * rowBytes));
    }
    // Needs pointers to all rows at once because Adam7 goes over the image in several passes. The
    // rows are given in plain, non-interlaced order in either case.
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

void WriteJpeg(const std::string &path, const JpegRecipe &recipe) {
    FILE *file = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    // The error handler must be in place before jpeg_create_compress, which may already report
    // through it.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = recipe.width;
    cinfo.image_height = recipe.height;
    cinfo.input_components = recipe.components;
    cinfo.in_color_space = recipe.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space and overwrite the density fields, so the colour space
    // is set before this call and quality and density after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    if (recipe.dpi) {
        // Unit 1 means dots per inch. With a dpi of 0 the defaults stay, which give no absolute
        // resolution.
        cinfo.density_unit = 1;
        cinfo.X_density = cinfo.Y_density = static_cast<UINT16>(recipe.dpi);
    }
    jpeg_start_compress(&cinfo, TRUE);
    const size_t rowBytes = static_cast<size_t>(recipe.width) * recipe.components;
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and selects the next
    // row.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(recipe.data.data() + cinfo.next_scanline * rowBytes);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
}

namespace {

void WriteTiffPage(TIFF *tif, const TiffPageRecipe &page) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, page.samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, page.bits);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, page.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // Zero is a valid extra sample type, so only negative values mean none. The tag follows
    // SAMPLESPERPIXEL because libtiff checks the count against it.
    if (page.extraSample >= 0) {
        const uint16_t types[1] = {static_cast<uint16_t>(page.extraSample)};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, types);
    }
    if (!page.colourMap.empty()) {
        // The map holds all reds, then all greens, then all blues. libtiff copies 2^bits entries
        // from each of the three pointers, so an 8-bit page needs 768 values.
        const size_t n = page.colourMap.size() / 3;
        TIFFSetField(tif, TIFFTAG_COLORMAP, page.colourMap.data(), page.colourMap.data() + n,
                     page.colourMap.data() + 2 * n);
    }
    if (page.resolution > 0) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, page.resolution);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, page.resolution);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, page.resolutionUnit);
    }
    // Rounds up to whole bytes: 10 one-bit pixels take (10 + 7) / 8 = 2 bytes.
    const size_t rowBytes = (static_cast<size_t>(page.width) * page.samples * page.bits + 7) / 8;
    if (page.tileSize) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, page.tileSize);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, page.tileSize);
        // Tiles are filled pixel by pixel, so a tiled page needs pixels of whole bytes.
        const size_t pixelBytes = static_cast<size_t>(page.samples) * page.bits / 8;
        std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(tif)));
        for (int ty = 0; ty < page.height; ty += page.tileSize) {
            for (int tx = 0; tx < page.width; tx += page.tileSize) {
                // Clears the previous tile's pixels, so the part beyond the page edge is zero.
                // With width 20 and tiles of 16, the second tile has 4 real columns and 12 of
                // padding.
                std::fill(tile.begin(), tile.end(), 0);
                for (int y = 0; y < page.tileSize && ty + y < page.height; ++y) {
                    for (int x = 0; x < page.tileSize && tx + x < page.width; ++x) {
                        std::memcpy(&tile[(y * page.tileSize + x) * pixelBytes],
                                    &page.data[(ty + y) * rowBytes + (tx + x) * pixelBytes],
                                    pixelBytes);
                    }
                }
                TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0);
            }
        }
    } else {
        // Pages higher than 4 rows get several strips: 10 rows make strips of 4, 4 and 2.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4);
        for (int y = 0; y < page.height; ++y) {
            TIFFWriteScanline(tif, const_cast<uint8_t *>(page.data.data() + y * rowBytes), y, 0);
        }
    }
    // Ends this page and starts an empty directory, so the next page inherits no tags.
    TIFFWriteDirectory(tif);
}

}  // namespace

void WriteTiff(const std::string &path, const std::vector<TiffPageRecipe> &pages) {
    TIFF *tif = TIFFOpen(path.c_str(), "w");
    for (const TiffPageRecipe &page : pages) WriteTiffPage(tif, page);
    TIFFClose(tif);
}

void WriteRaster(const std::string &path, const std::vector<RasterPageRecipe> &pages) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    cups_raster_t *raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE);
    for (const RasterPageRecipe &page : pages) {
        cups_page_header2_t header;
        // Fields not set below stay zero instead of holding stack contents.
        std::memset(&header, 0, sizeof header);
        header.cupsWidth = page.width;
        header.cupsHeight = page.height;
        header.cupsBitsPerColor = page.bitsPerColor;
        header.cupsBitsPerPixel = page.bitsPerPixel;
        header.cupsBytesPerLine = (page.width * page.bitsPerPixel + 7) / 8;
        header.cupsColorOrder = CUPS_ORDER_CHUNKED;
        header.cupsColorSpace = static_cast<cups_cspace_t>(page.colourSpace);
        // Chunked order keeps a pixel's colours together, so the count follows from the sizes: 24
        // / 8 = 3.
        header.cupsNumColors = page.bitsPerPixel / page.bitsPerColor;
        header.HWResolution[0] = page.dpiX;
        header.HWResolution[1] = page.dpiY;
        cupsRasterWriteHeader2(raster, &header);
        // Passes the whole page in one call; data must hold height lines of cupsBytesPerLine
        // bytes.
        cupsRasterWritePixels(raster, const_cast<uint8_t *>(page.data.data()),
                              static_cast<unsigned>(page.data.size()));
    }
    cupsRasterClose(raster);
    // cupsRasterClose leaves the descriptor open, so it is closed here, after the raster stream is
    // finished.
    close(fd);
}

void WriteBytes(const std::string &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty result, not an error.
Bytes ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes FromString(const std::string &text) { return Bytes(text.begin(), text.end()); }

Bytes Noise(size_t size, uint32_t seed) {
    Bytes bytes(size);
    for (uint8_t &b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of such a generator repeat quickly; the lowest
        // one merely alternates. Seed 0 gives 60 as its first byte, and equal seeds give equal
        // sequences.
        b = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

}  // namespace imagetest
