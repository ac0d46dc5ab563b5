// The line a tool prints for --version.
#pragma once

#include <string>

namespace inktools {

// "<tool> MAJOR.MINOR.PATCH", the version of the libraries it is built with.
std::string VersionText(const std::string &tool);

}  // namespace inktools
