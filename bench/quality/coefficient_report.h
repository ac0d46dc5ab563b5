// The figures of a family's entries, in Markdown: every table level at the
// tones the search judges it by, and every plane at the ink amounts
// inkquality prints, through the plane's own curve and tile.
#pragma once

#include <ostream>

#include "coefficient_description.h"
#include "coefficient_search.h"

namespace quality {

void WriteFamilyReport(const CoefficientFamily &family, const SearchSettings &settings, int jobs,
                       std::ostream &out);

}  // namespace quality
