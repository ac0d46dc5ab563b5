/*
 * Compiles both public headers as C and exits 1 when LayoutFailures() is nonzero.
 */
#include <stddef.h>
#include <stdio.h>

#include "inkcolor.h"
#include "inkscreen.h"
#include "layout_checks.inc"

int main(void) {
    int failures = LayoutFailures();
    if (failures) fprintf(stderr, "%d layout mismatches\n", failures);
    return failures ? 1 : 0;
}
