/*
 * Renders one page by passing bands of rows through four steps: read and scale, convert to ink
 * amounts, screen to dots, and finish into plane files, statistics and the preview. Run fixes the
 * set-up order, because buffers and outputs are sized from the colour stage, the route and the
 * screens; after that the band scheduler calls the steps. Each band lives in a slot whose buffers
 * carry it from step to step. Colour contexts and stage times belong to a worker, and each screen
 * to one handle, so threads do not share them.
 */
#include "pipeline.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "band_scheduler.h"
#include "color_stage.h"
#include "errors.h"
#include "halftone_stage.h"
#include "plane_writer.h"
#include "preview.h"

namespace inkrender {

namespace {

using Clock = std::chrono::steady_clock;
using inktools::BandStep;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Adds the time from construction to destruction to a stage's total.
class StageTimer {
  public:
    explicit StageTimer(double &total) : total_(total), start_(Clock::now()) {}
    ~StageTimer() { total_ += SecondsSince(start_); }

  private:
    // The total must outlive the timer and have no second thread adding to it, hence the separate
    // StageTimes of each worker.
    double &total_;
    Clock::time_point start_;
};

// A band of rows in one layout; empty when the page does not need it.
class BandBuffer {
  public:
    BandBuffer() = default;
    BandBuffer(size_t rowBytes, int rows) : rowBytes_(rowBytes), bytes_(rowBytes * size_t(rows)) {}
    // Rows lie back to back, so row 2 of 300-byte rows starts at byte 600. The index is not
    // checked.
    uint8_t *Row(int i) { return bytes_.data() + rowBytes_ * size_t(i); }
    bool Empty() const { return bytes_.empty(); }

  private:
    size_t rowBytes_ = 0;
    std::vector<uint8_t> bytes_;
};

// One band in flight, from the image's rows to the dots of every plane.
struct BandSlot {
    BandBuffer source;  // the image's own pixels; RGB images are read into rgb
    BandBuffer rgb;
    BandBuffer line;  // packed for inkcolor; an RGB layout converts from rgb
    BandBuffer ink;
    std::vector<BandBuffer> dots;                 // one a plane
    // These pointers lead into the heap storage of `dots`. Moving a slot keeps them valid; a
    // copied slot would still point into the original's rows.
    std::vector<std::vector<uint8_t *>> dotRows;  // [band row][plane]
    uint8_t *SourceRow(int i) { return source.Empty() ? rgb.Row(i) : source.Row(i); }
};

// A band height of 0 means single rows, and a band is never taller than the page: 128 on a 100-row
// page gives 100. The floor of 1 keeps the division in Bands() valid.
int BandRows(const DriverParams &params, int height) {
    const int band = params.bandHeight == 0 ? 1 : int(params.bandHeight);
    return std::max(1, std::min(band, height));
}

// Every kind but RGB takes one byte a pixel here, bilevel included.
size_t SourceRowBytes(render::PixelKind kind, int width) {
    return kind == render::PixelKind::kRgb ? size_t(width) * 3 : size_t(width);
}

std::string PlaneFileName(const std::string &prefix, const PlaneLayout &plane) {
    return prefix + InkName(plane.modePlane.plane) + PlaneWriter::Extension(plane);
}

// Serves a single page. The page reader, set-up and report are held by reference and must outlive
// Run.
class PageRenderer {
  public:
    PageRenderer(render::PageReader &page, int width, int height, const PageSetup &setup,
                 PageReport &report)
        : page_(page),
          scaled_(page, width, height),
          setup_(setup),
          report_(report),
          params_(setup.params),
          width_(width),
          height_(height),
          threads_(std::max(1, setup.threads)),
          workerTimes_(size_t(threads_)) {}

    void Run();

