// Colour tables and extended identification records as stored in the
// database. A colour table is either plain node data of the default grid, or
// the head mark, a format byte and that format's header before the node data:
//   format 0: nothing (the default grid);
//   format 1: n, n node positions;
//   format 2: n, one unread byte, k, k lists of n positions.
// Shared by the colour library's loader, the database writer and its tool.
#pragma once

#include <cstdint>

constexpr uint8_t kColorTableHeadMark[4] = {0xFF, 0x00, 0xFF, 0x00};
constexpr int32_t kColorTableHeadMarkSize = 4;
constexpr int32_t kColorTableFormatOffset = 4;
constexpr uint8_t kColorTableFormatDefault = 0;
constexpr uint8_t kColorTableFormatListed = 1;
constexpr uint8_t kColorTableFormatVariants = 2;
// Formats 1 and 2: the node count follows the format byte.
constexpr int32_t kColorTableCountOffset = kColorTableFormatOffset + 1;
constexpr int32_t kColorTableListedPositionsOffset = kColorTableCountOffset + 1;
constexpr int32_t kColorTableUnreadOffset = kColorTableCountOffset + 1;
constexpr int32_t kColorTableVariantCountOffset = kColorTableCountOffset + 2;
constexpr int32_t kColorTableVariantListsOffset = kColorTableCountOffset + 3;
constexpr int32_t kColorTableMaxNodes = 64;

// The default grid: 17 nodes per axis at 0, 16, ..., 240, 255.
constexpr int32_t kDefaultGridNodes = 17;
constexpr int32_t kDefaultGridStep = 16;
constexpr uint8_t DefaultGridPosition(int32_t node) {
    return node >= kDefaultGridNodes - 1 ? 255 : static_cast<uint8_t>(node * kDefaultGridStep);
}

// Extended identification records: 88 bytes at id 1600 (correction choices 0
// and 1), 1601 (choice 2) or 1602 (choice 3). Little-endian fields.
constexpr uint16_t kExtendedRecordId = 1600;
constexpr int32_t kExtendedRecordIds = 3;
constexpr int32_t kExtendedRecordSize = 88;
constexpr int32_t kExtendedWord0Offset = 0;
constexpr int32_t kExtendedMarkerOffset = 2;
constexpr uint16_t kExtendedMarker = 84;  // readers refuse any other value
constexpr int32_t kExtendedProfileNameOffset = 28;
constexpr int32_t kExtendedProfileNameSize = 24;
constexpr int32_t kExtendedSearchKeyOffset = 76;
constexpr int32_t kExtendedSearchKey2Offset = 80;
constexpr int32_t kExtendedSearchResultOffset = 84;
constexpr int32_t kExtendedSearchResultSize = 4;
