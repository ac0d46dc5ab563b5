// The methods and node readers take nodes as the loader leaves them:
// checked and in host order. The writer's output is little-endian, so a
// test hands its nodes over the same way.
#pragma once

#include <cstdint>

#include "halftone_node_writer.h"
#include "platform.h"
#include "table_store.h"

namespace testnode {

inline dbw::Bytes HostOrder(dbw::Bytes node) {
    if (HostIsBigEndian() && !node.empty()) {
        NodeCheck(node.data(), static_cast<uint32_t>(node.size()), true);
    }
    return node;
}

}  // namespace testnode
