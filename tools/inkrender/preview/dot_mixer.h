// The per-dot half of the print simulation: dot gain from the four
// neighbours of each dot, then the inks' mix in the Yule–Nielsen domain,
// summed into preview blocks. Works on three rows of unpacked codes per plane.
#pragma once

#include <cstdint>
#include <vector>

#include "printer_model.h"

namespace render {

// How the dots of one plane spread. A dot's effective coverage depends only on
// its own code and the sum of its four neighbours' codes, so each plane has a
// small set of states with one coverage each.
struct PlaneSpread {
    int maxCode = 1;                // levels − 1
    int sumRange = 5;               // neighbour code sums 0 .. 4·maxCode
    std::vector<uint16_t> stateOf;  // [code · sumRange + sum] -> state
    std::vector<float> coverageOf;  // [state] -> effective coverage
};

// The share of a dot's uncovered part that ink of covered neighbours reaches:
// a random 50 % pattern then averages the model's effective coverage at 0.5.
double GainShareFor(const pm::PrinterModel &model, int channel);

// Coverage of a dot = c + g·(1 − c)·(mean nominal coverage of the 4 neighbours).
PlaneSpread MakePlaneSpread(int levels, double gainShare);

class DotMixer {
  public:
    DotMixer(const pm::PrinterModel &model, const std::vector<int> &channels,
             std::vector<PlaneSpread> spreads, int width);

    // Rows of codes padded by one zero code on each side (dot x at index x+1),
    // one per plane. Adds the Yule–Nielsen values of the dots of `cur` to
    // `blockSums` (three per block of `blockX` dots).
    void AddRow(const std::vector<const uint8_t *> &up, const std::vector<const uint8_t *> &cur,
                const std::vector<const uint8_t *> &down, int blockX, double *blockSums);

  private:
    void ChooseTableGroup();
    void BuildTable(const pm::PrinterModel &model, const std::vector<int> &channels);

    std::vector<PlaneSpread> spreads_;
    int width_;
    // Planes whose joint states index the table, and planes interpolated per dot.
    std::vector<int> tablePlanes_, lerpPlanes_;
    std::vector<uint32_t> strides_;  // of tablePlanes_
    // [joint state][corner of the lerp planes][X, Y, Z] Yule–Nielsen values.
    std::vector<float> table_;
    std::vector<uint32_t> stateRow_;
    std::vector<std::vector<float>> coverageRows_;  // one per lerp plane
};

}  // namespace render
