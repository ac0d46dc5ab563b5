// Print-mode tables in the database tool (blob type 8, id model + 1000).
#pragma once

#include <iosfwd>
#include <vector>

#include "container_writer.h"

namespace inkdb {

// Prints the print modes of every model as a table, one row per record.
void ListPrintModes(const std::vector<dbw::BlobEntry> &entries, std::ostream &out);

}  // namespace inkdb
