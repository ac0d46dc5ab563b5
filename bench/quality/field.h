// A plane of values in [0, 1], row-major: the paper fraction of printed dots
// (1 = paper, 0 = full ink) or the input they were printed from, in the same
// terms so that printed − input is the error.
#pragma once

#include <cstddef>
#include <vector>

namespace quality {

struct Field {
    int width = 0, height = 0;
    std::vector<double> values;

    Field() = default;
    Field(int w, int h, double fill = 0) : width(w), height(h), values(size_t(w) * h, fill) {}
    double &At(int x, int y) { return values[size_t(y) * width + x]; }
    double At(int x, int y) const { return values[size_t(y) * width + x]; }
};

// A square of a field: columns x0 .. x0 + size − 1, rows y0 .. y0 + size − 1.
struct Region {
    int x0 = 0, y0 = 0, size = 0;
};

// The square of `size` in the middle of `field`.
inline Region CentralRegion(const Field &field, int size) {
    return {(field.width - size) / 2, (field.height - size) / 2, size};
}

}  // namespace quality
