/*
 * Turns status codes into message text from one switch, and makes the short form by cutting the
 * long one, so the two cannot disagree on name or number.
 */
#include "status_text.h"

#include "inkcommon.h"

namespace inktools {

namespace {

const char *StatusMeaning(int32_t status) {
    switch (status) {
        case ERR_PARAM:
            return "ERR_PARAM (-128): bad argument, unsupported case or malformed table";
        case ERR_NOMEM:
            return "ERR_NOMEM (-108): out of memory";
        case ERR_FILE:
            return "ERR_FILE (-138): a file failed to open, seek or read, or a table is missing";
        case ERR_COMPONENT_ONLY:
            return "ERR_COMPONENT_ONLY (-200): the print mode needs the paired-plane "
                   "initialisation";
        case -412:
            return "ERR_SKIP_PLANE (-412): plane skipped";
        default:
            // Null means no entry here, which leaves StatusText to judge the code by its sign.
            return nullptr;
    }
}

}  // namespace

std::string StatusText(int32_t status) {
    if (const char *meaning = StatusMeaning(status)) return meaning;
    if (status >= 0) return "success (" + std::to_string(status) + ")";
    return "unknown status (" + std::to_string(status) + ")";
}

}  // namespace inktools

namespace inktools {

std::string StatusName(int32_t status) {
    const std::string text = StatusText(status);
    // Relies on each text closing its number with the first ')': a parenthesis inside a name would
    // cut the result too early.
    const size_t end = text.find(')');
    return end == std::string::npos ? text : text.substr(0, end + 1);
}

}  // namespace inktools
