/* The header's name of a status code, for the examples' error lines. */
#ifndef EXAMPLES_STATUS_NAME_H
#define EXAMPLES_STATUS_NAME_H

#include <stddef.h>

#include "inkcommon.h"

static const char *StatusName(long status) {
    static const long kCodes[] = {INK_ERR_PARAM, INK_ERR_NOMEM, INK_ERR_FILE,
                                  INK_ERR_COMPONENT_ONLY};
    static const char *const kNames[] = {"INK_ERR_PARAM", "INK_ERR_NOMEM", "INK_ERR_FILE",
                                         "INK_ERR_COMPONENT_ONLY"};
    size_t i = 0;
    while (i < sizeof kCodes / sizeof kCodes[0] && kCodes[i] != status) ++i;
    return i < sizeof kCodes / sizeof kCodes[0] ? kNames[i] : "unexpected result";
}

#endif /* EXAMPLES_STATUS_NAME_H */
