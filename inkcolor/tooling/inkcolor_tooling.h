// What the tools may know of the colour library beyond its C interface.
#pragma once

#include <cstdint>

// The 256-entry input curve that a colour set-up uses when its print mode
// names none.
const uint8_t *DefaultInputCurve();
