// Readable names of the libraries' status codes, for messages of the tools.
#pragma once

#include <cstdint>
#include <string>

namespace inktools {

// "ERR_FILE (-138): a file failed to open, seek or read, or a table is
// missing"; "success (0)"; unknown negative codes are named as such.
std::string StatusText(int32_t status);
// Only the name and number: "ERR_FILE (-138)".
std::string StatusName(int32_t status);

}  // namespace inktools
