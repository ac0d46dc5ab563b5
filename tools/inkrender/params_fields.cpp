/*
 * Describes the settable 16-bit members of DriverParams as a table of names, flags and byte
 * offsets, and reads or writes one through its entry. A caller looks an entry up by name and hands
 * it to SetParam or GetParam, which reach the member through its offset, so neither needs a case
 * per field. The table is built on first use and never changes afterwards.
 */
#include "params_fields.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace inkrender {

// The member name is both stringised and passed to offsetof, so a preset key cannot drift from the
// member it sets. The member has to be 16 bits wide, since the accessors copy exactly two bytes.
#define INK_FIELD(name, flag, help) \
    { #name, flag, offsetof(DriverParams, name), false, help }
#define INK_UNSIGNED_FIELD(name, flag, help) \
    { #name, flag, offsetof(DriverParams, name), true, help }

const std::vector<ParamField> &ParamFields() {
    static const std::vector<ParamField> fields = {
        INK_FIELD(modelId, "model", "printer model (print-mode table modelId + 1000)"),
        INK_FIELD(modeSelect1, "mode-select1", "print-mode key bits 0-4"),
        INK_FIELD(screenMode, "screen-mode", "print-mode key bits 5-13; 256 = HS matrix export"),
        INK_FIELD(screenOption, "screen-option", "print-mode key bits 14-15"),
        INK_FIELD(modeSelect2, "mode-select2", "second key of the print mode"),
        INK_FIELD(modeSelect3, "mode-select3", "third key of the print mode"),
        INK_FIELD(modeSelect4, "mode-select4", "fourth key of the print mode"),
        INK_FIELD(inputResolutionX, "input-resolution-x", "image pixels per inch across"),
        INK_FIELD(inputResolutionY, "input-resolution-y", "image pixels per inch down"),
        INK_FIELD(outputResolutionX, "output-resolution-x",
                  "dots per inch across (2 x input = doubled width)"),
        INK_FIELD(outputResolutionY, "output-resolution-y", "dots per inch down"),
        INK_FIELD(bandMode, "band-mode", "1 = lines come in bands of --band-height"),
        INK_UNSIGNED_FIELD(bandHeight, "band-height", "lines per band (0 = line by line)"),
        INK_FIELD(maxWidth, "max-width", "longest line in pixels (0 = the page width)"),
        INK_FIELD(colorAdjust, "color-adjust", "1 = the colour adjustments below are in force"),
        INK_FIELD(correctionChoice, "correction-choice", "colour correction table 0..3"),
        INK_FIELD(gamma, "gamma", "gamma in tenths: 10, 14, 18, 22, 32"),
        INK_FIELD(cyanBalance, "cyan-balance", "-50..50"),
        INK_FIELD(magentaBalance, "magenta-balance", "-50..50"),
        INK_FIELD(yellowBalance, "yellow-balance", "-50..50"),
        INK_FIELD(blackBalance, "black-balance", "-50..50"),
        INK_FIELD(density, "density", "-50..50"),
        INK_FIELD(rgbOutputMode, "rgb-output-mode", "1 = RGB output (cannot be printed)"),
        INK_FIELD(matrixOutput, "matrix-output", "1 = plain dither-matrix export"),
    };
    return fields;
}

#undef INK_FIELD
#undef INK_UNSIGNED_FIELD

// Compares the member name, not the flag, and is case-sensitive. The pointer leads into the static
// table, so it stays valid and must not be freed.
const ParamField *FindParamField(const std::string &name) {
    for (const ParamField &field : ParamFields()) {
        if (name == field.name) return &field;
    }
    return nullptr;
}

// Signed fields accept -32768..32767 and unsigned ones 0..65535. The check comes before the copy,
// so a rejected value leaves params untouched.
void SetParam(DriverParams &params, const ParamField &field, long value) {
    const long low = field.isUnsigned ? 0 : INT16_MIN;
    const long high = field.isUnsigned ? UINT16_MAX : INT16_MAX;
    if (value < low || value > high) {
        throw std::out_of_range(std::string(field.name) + " must lie in " + std::to_string(low) +
                                ".." + std::to_string(high));
    }
    // The cast keeps the low 16 bits: -50 is stored as 0xFFCE, which GetParam turns back into -50.
    const uint16_t bits = static_cast<uint16_t>(value);
    std::memcpy(reinterpret_cast<uint8_t *>(&params) + field.offset, &bits, sizeof bits);
}

int GetParam(const DriverParams &params, const ParamField &field) {
    uint16_t bits;
    std::memcpy(&bits, reinterpret_cast<const uint8_t *>(&params) + field.offset, sizeof bits);
    // Signedness matters here: the bits 0x9C40 read as 40000 in an unsigned field but as -25536 in
    // a signed one.
    return field.isUnsigned ? int(bits) : int(static_cast<int16_t>(bits));
}

}  // namespace inkrender
