// The plane nodes of the paired-plane method ("HTEDSEPTBL000" and
// "HTEDSEPTBL001") and its general tone-curve set "HTTCS000": checked item
// by item, and returned as views into the nodes.
#pragma once

#include <cstdint>

#include "halftone_nodes.h"

namespace pairplane {

enum class PlaneForm { kSeparate0, kSeparate1 };

// What one plane node provides, as views into the node.
struct GridTables {
    bool present = false;  // false for the dummy grid
    uint32_t levelCounts[2] = {0, 0};
    NodeArrayView levelLists;
    NodeArrayView cells;
};

struct PlaneTables {
    NoiseNode noise;
    WeightNode weights;
    int32_t codeCount = 0;
    NodeArrayView codeValues;
    bool hasPairThreshold = false;  // form 1, variant 0
    NodeArrayView pairThreshold;
    GridTables grid;
};

// Item 1 of a plane node: the pair's two plane numbers, each below 8.
bool ReadPair(const NodeView &node, uint8_t pair[2]);
// The form that the node's name gives; false for any other name.
bool ReadForm(const NodeView &node, PlaneForm *form);
// The whole plane node in the layout of `form`.
bool ReadPlaneTables(const NodeView &node, PlaneForm form, PlaneTables *out);

struct CurveTables {
    int32_t planeId = 0;
    int32_t fractionBits = 0;
    NodeArrayView samples;
};

// The whole "HTTCS000" node in its general form: 1 to 8 curves.
bool CurveSetValid(const NodeView &set);
// The first curve of the set for `plane`.
bool FindCurve(const NodeView &set, int32_t plane, CurveTables *out);

}  // namespace pairplane