  private:
    void SetUpLibraries();
    void SetUpScreens();
    void AllocateBands();
    BandSlot MakeSlot() const;
    void OpenOutputs();
    void StartPreview();
    void RenderBands();
    void ReadBand(const BandStep &step);
    void ConvertPart(const BandStep &step);
    void ScreenBand(const BandStep &step);
    void FinishBand(const BandStep &step);
    const uint8_t *PackedRow(BandSlot &slot, int i, ColorStage &color);
    void EmitDotRows(uint8_t *const *rows, StageTimes &times);
    void FinishPage();
    // Rounds up: 100 rows in bands of 32 make (100 + 31) / 32 = 4 bands, and RowsOf gives the last
    // one 100 - 96 = 4 rows.
    int Bands() const { return (height_ + bandRows_ - 1) / bandRows_; }
    int FirstRow(int band) const { return band * bandRows_; }
    int RowsOf(int band) const { return std::min(bandRows_, height_ - FirstRow(band)); }
    StageTimes &TimesOf(const BandStep &step) { return workerTimes_[size_t(step.worker)]; }
    bool WantsImageRows() const { return preview_ && setup_.compare; }
    // Output dots per preview pixel at a resolution.
    int PreviewBlock(int dpi) const { return std::max(1, int(dpi / setup_.previewDpi + 0.5)); }

