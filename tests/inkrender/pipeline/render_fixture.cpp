/*
 * Runs the inkrender executable through the shell and handles the files around it: it writes input
 * images, then finds and decodes the dot planes that come out. Scratch files live under one folder
 * named after the process id, which RunInkrender and FreshDirectory create on demand and a global
 * test environment removes after the last test. A typical test takes a fresh directory, writes an
 * image there, runs the program, and passes the result of PlaneFiles to ReadPlane or ReadBytes.
 */
#include "render_fixture.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace rendertest {

namespace fs = std::filesystem;

namespace {

// One folder per test process: ctest runs the cases of this binary in
// parallel processes, and both builds may run at once.
fs::path ProcessRoot() {
    return fs::temp_directory_path() / ("inkrender_test-" + std::to_string(getpid()));
}

// Removes the process's folder when the tests end.
class ProcessRootCleanup : public ::testing::Environment {
  public:
    void TearDown() override { fs::remove_all(ProcessRoot()); }
};
// Registered during static initialisation, before the tests start. GoogleTest takes ownership of
// the object, so nothing here deletes it.
const ::testing::Environment *const kCleanup =
    ::testing::AddGlobalTestEnvironment(new ProcessRootCleanup);

}  // namespace

RunResult RunInkrender(const std::string &arguments) {
    fs::create_directories(ProcessRoot());
    const std::string errPath = (ProcessRoot() / "stderr.txt").string();
    // The shell splits and expands the arguments. Standard output is dropped, and stderr.txt is
    // overwritten by each run, so its text is read back before returning.
    const std::string command =
        std::string(INKRENDER_PATH) + " " + arguments + " >/dev/null 2>" + errPath;
    const int status = std::system(command.c_str());
    RunResult result;
    // The exit code counts only when the shell ended normally; otherwise the result is -1, which
    // no regular exit status can equal.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::vector<uint8_t> err = ReadBytes(errPath);
    result.err.assign(err.begin(), err.end());
    return result;
}

std::string FreshDirectory(const std::string &name) {
    const fs::path path = ProcessRoot() / name;
    // Clears what an earlier call with the same name left, so old planes cannot be taken for new
    // output.
    fs::remove_all(path);
    fs::create_directories(path);
    return path.string();
}

namespace {

void WriteNetpbm(const std::string &path, const std::string &header, const void *data,
                 size_t size) {
    std::ofstream out(path, std::ios::binary);
    out << header;
    out.write(static_cast<const char *>(data), std::streamsize(size));
}

// Leaves the character after the number unread, which ReadPlane relies on. Text that is no number
// gives 0 and fails the stream, so later numbers are 0 too.
int ReadNumber(std::istream &in) {
    int value = 0;
    in >> value;
    return value;
}

}  // namespace

void WritePpm(const std::string &path, int width, int height, const std::vector<uint8_t> &rgb) {
    WriteNetpbm(path, "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n",
                rgb.data(), rgb.size());
}

void WritePgm(const std::string &path, int width, int height, const std::vector<uint8_t> &grey) {
    WriteNetpbm(path, "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n",
                grey.data(), grey.size());
}

void WritePbm(const std::string &path, int width, int height, const std::vector<bool> &white) {
    const int rowBytes = (width + 7) / 8;
    std::vector<uint8_t> bits(size_t(rowBytes) * height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // In PBM a set bit is black, so only the non-white pixels are marked. The leftmost
            // pixel is the highest bit: x = 9 sets 0x40 in the row's second byte.
            if (!white[size_t(y) * width + x])
                bits[size_t(y) * rowBytes + x / 8] |= 0x80 >> (x % 8);
        }
    }
    WriteNetpbm(path, "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n",
                bits.data(), bits.size());
}

void WritePalettePng(const std::string &path, int width, int height,
                     const std::vector<uint8_t> &indices, const std::vector<uint8_t> &paletteRgb) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = png_uint_32(paletteRgb.size() / 3);
    // The zero stride means rows of exactly width indices, and the 0 before it turns off
    // conversion to 8 bits.
    if (!png_image_write_to_file(&image, path.c_str(), 0, indices.data(), 0, paletteRgb.data())) {
        throw std::runtime_error("cannot write " + path);
    }
}

// Here 1 is full ink for both kinds: a set PBM bit gives 1, a PGM byte of 51 gives 204 / 255 =
// 0.8. The coordinates must lie inside the plane, as they are not checked.
double Plane::Ink(int x, int y) const {
    if (kind == '4') {
        const int rowBytes = (width + 7) / 8;
        return (data[size_t(y) * rowBytes + x / 8] >> (7 - x % 8)) & 1;
    }
    return (255 - data[size_t(y) * width + x]) / 255.0;
}

Plane ReadPlane(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    Plane plane;
    std::string magic;
    in >> magic;
    plane.kind = magic.size() == 2 ? magic[1] : 0;
    plane.width = ReadNumber(in);
    plane.height = ReadNumber(in);
    // Only PGM has a maximum value in its header. It is read past and not kept; Ink() assumes 255.
    if (plane.kind == '5') ReadNumber(in);
    // Exactly one whitespace byte separates header and pixels. Skipping more would swallow pixel
    // bytes that happen to be 10 or 32.
    in.get();
    plane.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return plane;
}

std::vector<uint8_t> ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

std::vector<std::string> PlaneFiles(const std::string &directory) {
    std::vector<std::string> files;
    for (const auto &entry : fs::directory_iterator(directory)) {
        const std::string extension = entry.path().extension().string();
        if (extension == ".pbm" || extension == ".pgm") files.push_back(entry.path().string());
    }
    // Directory order is unspecified, while callers pair files by position and hash them in
    // sequence.
    std::sort(files.begin(), files.end());
    return files;
}

// Keeps the order of the file. A missing key or malformed JSON throws, and as the names serve as
// test parameters, that happens before the tests run.
std::vector<std::string> PresetNames() {
    const std::vector<uint8_t> bytes = ReadBytes(std::string(INKRENDER_DATA_DIR) + "/presets.json");
    const nlohmann::json presets = nlohmann::json::parse(bytes);
    std::vector<std::string> names;
    for (const auto &preset : presets.at("presets")) {
        names.push_back(preset.at("name").get<std::string>());
    }
    return names;
}

}  // namespace rendertest
