/*
 * Condenses the print mode chosen by the driver parameters into the planes that print, the way
 * they are screened and the output width. The table version is checked before the record is looked
 * up, and a failure of either throws, so a returned ModeInfo has a record that was read.
 */
#include "mode_info.h"

#include "errors.h"

namespace inkrender {

const char *InkName(int channel) {
    static const char *const names[] = {"cyan",       "magenta",       "yellow",     "black",
                                        "light-cyan", "light-magenta", "light-black"};
    return channel >= 0 && channel < 7 ? names[channel] : "extra";
}

ModeInfo ReadModeInfo(const DriverParams &params) {
    ModeInfo info;
    const int32_t version = ModeTableVersion(&params);
    if (version < 0) throw LibraryError("reading the print-mode table", version);
    const int16_t status = ModeRecordRead(&params, &info.record);
    if (status != 0) throw LibraryError("looking up the print mode", status);
    for (int p = 0; p < kPlaneCount; ++p) {
        const HalftonePlaneEntry &entry = info.record.planes[p];
        // Skipped planes leave gaps, so the plane number is stored and must not be taken from the
        // position in the list.
        if (entry.bitsPerDot == 0) continue;
        ModePlane plane;
        plane.plane = p;
        plane.bitsPerDot = entry.bitsPerDot;
        plane.levels = entry.levels;
        plane.halftoneType = entry.halftoneType;
        plane.methodIndex = MethodIndexOfType(entry.halftoneType);
        plane.tableId = entry.tableId;
        info.paired = info.paired || MethodSeesAllPlanes(plane.methodIndex);
        info.planes.push_back(plane);
    }
    // The screen mode is tested first and wins when matrixOutput is 1 as well.
    if (params.screenMode == INK_SCREEN_MODE_MATRIX_EXPORT) {
        info.path = HalftonePath::kHsMatrix;
    } else if (params.matrixOutput == 1) {
        info.path = HalftonePath::kPlainMatrix;
    }
    // Input 300 x 300 with output 600 x 300 is doubled width; output 600 x 600 is not.
    info.doubledWidth = params.outputResolutionX == 2 * params.inputResolutionX &&
                        params.inputResolutionY == params.outputResolutionY;
    return info;
}

}  // namespace inkrender
