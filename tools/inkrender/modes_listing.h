// `inkrender modes`: the presets and every print mode of the database, with
// their inks, halftoning methods and dot depths.
#pragma once

#include <iosfwd>
#include <string>

namespace inkrender {

// Throws RenderError when the database cannot be read.
void ListModes(const std::string &databaseOption, std::ostream &out);

}  // namespace inkrender
