/*
 * Joins the tool's name and the three version numbers with dots into one line.
 */
#include "version_text.h"

#include "inkcommon.h"

namespace inktools {

std::string VersionText(const std::string &tool) {
    return tool + " " + std::to_string(INK_VERSION_MAJOR) + "." +
           std::to_string(INK_VERSION_MINOR) + "." + std::to_string(INK_VERSION_PATCH);
}

}  // namespace inktools
