// The program's tables: quality.md for reading and quality.json with every
// figure and radially averaged spectrum for other programs.
#pragma once

#include <string>
#include <vector>

#include "measure_sets.h"

namespace quality {

// Both throw std::runtime_error when the file cannot be written.
void WriteMarkdown(const std::vector<SetResult> &sets, const std::vector<PublishedCheck> &checks,
                   const std::string &path);
void WriteJson(const std::vector<SetResult> &sets, const std::vector<PublishedCheck> &checks,
               const std::string &path);

}  // namespace quality
