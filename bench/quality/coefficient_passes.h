// The search of a whole family of coefficient tables, pass by pass over its
// levels, and the settings each dot depth is searched with.
#pragma once

#include <vector>

#include "coefficient_description.h"
#include "coefficient_search.h"

namespace quality {

constexpr int kFirstLevel = 1, kLastLevel = 254;  // 0 and 255 print blank and solid
constexpr double kAnisotropyTarget = -12;         // dB, at every level and tone

SearchSettings SettingsOf(const CoefficientFamily &family, uint32_t seed);

// The entries found for `levels` (indexed by level; the others are left
// unsearched), on up to `jobs` threads. Three passes: every level on its
// own; every level again from its own and its neighbours' winners; and,
// with a larger budget, the levels still above the anisotropy target
// somewhere. Each level reads only the passes before, so the result does
// not depend on `jobs`.
std::vector<LevelResult> SearchFamily(const CoefficientFamily &family,
                                      const std::vector<int> &levels, uint32_t seed, int jobs);

}  // namespace quality
