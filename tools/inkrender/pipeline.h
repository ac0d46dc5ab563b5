// One page through both libraries exactly as a driver drives them: colour
// context, halftone handle, then band by band and line by line from the
// scaled image rows to the plane files, the statistics and the preview.
// Memory is proportional to a band, never to the page. With more than one
// thread the bands go through a pipeline, a few in flight: while one band
// is read and scaled, the one before is converted (its rows split over one
// colour context a thread) and earlier ones are screened, each plane on a
// halftone handle of its own (paired planes share theirs) taking its bands
// in order, and written. The output is the same.
#pragma once

#include <string>

#include "image_source.h"
#include "inkcommon.h"
#include "page_report.h"
#include "presets.h"
#include "printer_model.h"
#include "progress.h"

namespace inkrender {

struct PageSetup {
    DriverParams params{};  // database named; maxWidth 0 = the page width
    InputPath input = InputPath::kDirect;
    bool onDotBlack = false;
    const pm::PrinterModel *model = nullptr;  // null: no preview
    bool compare = false;
    double previewDpi = 150;
    double viewingDistanceMm = 300;
    std::string directory;  // where the files go
    std::string prefix;     // put before every file name
    Progress *progress = nullptr;
    std::string label;  // for the progress bar
    int threads = 1;
};

// Renders `page` scaled to width × height pixels. `report` comes filled with
// the source and scaling fields; the rest is filled here. Throws RenderError.
void RenderPage(render::PageReader &page, int width, int height, const PageSetup &setup,
                PageReport &report);

}  // namespace inkrender
