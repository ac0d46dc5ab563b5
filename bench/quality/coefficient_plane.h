// One plane of coefficient-table diffusion driven straight through the
// library's method, on a flat field: the halftone the tables are searched
// and judged by, dot for dot what a page prints with the same table.
#pragma once

#include <cstdint>

#include "coefficient_tables.h"
#include "field.h"

namespace quality {

struct FlatTone {
    int16_t sixteenths = 0;  // the tone curve's value, 0 .. 4080
    int dotLevels = 2;       // 2 at one bit, 16 at four
};

// The paper fraction of every dot of a size × size flat field of `tone`,
// lines numbered from 0 as a page numbers them. Throws std::runtime_error
// when the method refuses the table.
Field PrintFlat(const dbw::CoefficientTable &table, FlatTone tone, int size);

}  // namespace quality
