// Colour-table sources and tone-curve generators computed from the printer
// model. See printer_model_generators.h and docs/printer-model.md.
#include "printer_model_generators.h"

#include <filesystem>
#include <stdexcept>

#include "array_generator.h"
#include "correction.h"
#include "inkcolor_tooling.h"
#include "json_fields.h"
#include "printer_model.h"
#include "section.h"
#include "separation.h"
#include "tone_curves.h"

namespace inkdb {

namespace {

// Computes separation nodes, correction nodes and tone curves for a database description, using a
// printer model where one is needed. Each source or generator checks its keys and named choices
// before the model is loaded and the result computed, and reports bad input with the place in the
// description. ResolvePrinterModelPaths is a separate pass over the whole description; it has to
// run before the sources are evaluated if relative model paths are to count from the base
// directory.
[[noreturn]] void Fail(const std::string &where, const std::string &what) {
    throw DescriptionError(where + ": " + what);
}

// The printer model a source or generator names in its "model" key.
pm::PrinterModel ModelOf(const json &recipe, const std::string &where) {
    const std::string at = where + ".model";
    if (!recipe.contains("model")) Fail(at, "missing (a printer-model file or an inline model)");
    const json &model = recipe.at("model");
    try {
        if (model.is_string()) return pm::PrinterModel::LoadFile(model.get<std::string>());
        if (model.is_object()) return pm::PrinterModel::FromJson(model, "inline model");
    } catch (const std::runtime_error &e) {
        // Loader errors are raised again with the place in the description, which the loader does
        // not know.
        Fail(at, e.what());
    }
    // Reached when the value is neither a text nor an object, such as a number or an array.
    Fail(at, "expected the path of a printer-model file or an inline model object");
}

// A null fallback makes the field required: "style" is read that way, while "aim" and "input" have
// defaults.
std::string TextField(const json &recipe, const char *key, const char *fallback,
                      const std::string &where) {
    if (!recipe.contains(key)) {
        if (fallback) return fallback;
        Fail(where + "." + key, "missing");
    }
    if (!recipe.at(key).is_string()) Fail(where + "." + key, "expected a text");
    return recipe.at(key).get<std::string>();
}

std::vector<int64_t> PrinterToneCurveValues(const json &recipe, const std::string &where) {
    RequireObject(recipe, where, {"generator", "model", "ink", "aim", "input"});
    const int ink =
        static_cast<int>(RequiredIntField(recipe, "ink", 0, pm::kInkChannels - 1, where));
    const std::string aimName = TextField(recipe, "aim", "coverage", where);
    pm::ToneAim aim;
    if (!pm::ToneAimNamed(aimName, &aim)) {
        Fail(where + ".aim", "unknown aim \"" + aimName + "\" (coverage, lightness)");
    }
    // Both conditions matter: coverage is open to every ink, lightness to ink 3 alone.
    if (aim == pm::ToneAim::kLightness && ink != pm::kBlack) {
        Fail(where + ".aim", "the lightness aim is for the black ink (3) of a black-only printer");
    }
    // "builtin": the colour library's default input curve, which a print
    // mode without the colour adjustments (and without input-curve flags,
    // as in a version-0 table) uses; "reverse": 255 − grey.
    const std::string input = TextField(recipe, "input", "reverse", where);
    if (input != "reverse" && input != "builtin") {
        Fail(where + ".input", "unknown input curve \"" + input + "\" (reverse, builtin)");
    }
    // Since the aim defaults to coverage, a recipe asking for the builtin curve must also name the
    // lightness aim.
    if (input == "builtin" && aim != pm::ToneAim::kLightness) {
        Fail(where + ".input", "the input curve belongs to the lightness aim");
    }
    // A null curve stands for the "reverse" input.
    const uint8_t *curve = input == "builtin" ? DefaultInputCurve() : nullptr;
    const pm::PrinterModel model = ModelOf(recipe, where);
    return Guarded(where, [&] { return pm::PrinterToneCurve(model, ink, aim, curve); });
}

// Tells whether a "model" text inside this object is a printer-model path, so that texts under the
// same key elsewhere stay untouched. The key is the name the object is stored under.
bool IsModelUser(const json &object, const std::string &key) {
    if (key == "separation" || key == "correction") return true;
    return object.contains("generator") && object.at("generator") == "printerToneCurve";
}

void ResolveIn(json &value, const std::string &key, const std::filesystem::path &base) {
    if (value.is_array()) {
        // Array items have no name of their own, so they are recognised only by their generator.
        for (json &item : value) ResolveIn(item, "", base);
        return;
    }
    if (!value.is_object()) return;
    if (IsModelUser(value, key) && value.contains("model") && value.at("model").is_string()) {
        const std::filesystem::path path(value.at("model").get<std::string>());
        // Absolute paths are kept. With base "db", the path "p.json" becomes "db/p.json".
        if (path.is_relative()) value["model"] = (base / path).string();
    }
    for (auto &item : value.items()) ResolveIn(item.value(), item.key(), base);
}

}  // namespace

dbw::Bytes SeparationSourceNodes(const json &source, const std::vector<uint8_t> &positions,
                                 const std::string &where) {
    RequireObject(source, where, {"model", "inks"});
    const int inks = static_cast<int>(RequiredIntField(source, "inks", 1, 7, where));
    if (inks == 1) {
        Fail(where + ".inks",
             "a black-only printer has no separation table (its conversion is curves only; "
             "use printerToneCurve with the lightness aim)");
    }
    // The range check above still lets 2, 3 and 5 through; they are refused here, while 1 has
    // already had its own message.
    if (inks != 4 && inks != 6 && inks != 7) Fail(where + ".inks", "expected 4, 6 or 7");
    const pm::PrinterModel model = ModelOf(source, where);
    return FromWriter(where,
                      [&] { return pm::Separate(model, pm::InkSet{inks}, positions).Planar(); });
}

dbw::Bytes CorrectionSourceNodes(const json &source, const std::vector<uint8_t> &positions,
                                 const std::string &where) {
    RequireObject(source, where, {"model", "style"});
    const std::string name = TextField(source, "style", nullptr, where);
    pm::CorrectionStyle style;
    if (!pm::CorrectionStyleNamed(name, &style)) {
        Fail(where + ".style", "unknown style \"" + name + "\" (neutral, vivid, soft)");
    }
    // The model is optional and loaded only so that a bad one is reported. The nodes depend on the
    // style and positions alone.
    if (source.contains("model")) ModelOf(source, where);
    return pm::CorrectionNodes(style, positions);
}

json ResolvePrinterModelPaths(json description, const std::string &baseDirectory) {
    // With an empty base directory the description comes back unchanged.
    if (!baseDirectory.empty()) ResolveIn(description, "", std::filesystem::path(baseDirectory));
    return description;
}

// IsModelUser tests for this same name, so renaming the generator here alone would leave its
// relative model paths unresolved.
ArrayGenerator PrinterToneCurveGenerator() { return {"printerToneCurve", PrinterToneCurveValues}; }

}  // namespace inkdb
