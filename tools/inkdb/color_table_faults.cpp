/*
 * These functions turn loading rules into text, where an empty string means the data is taken and
 * anything else names the first rule broken.
 */
#include "color_table_faults.h"

#include "byte_order.h"
#include "formats/color_table_format.h"

namespace inkdb {

std::string PositionFault(const uint8_t *positions, size_t count) {
    if (count < 2) return "fewer than 2 node positions";
    // The count test above keeps count - 1 from wrapping and both reads inside the array.
    if (positions[0] != 0 || positions[count - 1] != 255)
        return "positions do not run from 0 to 255";
    for (size_t i = 1; i < count; ++i) {
        // Equal neighbours are refused too: 0, 128, 128, 255 fails at i = 2.
        if (positions[i - 1] >= positions[i]) return "positions do not rise strictly";
    }
    return "";
}

std::string ExtendedRecordFault(const dbw::Bytes &blob) {
    if (blob.size() < static_cast<size_t>(kExtendedRecordSize)) {
        return std::to_string(blob.size()) + " bytes, shorter than " +
               std::to_string(kExtendedRecordSize) + " (refused with ERR_FILE)";
    }
    const uint16_t marker = LoadLe16(blob.data() + kExtendedMarkerOffset);
    if (marker == kExtendedMarker) return "";
    return "the word at offset " + std::to_string(kExtendedMarkerOffset) + " is " +
           std::to_string(marker) + ", not " + std::to_string(kExtendedMarker) +
           " (refused with ERR_PARAM)";
}

}  // namespace inkdb
