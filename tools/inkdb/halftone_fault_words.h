// Words for the halftoning library's refusals whose fault records name only
// the method: what the method asks of its plane or its tone curves that the
// plane entry or the table does not give, as far as their shape tells.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "container_writer.h"
#include "print_mode.h"

namespace inkdb {

// The first halftone table with `id`, as the library finds it; null when
// there is none.
const dbw::Bytes *FindHalftoneTable(const std::vector<dbw::BlobEntry> &entries, int32_t id);

struct RefusedPlane {
    const HalftonePlaneEntry &entry;
    int32_t method;
    const dbw::Bytes *table;  // the plane's table, null when it names none
    bool doubledWidth;        // set up for doubled-width output
    bool exportsMatrices;     // set up to hand its matrices out, not to binarize
};

// "3 levels do not fit 1 bit per dot, which holds at most 2", "ordered
// dither takes 8 x 8 matrices, and halftone table 20 holds 4 x 4 ones", or
// at least which table the method did not take.
std::string PlaneRefusalText(const RefusedPlane &plane);

// What is wrong with the tone curve (or curve set) that `method` reads for
// `plane` from the common table: "not in the table", or at least which
// method did not take it.
std::string CurveRefusalText(const dbw::Bytes *commonTable, int32_t method, int32_t plane);

}  // namespace inkdb
