// The command line: `inkrender IMAGE... -o DIR [flags]`, `inkrender --chart
// -o DIR`, `inkrender modes [--db FILE]`.
#pragma once

#include <string>

#include "settings.h"

namespace inkrender {

struct Command {
    enum Kind { kRender, kModes, kDone } kind = kDone;
    RenderSettings settings;  // kRender; kModes uses only `database`
    int exitCode = 0;         // kDone: help or the version was shown (0), or a bad command line
};

Command ParseCommandLine(int argc, char **argv);

}  // namespace inkrender
