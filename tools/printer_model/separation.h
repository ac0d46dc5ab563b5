// The ink separation computed from the printer model: for every node of a
// colour table's grid (its R, G, B position values are sRGB values) the ink
// amounts that print IntendedPrintLab in the model. An ink amount a means
// the effective coverage a / 255; the halftone tone curves (tone_curves.h)
// undo the dot gain so that this holds on paper.
//
// The solve works on four drives, 0..1: cyan, magenta, yellow and black.
// A drive is the ink itself in a set without its light companion, and is
// split between the light and the dark ink in a set with one (InkSplit).
// Black comes from a grey-component replacement rule (GcrRule), then the
// three colour drives are solved for the aim within the total ink limit.
// With light inks the solve runs twice: first on the dark inks alone, which
// maps an aim outside the gamut onto its nearest printable colour, then with
// the light inks for that colour, starting from the first solve's drives
// (a drive prints the same tone either way). The first stage's gamut is
// smooth, the light inks' path is not, so the mapping stays continuous.
// docs/printer-model.md describes the rules.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "colorimetry.h"
#include "printer_model.h"

namespace pm {

// The positions of the default 17-node grid: 0, 16, ..., 240, 255.
std::vector<uint8_t> DefaultNodePositions();

// How one drive u (0..1) is shared between a dark ink and its light
// companion, in effective coverages. The pair always prints the tone
// (the transmission of the XYZ component the dark ink absorbs most) that
// the dark ink alone prints at coverage u, so a drive means the same
// darkness in every ink set:
//   u ≤ takeover:            light ink alone, reaching `lightPeak` at the
//                            takeover (which the tone match defines);
//   takeover < u < lightEnd: the dark ink ramps linearly from 0 to
//                            `lightEnd`, the light ink falls to fill in;
//   u ≥ lightEnd:            the dark ink alone at u.
struct InkSplit {
    double takeover = 0;
    double lightPeak = 0;
    double lightEnd = 1;
    std::vector<double> light;  // light coverage at u = i / (size − 1)
    double Dark(double u) const;
    double Light(double u) const;
};

// Black from the aim's grey component. The grey density of a colour is
// D = −ln max(R / Rp, G / Gp, B / Bp), with R, G, B its linear sRGB (D50)
// channels and p the paper's: the density of its least absorbed channel,
// so that a saturated colour has little and a grey all of its density in
// it (the narrower RGB channels tell a red from a dark grey better than
// X, Y and Z do); t = D / D(black point) runs from 0 at the paper
// to 1 at the black point. Black prints the share σ(t) of D: the black drive
// is the one whose print alone has the grey density σ(t) D, where
//   σ(t) = s0 + (s1 − s0) smoothstep((t − start) / (full − start))
// (s0 below `start`, s1 from `full` on) and s1 = D(black solid) / D(black
// point), so that black reaches its solid exactly at the black point. The
// defaults keep both the black and the rest of the grey density rising
// with t, so neither black nor the colour inks fall along the grey axis.
struct GcrRule {
    double start = 0.1;
    double full = 1;
    double startShare = 0;  // s0
    double endShare = 1;    // s1, set by InkDrive from the model
    double Share(double t) const;
};

// The separation's settings for an ink set (the documented defaults).
struct SeparationSettings {
    GcrRule gcr;
    double lightPeak = 0.8;  // light ink's effective coverage at the takeover
    double lightEnd = 0.75;  // drive (and dark coverage) where the light ink has gone
    // Weights of the lightness, chroma and hue differences in the solve's
    // distance: with the aim out of gamut the solve keeps hue first.
    double weightL = 1, weightC = 1, weightH = 4;
    static SeparationSettings For(const InkSet &set);
};

// The forward model of one ink set as the separation drives it.
class InkDrive {
  public:
    // With `lightInks` false the drives go to the dark inks alone (the
    // set's limit and black point still hold): the gamut-mapping stage.
    InkDrive(const PrinterModel &model, const InkSet &set,
             const SeparationSettings &settings = SeparationSettings(), bool lightInks = true);

    const PrinterModel &Model() const { return model_; }
    const InkSet &Set() const { return set_; }
    const SeparationSettings &Settings() const { return settings_; }
    // The split of drive 0 (cyan), 1 (magenta) or 3 (black); only for
    // drives whose light ink the set has.
    const InkSplit &Split(int drive) const { return splits_[drive]; }
    bool HasLight(int drive) const { return hasLight_[drive]; }
    bool HasAnyLight() const { return hasLight_[0] || hasLight_[1] || hasLight_[3]; }

    // Effective coverage of every channel for drives c, m, y, k.
    std::array<double, kInkChannels> Effective(const std::array<double, 4> &drive) const;
    Lab PrintLab(const std::array<double, 4> &drive) const;
    // Sum of the nominal coverages the drives need.
    double NominalTotal(const std::array<double, 4> &drive) const;
    double Limit() const { return limit_; }

    // The grey density of a colour (see GcrRule), and the black drive for
    // an aim by the GCR rule.
    double GreyDensity(const Xyz &xyz) const;
    double BlackFor(const Lab &aim) const;
    double BlackPointDensity() const { return blackPointDensity_; }

  private:
    const PrinterModel &model_;
    InkSet set_;
    SeparationSettings settings_;
    std::array<InkSplit, 4> splits_{};
    std::array<bool, 4> hasLight_{};
    double limit_ = 0;
    double blackPointDensity_ = 0;
    std::vector<double> blackDensity_;  // grey density of black drive i / (size − 1) alone
};

struct SeparatedNode {
    uint8_t r = 0, g = 0, b = 0;                  // the node's position values
    std::array<uint8_t, kInkChannels> amounts{};  // the table's ink amounts
    std::array<double, 4> drive{};                // solved drives c, m, y, k
    Lab aim;                                      // IntendedPrintLab of the node
    Lab printed;                                  // the model's print of the drives
    bool inGamut = false;                         // the solve met the aim exactly
};

struct SeparationTable {
    int channels = 0;
    std::vector<uint8_t> positions;
    // In table order: node (a, b, c) at a n² + b n + c, a indexing red.
    std::vector<SeparatedNode> nodes;
    // Planar node data: channel k's n³ amounts, then channel k + 1's.
    std::vector<uint8_t> Planar() const;
};

// The separation of an ink set of 4, 6 or 7 inks on a grid; throws
// std::invalid_argument for a black-only set (whose conversion is curves
// only) or positions that are empty or more than 64.
SeparationTable Separate(const PrinterModel &model, const InkSet &set,
                         const std::vector<uint8_t> &positions = DefaultNodePositions());
// Same with other settings than SeparationSettings::For(set).
SeparationTable Separate(const PrinterModel &model, const InkSet &set,
                         const std::vector<uint8_t> &positions, const SeparationSettings &settings);

}  // namespace pm
