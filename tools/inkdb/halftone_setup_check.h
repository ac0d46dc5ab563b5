// The halftone set-up of every selectable print mode, run through the
// halftoning library as a driver runs it. A halftone table is judged only by
// the methods that read it, in the way they read it.
#pragma once

#include <vector>

#include "container_writer.h"
#include "section.h"

namespace inkdb {

// Adds a line for every print mode whose halftone set-up the library refuses,
// naming the table, plane or record at fault.
void CheckHalftoneSetUps(const std::vector<dbw::BlobEntry> &entries, CheckReport &report);

}  // namespace inkdb
