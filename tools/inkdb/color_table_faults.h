// Rules of the colour library's table loading that both the check of each
// colour table and the check of each print mode's colour set-up name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "container_writer.h"

namespace inkdb {

// Why a grid refuses these node positions ("positions do not rise
// strictly"), or "" when it takes them.
std::string PositionFault(const uint8_t *positions, size_t count);

// Why the extended-record loader refuses the blob, with the status it
// answers, or "" when it takes it.
std::string ExtendedRecordFault(const dbw::Bytes &blob);

}  // namespace inkdb
