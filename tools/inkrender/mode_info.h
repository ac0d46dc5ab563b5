// What a print mode asks for, read the way the libraries read it: its
// planes with their inks, halftoning methods and dot depths.
#pragma once

#include <string>
#include <vector>

#include "inkcommon.h"
#include "inkscreen_tooling.h"  // MethodName, MethodIndexOfType
#include "print_mode.h"

namespace inkrender {

struct ModePlane {
    int plane = 0;  // plane number 0..7, which is also the ink channel
    int bitsPerDot = 0;
    int levels = 0;
    int halftoneType = 0;
    int methodIndex = -1;  // -1 when the type maps to no method
    int tableId = 0;
};

enum class HalftonePath {
    kLibrary,      // HT2Binary / HT2BinaryComponent
    kHsMatrix,     // screenMode 256: the HS dither matrices, screened here
    kPlainMatrix,  // matrixOutput 1: the plain dither matrices, screened here
};

struct ModeInfo {
    ModeRecord record{};
    std::vector<ModePlane> planes;  // the planes with a dot depth, in plane order
    HalftonePath path = HalftonePath::kLibrary;
    bool doubledWidth = false;  // two dots across per input pixel
    bool paired = false;        // a plane uses the paired-plane method
};

// Throws RenderError (library status) when the print mode cannot be read.
ModeInfo ReadModeInfo(const DriverParams &params);

// "cyan", "magenta", "yellow", "black", "light-cyan", "light-magenta", "light-black".
const char *InkName(int channel);

}  // namespace inkrender
