/*
 * Looks up intended print colours by trilinear interpolation between lazily computed grid nodes.
 * At finds the cell of an RGB value and blends its eight corners along blue, then green, then red,
 * while Node fills in and caches each corner.
 */
#include "intended_grid.h"

#include <algorithm>

namespace render {
namespace {

constexpr int kCells = IntendedGrid::kNodes - 1;

struct Axis {
    int node;
    double fraction;
};

Axis AxisOf(uint8_t v) {
    const double position = v * (double(kCells) / 255.0);
    // The cap keeps node + 1 inside the grid: 255 lands on position 32, which becomes node 31 with
    // fraction 1. A value of 128 gives about 16.06, so node 16 and fraction 0.06.
    const int node = std::min(int(position), kCells - 1);
    return {node, position - node};
}

pm::Xyz Lerp(const pm::Xyz &a, const pm::Xyz &b, double t) {
    return {a.X + t * (b.X - a.X), a.Y + t * (b.Y - a.Y), a.Z + t * (b.Z - a.Z)};
}

}  // namespace

IntendedGrid::IntendedGrid(const pm::PrinterModel &model, const pm::InkSet &inks)
    : model_(model),
      inks_(inks),
      nodes_(size_t(kNodes) * kNodes * kNodes),
      ready_(nodes_.size(), 0) {}

const pm::Xyz &IntendedGrid::Node(int r, int g, int b) {
    const size_t i = (size_t(r) * kNodes + g) * kNodes + b;
    if (!ready_[i]) {
        const pm::Lab lab = pm::IntendedPrintLab(model_, inks_, double(r) / kCells,
                                                 double(g) / kCells, double(b) / kCells);
        nodes_[i] = pm::LabToXyz(lab, pm::D50White());
        ready_[i] = 1;
    }
    // The reference stays valid through further calls, because nodes_ is never resized after
    // construction.
    return nodes_[i];
}

pm::Xyz IntendedGrid::At(uint8_t r, uint8_t g, uint8_t b) {
    const Axis ar = AxisOf(r), ag = AxisOf(g), ab = AxisOf(b);
    pm::Xyz face[2];
    for (int dr = 0; dr < 2; ++dr) {
        const int nr = ar.node + dr;
        const pm::Xyz low =
            Lerp(Node(nr, ag.node, ab.node), Node(nr, ag.node, ab.node + 1), ab.fraction);
        const pm::Xyz high =
            Lerp(Node(nr, ag.node + 1, ab.node), Node(nr, ag.node + 1, ab.node + 1), ab.fraction);
        face[dr] = Lerp(low, high, ag.fraction);
    }
    return Lerp(face[0], face[1], ar.fraction);
}

}  // namespace render
