// Print-mode tables in the database tool (blob type 8, id model + 1000).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "container_writer.h"
#include "mode_table_writer.h"

namespace inkdb {

// Prints the print modes of every model as a table, one row per record.
void ListPrintModes(const std::vector<dbw::BlobEntry> &entries, std::ostream &out);
// The records of every readable print-mode table.
size_t PrintModeCount(const std::vector<dbw::BlobEntry> &entries);

// A record that some print mode selects: the first of its table with its
// key, under a key that the key fields can produce.
struct SelectableMode {
    int16_t model;
    int32_t record;
    dbw::ModeKeyFields key;  // fields outside the table's packing are 0
};

// Every selectable record of every readable print-mode table, in file order.
std::vector<SelectableMode> SelectableModes(const std::vector<dbw::BlobEntry> &entries);
// "print modes of model 3 (blob 1003)", as the print-mode checks name it.
std::string PrintModeTableName(int16_t model);
// "record 2 (screenMode 2, modeSelect2 1)": the record and its non-zero key fields.
std::string SelectableModeText(const SelectableMode &mode);

}  // namespace inkdb
