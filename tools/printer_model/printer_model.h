// The printer model: paper and ink colours, dot gain and ink mixing, from
// which the default database's tables are computed and by which inkrender
// draws its print preview. Floating point; tools only.
//
// Mixing is Yule–Nielsen-corrected Neugebauer over XYZ: the Demichel weights
// of the inks' effective coverages weight the primaries' XYZ^(1/n).
#pragma once

#include <array>
#include <cstdint>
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
};

struct InkSpec {
    std::string name;  // "cyan", "light cyan", ...
    Lab solid;         // full coverage on paper
    double tvi50 = 0;  // tone value increase at 50 % nominal, 0..0.25
    uint8_t srgb[3] = {0, 0, 0};  // display colour for legends
};

class PrinterModel {
  public:
    // Reads data/printer-model.json. Throws std::runtime_error with a
    // message naming the file and the field on any fault.
    static PrinterModel LoadFile(const std::string &path);
    static PrinterModel FromJsonText(const std::string &text, const std::string &origin);

    Lab Paper() const;
    Xyz PaperXyz() const;
    const InkSpec &Ink(int channel) const;  // channel 0..6
    double YuleNielsenN() const;
    double TotalInkLimit(const InkSet &set) const;  // sum of nominal coverages, e.g. 3.0

    // Effective area of one ink for a nominal coverage 0..1 (mechanical
    // dot gain; monotonic, 0 -> 0, 1 -> 1).
    double EffectiveCoverage(int channel, double nominal) const;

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

  private:
    Lab paper_;
    std::vector<InkSpec> inks_;              // kInkChannels entries
    std::vector<Xyz> primaries_;             // 128 entries by ink bit mask
    std::array<std::array<double, 3>, 128> primariesYn_{};
    double n_ = 1.8;
    double limit4_ = 3.0, limit6_ = 3.2;
};

// Media-relative colorimetry with black-point compensation, the rendering
// intent the separation aims at and --compare measures against: sRGB white
// maps to the paper, sRGB black to the printer's darkest neutral.
Lab IntendedPrintLab(const PrinterModel &model, const InkSet &set, double r, double g,
                     double b);

}  // namespace pm