    render::PageReader &page_;
    render::ScaledPage scaled_;
    const PageSetup &setup_;
    PageReport &report_;
    // A copy, because set-up may fill in maxWidth while the caller's set-up stays const.
    DriverParams params_;
    int width_, height_;
    // Declared before workerTimes_, whose size is taken from it during construction.
    int threads_;
    int bandRows_ = 1;
    ModeInfo mode_;
    SourceRoute route_;
    std::vector<std::unique_ptr<ColorStage>> colors_;  // one a thread
    // On-dot black's context, apart from the converting ones with threads.
    std::unique_ptr<ColorStage> blackColor_;
    std::vector<std::unique_ptr<HalftoneStage>> screens_;  // one a plane when split
    std::vector<BandSlot> slots_;
    std::vector<std::unique_ptr<PlaneWriter>> writers_;
    std::vector<PlaneStats> stats_;
    std::unique_ptr<render::PreviewBuilder> preview_;
    std::vector<StageTimes> workerTimes_;
};

// The clock starts after set-up, so the elapsed time leaves out opening the libraries and files.
// Worker times are added up only after FinishPage, which still books time to the first worker.
void PageRenderer::Run() {
    SetUpLibraries();
    AllocateBands();
    OpenOutputs();
    StartPreview();
    const Clock::time_point start = Clock::now();
    if (setup_.progress) setup_.progress->Start(setup_.label, height_);
    RenderBands();
    if (setup_.progress) setup_.progress->Finish();
    FinishPage();
    for (const StageTimes &times : workerTimes_) report_.times.Add(times);
    report_.times.elapsed = SecondsSince(start);
}

void PageRenderer::SetUpLibraries() {
    // A width above 32767 does not survive the narrowing, so the value stored is then smaller than
    // the width and the next check refuses the page.
    if (params_.maxWidth == 0) params_.maxWidth = int16_t(width_);
    if (params_.maxWidth < width_) {
        throw RenderError(kExitUsage,
                          "the page is " + std::to_string(width_) +
                              " pixels wide, more than maxWidth " +
                              std::to_string(params_.maxWidth),
                          "raise --max-width, or lower --dpi");
    }
    // The first colour stage has to exist before the route is chosen, because the route depends on
    // its channel count.
    colors_.push_back(std::make_unique<ColorStage>(params_));
    ColorStage &color = *colors_.front();
    mode_ = ReadModeInfo(params_);
    route_ = ChooseRoute(page_.Info(), page_.Palette(), setup_.input, color.Channels(),
                         params_.colorAdjust == 1);
    color.Prepare(route_);
    // Needs both the mode and the route, and leaves at least one screen for the report lines
    // below.
    SetUpScreens();
    // Taken after maxWidth was filled in, so the report shows the value in force.
    report_.params = params_;
    // The name sits in a fixed-size field, and the bounded length stops at its end when no
    // terminator is found.
    report_.profileName = std::string(mode_.record.profileName,
                                      strnlen(mode_.record.profileName, kModeRecordNameSize));
    report_.channels = color.Channels();
    report_.route = route_;
    report_.halftonePath = mode_.path;
    report_.component = screens_.front()->Component();
    report_.onDotBlack = setup_.onDotBlack;
    report_.doubledWidth = mode_.doubledWidth;
    report_.width = width_;
    report_.height = height_;
}

// One colour context a thread; one halftone handle a plane when the planes
// run side by side.
void PageRenderer::SetUpScreens() {
    // Starts at 1 because stage 0 is already prepared. There must be exactly one stage per thread,
    // since ConvertPart indexes them by worker.
    for (int t = 1; t < threads_; ++t) {
        colors_.push_back(std::make_unique<ColorStage>(params_));
        colors_.back()->Prepare(route_);
    }
    const ColorStage &color = *colors_.front();
    ColorContext *black = colors_.front()->Context();
    // With several threads, black may be derived for one band while stage 0 converts rows of
    // another, so the derivation gets a context of its own. On one thread the two cannot overlap.
    if (setup_.onDotBlack && threads_ > 1) {
        blackColor_ = std::make_unique<ColorStage>(params_);
        black = blackColor_->Context();
    }
    auto screen = [&] {
        return std::make_unique<HalftoneStage>(params_, mode_, color.InkLayout(), color.Channels(),
                                               width_, setup_.onDotBlack, black);
    };
    screens_.push_back(screen());
    HalftoneStage &first = *screens_.front();
    // Without a split, the single screen handles all planes of a line in one call.
    if (threads_ == 1 || !first.CanSplitPlanes()) return;
    // `first` refers to the stage itself and not to the vector's entry, so it stays valid while
    // the vector grows.
    for (size_t plane = 1; plane < first.Planes().size(); ++plane) {
        screens_.push_back(screen());
        screens_.back()->NarrowTo(plane);
    }
    first.NarrowTo(0);
}

void PageRenderer::AllocateBands() {
    // Must be set first: Bands() and every buffer size depend on it.
    bandRows_ = BandRows(params_, height_);
    for (int s = inktools::SlotsFor(threads_, Bands()); s > 0; --s) slots_.push_back(MakeSlot());
}

// Allocates only what the route needs. ReadBand and PackedRow later test for empty buffers to
// choose their path, so these conditions and those tests must change together.
BandSlot PageRenderer::MakeSlot() const {
    BandSlot slot;
    const render::PixelKind kind = page_.Info().kind;
    // A comparison needs RGB rows for the preview even when the route packs the image's own
    // pixels.
    const bool needsRgb = route_.viaRgb || setup_.compare;
    // An RGB image whose RGB rows are needed is read straight into `rgb`; a grey one keeps its own
    // row and may be expanded from it.
    if (kind != render::PixelKind::kRgb || !needsRgb)
        slot.source = BandBuffer(SourceRowBytes(kind, width_), bandRows_);
    if (needsRgb) slot.rgb = BandBuffer(size_t(width_) * 3, bandRows_);
    // Left empty when RGB goes to inkcolor as it is, so that the colour stage reads the `rgb` row
    // directly.
    if (!route_.viaRgb || route_.layout != kLayoutRgb)
        slot.line = BandBuffer(LayoutRowBytes(route_.layout, width_), bandRows_);
    // The lookup paths write whole 4-byte entries even for one ink.
    const size_t inkPixelBytes = size_t(std::max(4, colors_.front()->Channels()));
    slot.ink = BandBuffer(inkPixelBytes * size_t(width_), bandRows_);
    for (const PlaneLayout &plane : screens_.front()->Planes()) {
        // One spare byte past the last dot of every row.
        slot.dots.emplace_back(plane.rowBytes + 1, bandRows_);
    }
    slot.dotRows.resize(size_t(bandRows_));
    // The pointers are grouped by row, so one row's entry can be passed as a plain array with one
    // pointer a plane.
    for (int i = 0; i < bandRows_; ++i) {
        for (BandBuffer &band : slot.dots) slot.dotRows[size_t(i)].push_back(band.Row(i));
    }
    return slot;
}

// Writers, statistics and report planes are filled in the same plane order, and later code uses
// one index for all three.
void PageRenderer::OpenOutputs() {
    for (const PlaneLayout &plane : screens_.front()->Planes()) {
        PlaneReport entry;
        entry.layout = plane;
        entry.file = PlaneFileName(setup_.prefix, plane);
        writers_.push_back(
            std::make_unique<PlaneWriter>(setup_.directory + "/" + entry.file, plane, height_));
        stats_.emplace_back(plane);
        report_.planes.push_back(entry);
    }
}

void PageRenderer::StartPreview() {
    // Without a printer model no preview is built, and the later steps skip it on the null
    // pointer.
    if (!setup_.model) return;
    const std::vector<PlaneLayout> &layouts = screens_.front()->Planes();
    std::vector<render::PlaneDots> planes;
    for (const PlaneLayout &plane : layouts) {
        planes.push_back({plane.modePlane.plane, plane.bitsPerDot, plane.levels});
    }
    render::PreviewGeometry geometry;
    geometry.dotsX = layouts.front().dotsPerRow;
    geometry.dotsY = height_;
    geometry.imageX = width_;
    // Each axis has its own block, so 1200 x 600 dpi with a 150 dpi preview averages 8 dots across
    // and 4 down.
    geometry.blockX = PreviewBlock(params_.outputResolutionX);
    geometry.blockY = PreviewBlock(params_.outputResolutionY);
    pm::InkSet inks;
    inks.channels = colors_.front()->Channels();
    preview_ =
        std::make_unique<render::PreviewBuilder>(*setup_.model, inks, std::move(planes), geometry);
}

void PageRenderer::RenderBands() {
    inktools::BandPlan plan;
    plan.bands = Bands();
    plan.slots = int(slots_.size());
    // ConvertPart divides a band's rows by threads_, so the number of parts has to be the same or
    // rows would be skipped.
    plan.parts = threads_;
    // The index of a screen step picks the entry in screens_.
    plan.screens = int(screens_.size());
    plan.threads = threads_;
    inktools::BandSteps steps;
    steps.read = [this](const BandStep &step) { ReadBand(step); };
    steps.convert = [this](const BandStep &step) { ConvertPart(step); };
    steps.screen = [this](const BandStep &step) { ScreenBand(step); };
    steps.finish = [this](const BandStep &step) { FinishBand(step); };
    inktools::RunBands(plan, steps);
}

// The image rows of the band, scaled; the preview takes them as the image
// has them, before any correction.
void PageRenderer::ReadBand(const BandStep &step) {
    BandSlot &slot = slots_[size_t(step.slot)];
    const int rows = RowsOf(step.band);
    {
        StageTimer timer(TimesOf(step).read);
        const render::PixelKind kind = page_.Info().kind;
        for (int i = 0; i < rows; ++i) {
            scaled_.ReadRow(slot.SourceRow(i));
            // Both buffers exist only when the image is not RGB but RGB rows are wanted.
            if (!slot.rgb.Empty() && !slot.source.Empty())
                ExpandToRgb(slot.source.Row(i), kind, page_.Palette(), width_, slot.rgb.Row(i));
        }
    }
    if (!WantsImageRows()) return;
    StageTimer timer(TimesOf(step).preview);
    // Has to happen in this step, because PackedRow may later correct the same RGB rows in place.
    for (int i = 0; i < rows; ++i) preview_->AddImageRow(slot.rgb.Row(i));
}

// A share of the band's rows, on the running thread's colour context.
void PageRenderer::ConvertPart(const BandStep &step) {
    StageTimer timer(TimesOf(step).colour);
    BandSlot &slot = slots_[size_t(step.slot)];
    ColorStage &color = *colors_[size_t(step.worker)];
    const int rows = RowsOf(step.band);
    // Integer division shares the rows without gaps or overlap: 10 rows on 4 threads give 0-2,
    // 2-5, 5-7 and 7-10, each end excluded. With fewer rows than threads some shares are empty.
    const int from = rows * step.index / threads_, to = rows * (step.index + 1) / threads_;
    for (int i = from; i < to; ++i)
        color.Convert(PackedRow(slot, i, color), slot.ink.Row(i), width_);
}

// Returns a pointer into the slot, valid until the slot takes another band. Call it once a row:
// correction overwrites the RGB row, and a second call would correct it again.
const uint8_t *PageRenderer::PackedRow(BandSlot &slot, int i, ColorStage &color) {
    if (!route_.viaRgb) {
        PackOwnRow(slot.source.Row(i), route_.layout, width_, slot.line.Row(i));
        return slot.line.Row(i);
    }
    uint8_t *rgb = slot.rgb.Row(i);
    if (route_.correct) color.CorrectRgb(rgb, width_);
    if (slot.line.Empty()) return rgb;
    PackRgbRow(rgb, route_.layout, width_, slot.line.Row(i));
    return slot.line.Row(i);
}

// The band's lines on one screen's handle, in order.
void PageRenderer::ScreenBand(const BandStep &step) {
    StageTimer timer(TimesOf(step).halftone);
    BandSlot &slot = slots_[size_t(step.slot)];
    HalftoneStage &screen = *screens_[size_t(step.index)];
    const int first = FirstRow(step.band), rows = RowsOf(step.band);
    // The line number counts from the top of the page, not of the band, so that a tiled matrix
    // continues across band borders.
    for (int i = 0; i < rows; ++i)
        screen.Line(slot.ink.Row(i), first + i, slot.dotRows[size_t(i)].data());
}

// Every plane of the band is screened: black derived where asked, then the
// rows to the files, the statistics and the preview.
void PageRenderer::FinishBand(const BandStep &step) {
    BandSlot &slot = slots_[size_t(step.slot)];
    StageTimes &times = TimesOf(step);
    const int rows = RowsOf(step.band);
    HalftoneStage &screen = *screens_.front();
    // Black is derived from the colour dots of the same row, so it must wait for every screen and
    // come before the rows are written.
    if (screen.OnDotBlack()) {
        StageTimer timer(times.halftone);
        for (int i = 0; i < rows; ++i) screen.DeriveBlack(slot.dotRows[size_t(i)].data());
    }
    for (int i = 0; i < rows; ++i) EmitDotRows(slot.dotRows[size_t(i)].data(), times);
    // Reports the rows finished so far: the last band of a 100-row page in bands of 32 gives 96 +
    // 4 = 100.
    if (setup_.progress) setup_.progress->Advance(FirstRow(step.band) + rows);
}

// Rows are handed on without a row number, so they must arrive from top to bottom.
void PageRenderer::EmitDotRows(uint8_t *const *rows, StageTimes &times) {
    {
        StageTimer timer(times.write);
        for (size_t p = 0; p < writers_.size(); ++p) {
            writers_[p]->AddRow(rows[p]);
            stats_[p].AddRow(rows[p]);
        }
    }
    if (preview_) {
        StageTimer timer(times.preview);
        // Copies the row pointers, not the dots, to get the const element type passed to the
        // preview.
        std::vector<const uint8_t *> constRows(rows, rows + writers_.size());
        preview_->AddDotRow(constRows);
    }
}

void PageRenderer::FinishPage() {
    // The bands are done by now, so no worker is still adding to this entry.
    StageTimes &times = workerTimes_.front();
    {
        StageTimer timer(times.write);
        for (auto &writer : writers_) writer->Finish();
    }
    for (size_t p = 0; p < stats_.size(); ++p) {
        report_.planes[p].dotCounts = stats_[p].Counts();
        report_.planes[p].coverage = stats_[p].MeanCoverage();
    }
    if (!preview_) return;
    StageTimer timer(times.preview);
    const render::XyzImage &print = preview_->Print();
    report_.preview = setup_.prefix + "preview.png";
    // Any failure to write the preview becomes a RenderError with the output status, so it ends
    // like a failed plane file or report.
    try {
        render::WritePreviewPng(print, setup_.directory + "/" + report_.preview);
    } catch (const std::exception &e) {
        throw RenderError(kExitOutput, e.what(), "check that the output directory is writable");
    }
    if (setup_.compare) {
        render::CompareOptions options;
        // Uses the resolution the preview really has, not the one asked for: 360 dpi in blocks of
        // 2 makes 180, even when 150 was requested.
        options.previewDpi =
            params_.outputResolutionX / double(PreviewBlock(params_.outputResolutionX));
        options.viewingDistanceMm = setup_.viewingDistanceMm;
        report_.compare = render::ComparePrint(print, preview_->Intended(), options);
    }
}

}  // namespace

// Fills the report as it goes, so after an exception the report may be only partly filled.
void RenderPage(render::PageReader &page, int width, int height, const PageSetup &setup,
                PageReport &report) {
    PageRenderer(page, width, height, setup, report).Run();
}

}  // namespace inkrender
