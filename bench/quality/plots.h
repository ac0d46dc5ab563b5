// The pictures of a set: its radially averaged spectra, one panel per plane
// and one curve per level, and a contact sheet of its patches and ramps as
// printed, dots black on white at one pixel a dot.
#pragma once

#include <string>

#include "measure_sets.h"

namespace quality {

// Each throws std::runtime_error when the file cannot be written.
void DrawSpectra(const SetResult &set, const std::string &path);
void DrawContactSheet(const SetResult &set, const std::string &path);

}  // namespace quality
