// The printer model: paper and ink colours, dot gain and ink mixing, from
// which the default database's tables are computed and by which inkrender
// draws its print preview. Floating point; tools only. docs/printer-model.md
// describes the model, its data and the equations.
//
// Mixing is Yule–Nielsen-corrected Neugebauer over XYZ: the Demichel weights
// of the inks' effective coverages weight the primaries' XYZ^(1/n).
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "colorimetry.h"

namespace pm {

// Ink channel k is the k-th ink of the colour tables.
enum InkChannel : int {
    kCyan = 0,
    kMagenta = 1,
    kYellow = 2,
    kBlack = 3,
    kLightCyan = 4,
    kLightMagenta = 5,
    kLightBlack = 6,
    kInkChannels = 7
};

// Which inks a printer has, by channel count: 1 (black only), 4, 6 or 7.
struct InkSet {
    int channels = 4;
    bool Has(int channel) const;  // channel 0..6 present in this set
    bool Valid() const;           // channels is 1, 4, 6 or 7
};

struct InkProperties {
    std::string name;             // "cyan", "light cyan", ...
    Lab solid;                    // full coverage on paper
    double tvi50 = 0;             // tone value increase at 50 % nominal, 0..0.25
    uint8_t srgb[3] = {0, 0, 0};  // display colour for legends
};

class PrinterModel {
  public:
    // Reads data/printer-model.json. Throws std::runtime_error with a
    // message naming the file and the field on any fault.
    static PrinterModel LoadFile(const std::string &path);
    static PrinterModel FromJsonText(const std::string &text, const std::string &origin);
    // Same from parsed JSON; `origin` names it in messages.
    static PrinterModel FromJson(const nlohmann::json &model, const std::string &origin);

    Lab Paper() const;
    Xyz PaperXyz() const;
    const InkProperties &Ink(int channel) const;  // channel 0..6
    double YuleNielsenN() const;
    double TotalInkLimit(const InkSet &set) const;  // sum of nominal coverages, e.g. 3.0
    // The darkest neutral (a* = b* = 0) the set prints within its limit:
    // full black with grey-balanced cyan, magenta and yellow using the rest
    // of the limit; the black solid for a black-only set. Computed at load.
    Lab BlackPoint(const InkSet &set) const;
    Xyz BlackPointXyz(const InkSet &set) const;

    // Effective area of one ink for a nominal coverage 0..1 (mechanical
    // dot gain; monotonic, 0 -> 0, 1 -> 1).
    double EffectiveCoverage(int channel, double nominal) const;
    // The inverse: the nominal coverage that gives `effective`.
    double NominalCoverage(int channel, double effective) const;
    // d effective / d nominal at a nominal coverage.
    double DotGainSlope(int channel, double nominal) const;

    // The colour of a printed area. `effective` holds kInkChannels coverages
    // 0..1 already through EffectiveCoverage (absent inks 0).
    Xyz Mix(const std::array<double, kInkChannels> &effective) const;
    // Same from nominal coverages.
    Xyz Print(const std::array<double, kInkChannels> &nominal) const;

    // The Yule–Nielsen domain, for averaging over an area: YnOf gives
    // XYZ^(1/n) of a mix, which is linear in the Demichel weights and so may
    // be averaged over the dots of an area; FromYn turns an average back.
    std::array<double, 3> YnOf(const std::array<double, kInkChannels> &effective) const;
    Xyz FromYn(const std::array<double, 3> &yn) const;

    // Neugebauer primary `mask` (bit k: ink channel k at full coverage).
    Xyz Primary(int mask) const;
    // Whether primary `mask` is a measured overprint of the data.
    bool IsMeasured(int mask) const;

  private:
    struct Overprint {
        int mask = 0;
        Xyz xyz;
    };
    void BuildPrimaries();
    void FindBlackPoints();

    Lab paper_;
    Xyz paperXyz_;
    std::vector<InkProperties> inks_;  // kInkChannels entries
    std::vector<Overprint> overprints_;
    std::vector<Xyz> primaries_;  // 128 entries by ink bit mask
    std::array<std::array<double, 3>, 128> primariesYn_{};
    double n_ = 1.8;
    std::array<double, 4> limits_{{1.0, 3.0, 3.2, 3.2}};  // sets of 1, 4, 6, 7 inks
    std::array<Xyz, 4> blackPoints_{};                    // same order
};

// Media-relative colorimetry with black-point compensation, the rendering
// intent the separation aims at and --compare measures against: sRGB white
// maps to the paper, sRGB black to the printer's darkest neutral. A
// black-only set aims at the neutral of the colour's luminance.
Lab IntendedPrintLab(const PrinterModel &model, const InkSet &set, double r, double g, double b);

}  // namespace pm
