// Pieces of the binarise entry points that the tests reach directly.
#pragma once

#include <cstdint>

// Clears the dots of `count` columns from `column` in a line of dot data at
// `bitsPerDot` bits per dot; every other bit keeps its value.
void ClearDots(uint8_t *line, int32_t column, int32_t count, int32_t bitsPerDot);
