// Running inkrender on small images written for the test, and reading its
// dot planes back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rendertest {

struct RunResult {
    int exitCode = -1;
    std::string err;
};

// Runs inkrender with `arguments` (already quoted where needed).
RunResult RunInkrender(const std::string &arguments);

// A fresh empty directory under the test's temporary directory.
std::string FreshDirectory(const std::string &name);

// Pixels row-major: RGB triples, grey bytes or palette indices.
void WritePpm(const std::string &path, int width, int height, const std::vector<uint8_t> &rgb);
void WritePgm(const std::string &path, int width, int height, const std::vector<uint8_t> &grey);
// `white[i]` true = white pixel.
void WritePbm(const std::string &path, int width, int height, const std::vector<bool> &white);
void WritePalettePng(const std::string &path, int width, int height,
                     const std::vector<uint8_t> &indices, const std::vector<uint8_t> &paletteRgb);

// A PBM (P4) or PGM (P5) plane as its header numbers and raw pixel bytes.
struct Plane {
    char kind = 0;  // '4' or '5'
    int width = 0, height = 0;
    std::vector<uint8_t> data;
    // Ink of the pixel 0..1 (PBM: 1 bit; PGM: 255 = none).
    double Ink(int x, int y) const;
};
Plane ReadPlane(const std::string &path);

std::vector<uint8_t> ReadBytes(const std::string &path);

// Plane files of an output directory (*.pbm, *.pgm), sorted by name.
std::vector<std::string> PlaneFiles(const std::string &directory);
// Preset names of the build's presets.json.
std::vector<std::string> PresetNames();

}  // namespace rendertest
