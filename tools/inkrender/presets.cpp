/*
 * Loads named print-mode presets from a JSON file, finds one by name and copies its values into
 * DriverParams. Field names and ranges are checked while loading, so applying a preset later needs
 * no checks of its own. Parsing helpers throw plain exceptions, which LoadPresets turns into one
 * RenderError naming the file.
 */
#include "presets.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "errors.h"
#include "params_fields.h"

namespace inkrender {

namespace {

RenderError PresetFileError(const std::string &path, const std::string &what) {
    return RenderError(kExitDatabase, path + ": " + what,
                       "fix the presets file or give the print mode with --model and the mode "
                       "flags");
}

// The match is exact and case-sensitive; other text is refused rather than taken as direct.
InputPath ParseInputPath(const std::string &text, const std::string &where) {
    if (text == "direct") return InputPath::kDirect;
    if (text == "rgb555") return InputPath::kRgb555;
    throw std::runtime_error(where + ": input \"" + text + "\" is neither direct nor rgb555");
}

Preset ParsePreset(const nlohmann::json &entry, size_t index) {
    Preset preset;
    const std::string where = "preset " + std::to_string(index);
    // A missing name throws here, while the other keys fall back to defaults.
    preset.name = entry.at("name").get<std::string>();
    preset.description = entry.value("description", std::string());
    const nlohmann::json params = entry.value("params", nlohmann::json::object());
    for (const auto &item : params.items()) {
        const ParamField *field = FindParamField(item.key());
        if (!field) {
            throw std::runtime_error(preset.name + ": params: \"" + item.key() +
                                     "\" is no DriverParams field a driver sets");
        }
        preset.params[item.key()] = item.value().get<long>();
        // A throwaway struct lets SetParam test the range at load time: 40000 passes for
        // bandHeight but is refused for gamma.
        DriverParams probe{};
        SetParam(probe, *field, preset.params[item.key()]);  // range check
    }
    preset.input = ParseInputPath(entry.value("input", std::string("direct")), preset.name);
    preset.onDotBlack = entry.value("onDotBlack", false);
    if (preset.name.empty()) throw std::runtime_error(where + ": empty name");
    return preset;
}

}  // namespace

// One bad entry rejects the whole file, so callers never see a partial list.
std::vector<Preset> LoadPresets(const std::string &path) {
    std::ifstream in(path);
    if (!in) throw PresetFileError(path, "cannot open the presets file");
    std::vector<Preset> presets;
    try {
        // The arguments after the stream mean no callback, exceptions on, and comments in the file
        // ignored.
        const nlohmann::json document = nlohmann::json::parse(in, nullptr, true, true);
        const nlohmann::json &list = document.at("presets");
        for (size_t i = 0; i < list.size(); ++i) {
            try {
                presets.push_back(ParsePreset(list.at(i), i));
            } catch (const std::exception &e) {
                // Puts the entry's index in front, which locates an entry even when its name is
                // missing.
                throw std::runtime_error("preset " + std::to_string(i) + ": " + e.what());
            }
        }
    } catch (const std::exception &e) {
        throw PresetFileError(path, e.what());
    }
    return presets;
}

// Returns a reference into presets, which must outlive its use. The first of several equal names
// wins.
const Preset &FindPreset(const std::vector<Preset> &presets, const std::string &name,
                         const std::string &path) {
    std::string names;
    for (const Preset &preset : presets) {
        if (preset.name == name) return preset;
        // Names passed over are collected so that the error can list the choices.
        names += (names.empty() ? "" : ", ") + preset.name;
    }
    throw RenderError(kExitDatabase, "unknown preset \"" + name + "\" in " + path,
                      "choose one of: " + (names.empty() ? std::string("(none)") : names));
}

// Writes only the fields the preset names and keeps the others, so values meant to override the
// preset must be set afterwards. The lookup is dereferenced unchecked because ParsePreset admits
// known names only.
void ApplyPreset(const Preset &preset, DriverParams &params) {
    for (const auto &[name, value] : preset.params) SetParam(params, *FindParamField(name), value);
}

const char *InputPathName(InputPath path) {
    return path == InputPath::kRgb555 ? "rgb555" : "direct";
}

}  // namespace inkrender
