// The colour set-up of every selectable print mode, run through the colour
// library as a driver runs it. WC4Init reports every table it cannot load
// as out of memory; a refused set-up is therefore taken apart table by
// table, so that each line names the mode, the table and the rule.
#pragma once

#include <vector>

#include "container_writer.h"
#include "section.h"

namespace inkdb {

// Adds a line for every print mode whose colour set-up the library refuses.
void CheckColorSetUps(const std::vector<dbw::BlobEntry> &entries, CheckReport &report);

}  // namespace inkdb
