// A whole run: the database and print set-up resolved once, then every
// image (or the chart) page by page into the output directory.
#pragma once

#include "settings.h"

namespace inkrender {

// Returns the exit status; failures are thrown as RenderError.
int RunRender(const RenderSettings &settings);

}  // namespace inkrender
