// The table kinds the tool knows. A new kind defines its Section in its own
// file and adds one line here.
#include "section.h"

namespace inkdb {

Section PrintModeSection();
Section ColorTableSection();
Section HalftoneTableSection();

const std::vector<Section> &Sections() {
    static const std::vector<Section> sections = {
        PrintModeSection(),
        ColorTableSection(),
        HalftoneTableSection(),
    };
    return sections;
}

}  // namespace inkdb
