/*
 * Builds the error for a failed library call from the call's name and the text for its status
 * code.
 */
#include "errors.h"

#include "status_text.h"

namespace inkrender {

RenderError LibraryError(const std::string &call, int32_t status) {
    return RenderError(kExitLibrary, call + " failed with " + inktools::StatusText(status),
                       "check that the database holds the tables of this print mode "
                       "(inkdb check, inkrender modes)");
}

}  // namespace inkrender
