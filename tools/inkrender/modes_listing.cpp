/*
 * Prints the presets and then the print modes of a database as text, each mode headed by the flags
 * that select it. ListModes locates the files, prints the presets, and only then loads the
 * database as JSON and walks its tables, records and planes. Presets therefore still appear when
 * the database cannot be decoded. JSON keys that are absent read as 0 or empty.
 */
#include "modes_listing.h"

#include <fstream>
#include <iomanip>
#include <iterator>
#include <ostream>

#include "commands.h"
#include "database.h"
#include "errors.h"
#include "mode_info.h"
#include "params_fields.h"
#include "presets.h"

namespace inkrender {

namespace {

// A failure in the dump is rethrown as a RenderError with the database exit status, the path and a
// command to try next.
nlohmann::json DumpOf(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const dbw::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        return inkdb::DumpDatabase(bytes);
    } catch (const std::exception &e) {
        throw RenderError(kExitDatabase, "cannot read the print modes of " + path + ": " + e.what(),
                          "run inkdb check " + path);
    }
}

std::string PresetMode(const Preset &preset) {
    std::string text;
    for (const char *name : {"modelId", "modeSelect1", "screenMode", "screenOption", "matrixOutput",
                             "inputResolutionX", "outputResolutionX"}) {
        const auto found = preset.params.find(name);
        const long value = found == preset.params.end() ? 0 : found->second;
        // Zero and absent look the same here and are left out, except for the model: a preset with
        // modelId 1 and screenMode 0 starts "modelId=1" and shows no screenMode.
        if (value == 0 && std::string(name) != "modelId") continue;
        text += std::string(text.empty() ? "" : " ") + name + "=" + std::to_string(value);
    }
    text += std::string(" input=") + InputPathName(preset.input);
    if (preset.onDotBlack) text += " on-dot-black";
    return text;
}

void ListPresets(const DatabaseFiles &files, std::ostream &out) {
    if (files.presets.empty()) {
        out << "Presets: none (no presets.json beside " << files.path << ")\n\n";
        return;
    }
    out << "Presets (" << files.presets << "):\n";
    for (const Preset &preset : LoadPresets(files.presets)) {
        // setw holds for one field only, so it is repeated, while left stays in force. The empty
        // string padded to 18 lines the second row up under the description; a longer name is not
        // cut and pushes its description right.
        out << "  " << std::left << std::setw(18) << preset.name << preset.description << "\n"
            << "  " << std::setw(18) << "" << PresetMode(preset) << "\n";
    }
    out << "\n";
}

// The position in the record's plane array is also the ink channel, and the method is worked out
// from the halftone type.
std::string PlaneText(const nlohmann::json &plane, int index) {
    const int type = plane.value("halftoneType", 0);
    const int method = MethodIndexOfType(type);
    return std::string(InkName(index)) + ": " + MethodName(method) + " (type " +
           std::to_string(type) + ", method " + std::to_string(method) + "), " +
           std::to_string(plane.value("bitsPerDot", 0)) + " bit, " +
           std::to_string(plane.value("levels", 0)) + " levels";
}

void ListRecord(const nlohmann::json &record, std::ostream &out) {
    out << "  --mode-select1 " << record.value("modeSelect1", 0) << " --screen-mode "
        << record.value("screenMode", 0);
    if (record.value("screenOption", 0))
        out << " --screen-option " << record.value("screenOption", 0);
    out << "  \"" << record.value("profileName", std::string()) << "\"\n";
    const nlohmann::json planes = record.value("planes", nlohmann::json::array());
    // Counts unused planes too, since the index selects the ink name; numbering only the printed
    // planes would shift the names.
    for (size_t i = 0; i < planes.size(); ++i) {
        if (planes[i].value("bitsPerDot", 0) == 0) continue;
        out << "      " << PlaneText(planes[i], int(i)) << "\n";
    }
}

}  // namespace

void ListModes(const std::string &databaseOption, std::ostream &out) {
    const DatabaseFiles files = LocateDatabase(databaseOption);
    out << "Database: " << files.path << "\n\n";
    ListPresets(files, out);
    const nlohmann::json dump = DumpOf(files.path);
    out << "Print modes (any resolution; doubled width when --output-resolution-x is twice\n"
           "--input-resolution-x; --matrix-output 1 exports the plain dither matrices):\n";
    // A table list or record list that is absent becomes an empty array, so it prints nothing.
    for (const nlohmann::json &table : dump.value("printModes", nlohmann::json::array())) {
        out << "Model " << table.value("model", 0) << " (--model " << table.value("model", 0)
            << "):\n";
        for (const nlohmann::json &record : table.value("records", nlohmann::json::array())) {
            ListRecord(record, out);
        }
    }
}

}  // namespace inkrender
