// Fuzzed bytes taken as a halftone node: kept only when they pass the same
// check the table store applies at load, so a method sees what a loaded
// table could hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "byte_order.h"
#include "node.h"
#include "table_store.h"

inline std::vector<uint8_t> CheckedNode(const uint8_t *data, size_t size) {
    if (size < 4 || LoadLe32(data) != kNodeMagic) return {};
    std::vector<uint8_t> node(data, data + size);
    NodeView view;
    if (NodeCheck(node.data(), static_cast<uint32_t>(size), false) != 0 ||
        !NodeOpen(node.data(), static_cast<uint32_t>(size), &view)) {
        return {};
    }
    return node;
}
