/*
 * Compiles both public headers as C++ and exits 1 when LayoutFailures() is nonzero.
 */
#include <cstddef>
#include <cstdio>

#include "inkcolor.h"
#include "inkscreen.h"
#include "layout_checks.inc"

int main() {
    int failures = LayoutFailures();
    if (failures) std::fprintf(stderr, "%d layout mismatches\n", failures);
    return failures ? 1 : 0;
}
