// Named print set-ups (data/presets.json): DriverParams values, the input
// path and whether black comes from on-dot black.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "inkcommon.h"

namespace inkrender {

enum class InputPath {
    kDirect,  // pixels go to the library as they are (RGB, grey, palette, 1 bit)
    kRgb555,  // RGB packed to 16-bit 5-5-5 pixels through the library's lookup table
};

struct Preset {
    std::string name;
    std::string description;
    std::map<std::string, long> params;  // DriverParams field name -> value
    InputPath input = InputPath::kDirect;
    bool onDotBlack = false;
};

// Reads a presets file; throws RenderError (database exit status) naming the
// file and the faulty entry.
std::vector<Preset> LoadPresets(const std::string &path);

// The preset called `name`; throws RenderError listing the valid names.
const Preset &FindPreset(const std::vector<Preset> &presets, const std::string &name,
                         const std::string &path);

// Every field of `preset.params` stored into `params` (the others untouched).
void ApplyPreset(const Preset &preset, DriverParams &params);

const char *InputPathName(InputPath path);

}  // namespace inkrender
