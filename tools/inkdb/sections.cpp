// The table kinds the tool knows. A new kind defines its Section in its own
// file and adds one line here.
#include "section.h"

namespace inkdb {

Section PrintModeSection();
Section ColorTableSection();

const std::vector<Section> &Sections() {
    static const std::vector<Section> sections = {
        PrintModeSection(),
        ColorTableSection(),
    };
    return sections;
}

}  // namespace inkdb
