/*
 * Renders one page by pulling scaled image rows through colour conversion and halftoning, a band
 * at a time, into plane files, dot counts and an optional preview. PageRenderer owns the
 * libraries' contexts and the reused band buffers: source rows become packed input lines, then ink
 * rows, then one dot row per plane. Set-up has a fixed order, because the buffers, outputs and
 * preview are sized from the route and the planes that the libraries report. Conversion and
 * screening may be spread over threads, but reading, writing and preview work stay on the calling
 * thread in page order. Figures for the report are gathered along the way and completed once the
 * last band is out.
 */
#include "pipeline.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "color_stage.h"
#include "errors.h"
#include "halftone_stage.h"
#include "parallel.h"
#include "plane_writer.h"
#include "preview.h"

namespace inkrender {

namespace {

using Clock = std::chrono::steady_clock;

// Adds the time from construction to destruction to a stage's total.
class StageTimer {
  public:
    // Holds a reference, so the total must outlive the timer. Timers are created outside the
    // parallel tasks: they measure elapsed time rather than the sum over threads, and no two
    // threads add to the same total.
    explicit StageTimer(double &total) : total_(total), start_(Clock::now()) {}
    ~StageTimer() { total_ += std::chrono::duration<double>(Clock::now() - start_).count(); }

  private:
    double &total_;
    Clock::time_point start_;
};

// A band of rows in one layout, reused for every band of the page.
class BandBuffer {
  public:
    // The storage is never resized, so pointers from Row stay valid for the whole page; dotRows_
    // relies on that. rowBytes_ is the stride between rows, and the index is not checked.
    BandBuffer(size_t rowBytes, int rows) : rowBytes_(rowBytes), bytes_(rowBytes * size_t(rows)) {}
    uint8_t *Row(int i) { return bytes_.data() + rowBytes_ * size_t(i); }

  private:
    size_t rowBytes_;
    std::vector<uint8_t> bytes_;
};

// A band height of 0 means line by line and gives 1. A band of 128 on a page of 100 rows gives
// 100, so no memory is spent on rows that never come. The lower bound of 1 keeps the loop in Run
// moving forward.
int BandRows(const DriverParams &params, int height) {
    const int band = params.bandHeight == 0 ? 1 : int(params.bandHeight);
    return std::max(1, std::min(band, height));
}

// Pixels of a kind other than kRgb take one byte each.
size_t SourceRowBytes(render::PixelKind kind, int width) {
    return kind == render::PixelKind::kRgb ? size_t(width) * 3 : size_t(width);
}

std::string PlaneFileName(const std::string &prefix, const PlaneLayout &plane) {
    return prefix + InkName(plane.modePlane.plane) + PlaneWriter::Extension(plane);
}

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
          threads_(std::max(1, setup.threads)) {}

    // Call once per object: set-up appends to the plane lists and the report, and the page reader
    // is consumed row by row.
    void Run();

  private:
    void SetUpLibraries();
    void AllocateBands();
    void OpenOutputs();
    void StartPreview();
    void SetUpScreens();
    void ReadBand(int rows);
    void ConvertBand(int rows);
    void ConvertRows(ColorStage &color, int from, int to);
    void HalftoneBand(int firstRow, int rows);
    // The dot rows of every plane at row i of the band.
    uint8_t *const *DotRowsAt(int i) const { return dotRows_[size_t(i)].data(); }
    void EmitDotRows(uint8_t *const *rows);
    void FinishPage();
    // The original image rows are needed only for a comparison, and that needs a preview to hold
    // them. AllocateBands creates rgbBand_ whenever compare is set, so the rows exist when this is
    // true.
    bool WantsImageRows() const { return preview_ && setup_.compare; }
    // Output dots per preview pixel at a resolution.
    int PreviewBlock(int dpi) const { return std::max(1, int(dpi / setup_.previewDpi + 0.5)); }

    render::PageReader &page_;
    render::ScaledPage scaled_;
    // Setup and report are held by reference and must outlive the renderer; params_ is a copy
    // because maxWidth may be filled in.
    const PageSetup &setup_;
    PageReport &report_;
    DriverParams params_;
    int width_, height_;
    int threads_;
    int bandRows_ = 1;
    ModeInfo mode_;
    SourceRoute route_;
    // Declared before the halftone stages, which are given its context, so that it is destroyed
    // after them.
    std::unique_ptr<ColorStage> color_;
    std::vector<std::unique_ptr<ColorStage>> moreColors_;  // one more a thread
    std::unique_ptr<HalftoneStage> halftone_;
    std::vector<std::unique_ptr<HalftoneStage>> moreScreens_;  // one more a split plane
    std::unique_ptr<BandBuffer> sourceBand_, rgbBand_, lineBand_, inkBand_;
    size_t inkPixelBytes_ = 0;
    std::vector<std::unique_ptr<BandBuffer>> dotBands_;  // one a plane
    // Row pointers into dotBands_, arranged so that one band row can be passed on as an array with
    // one pointer per plane.
    std::vector<std::vector<uint8_t *>> dotRows_;        // [band row][plane]
    std::vector<std::unique_ptr<PlaneWriter>> writers_;
    std::vector<PlaneStats> stats_;
    std::unique_ptr<render::PreviewBuilder> preview_;
};

void PageRenderer::Run() {
    SetUpLibraries();
    AllocateBands();
    OpenOutputs();
    StartPreview();
    if (setup_.progress) setup_.progress->Start(setup_.label, height_);
    for (int first = 0; first < height_; first += bandRows_) {
        // The last band may be short: 1000 rows in bands of 128 leave 104 for the eighth.
        const int rows = std::min(bandRows_, height_ - first);
        ReadBand(rows);
        ConvertBand(rows);
        HalftoneBand(first, rows);
        if (setup_.progress) setup_.progress->Advance(first + rows);
    }
    if (setup_.progress) setup_.progress->Finish();
    FinishPage();
}

void PageRenderer::SetUpLibraries() {
    // A width above 32767 does not fit the field, but whatever the cast yields is then smaller
    // than width_, so the next check rejects the page.
    if (params_.maxWidth == 0) params_.maxWidth = int16_t(width_);
    if (params_.maxWidth < width_) {
        throw RenderError(kExitUsage,
                          "the page is " + std::to_string(width_) +
                              " pixels wide, more than maxWidth " +
                              std::to_string(params_.maxWidth),
                          "raise --max-width, or lower --dpi");
    }
    // The colour stage comes first because the route depends on its channel count; the route in
    // turn must be known before Prepare and before the other threads' contexts are made.
    color_ = std::make_unique<ColorStage>(params_);
    mode_ = ReadModeInfo(params_);
    route_ = ChooseRoute(page_.Info(), page_.Palette(), setup_.input, color_->Channels(),
                         params_.colorAdjust == 1);
    color_->Prepare(route_);
    SetUpScreens();
    // Copied after maxWidth is settled, so the report shows the value in force.
    report_.params = params_;
    // strnlen bounds the read in case the name fills its field without a terminating zero.
    report_.profileName = std::string(mode_.record.profileName,
                                      strnlen(mode_.record.profileName, kModeRecordNameSize));
    report_.channels = color_->Channels();
    report_.route = route_;
    report_.halftonePath = mode_.path;
    report_.component = halftone_->Component();
    report_.onDotBlack = setup_.onDotBlack;
    report_.doubledWidth = mode_.doubledWidth;
    report_.width = width_;
    report_.height = height_;
}

// One colour context a thread; one halftone handle a plane when the planes
// run side by side.
void PageRenderer::SetUpScreens() {
    // Starts at 1 because color_ serves the calling thread.
    for (int t = 1; t < threads_; ++t) {
        moreColors_.push_back(std::make_unique<ColorStage>(params_));
        moreColors_.back()->Prepare(route_);
    }
    auto screen = [&] {
        return std::make_unique<HalftoneStage>(params_, mode_, color_->InkLayout(),
                                               color_->Channels(), width_, setup_.onDotBlack,
                                               color_->Context());
    };
    halftone_ = screen();
    // Without a split, halftone_ screens all the planes by itself.
    if (threads_ == 1 || !halftone_->CanSplitPlanes()) return;
    // The number of handles follows the planes, not the threads: four planes on two threads make
    // four stages, of which two run at a time. Later steps still take the full plane list from
    // halftone_, even after it is narrowed to plane 0.
    for (size_t plane = 1; plane < halftone_->Planes().size(); ++plane) {
        moreScreens_.push_back(screen());
        moreScreens_.back()->NarrowTo(plane);
    }
    halftone_->NarrowTo(0);
}

void PageRenderer::AllocateBands() {
    bandRows_ = BandRows(params_, height_);
    const render::PixelKind kind = page_.Info().kind;
    sourceBand_ = std::make_unique<BandBuffer>(SourceRowBytes(kind, width_), bandRows_);
    // ReadBand takes the existence of this buffer as the sign that rows must be expanded to RGB.
    if (route_.viaRgb || setup_.compare) {
        rgbBand_ = std::make_unique<BandBuffer>(size_t(width_) * 3, bandRows_);
    }
    lineBand_ = std::make_unique<BandBuffer>(LayoutRowBytes(route_.layout, width_), bandRows_);
    // The lookup paths write whole 4-byte entries even for one ink.
    inkPixelBytes_ = size_t(std::max(4, color_->Channels()));
    inkBand_ = std::make_unique<BandBuffer>(inkPixelBytes_ * size_t(width_), bandRows_);
    for (const PlaneLayout &plane : halftone_->Planes()) {
        // One spare byte past the last dot of every row.
        dotBands_.push_back(std::make_unique<BandBuffer>(plane.rowBytes + 1, bandRows_));
    }
    dotRows_.resize(size_t(bandRows_));
    for (int i = 0; i < bandRows_; ++i) {
        // Pointers are added in the order of Planes(), the same order as writers_, stats_ and the
        // report's planes, so one index serves them all.
        for (auto &band : dotBands_) dotRows_[size_t(i)].push_back(band->Row(i));
    }
}

void PageRenderer::OpenOutputs() {
    for (const PlaneLayout &plane : halftone_->Planes()) {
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
    if (!setup_.model) return;
    std::vector<render::PlaneDots> planes;
    for (const PlaneLayout &plane : halftone_->Planes()) {
        planes.push_back({plane.modePlane.plane, plane.bitsPerDot, plane.levels});
    }
    render::PreviewGeometry geometry;
    // The first plane stands for the row length of them all. dotsX counts output dots and imageX
    // input pixels, so the two differ when the width is doubled.
    geometry.dotsX = halftone_->Planes().front().dotsPerRow;
    geometry.dotsY = height_;
    geometry.imageX = width_;
    geometry.blockX = PreviewBlock(params_.outputResolutionX);
    geometry.blockY = PreviewBlock(params_.outputResolutionY);
    pm::InkSet inks;
    inks.channels = color_->Channels();
    preview_ =
        std::make_unique<render::PreviewBuilder>(*setup_.model, inks, std::move(planes), geometry);
}

void PageRenderer::ReadBand(int rows) {
    StageTimer timer(report_.times.read);
    const render::PixelKind kind = page_.Info().kind;
    for (int i = 0; i < rows; ++i) {
        // Rows come from the scaler in sequence, so this must run once per band, in page order.
        scaled_.ReadRow(sourceBand_->Row(i));
        if (rgbBand_)
            ExpandToRgb(sourceBand_->Row(i), kind, page_.Palette(), width_, rgbBand_->Row(i));
    }
}

void PageRenderer::ConvertBand(int rows) {
    {
        StageTimer timer(report_.times.preview);
        // Has to happen before conversion, because ConvertRows corrects the RGB rows in place and
        // the comparison needs the uncorrected image.
        if (WantsImageRows()) {
            for (int i = 0; i < rows; ++i) preview_->AddImageRow(rgbBand_->Row(i));
        }
    }
    StageTimer timer(report_.times.colour);
    // Each thread converts a run of rows on its own context.
    const int parts = 1 + int(moreColors_.size());
    // Ten rows in four parts split into 0-2, 2-5, 5-7 and 7-10, end excluded, with no gap or
    // overlap. With fewer rows than parts some runs are empty, so a band of one row gains nothing
    // from threads.
    ForEachInParallel(parts, threads_, [&](int part) {
        ColorStage &color = part == 0 ? *color_ : *moreColors_[size_t(part - 1)];
        ConvertRows(color, rows * part / parts, rows * (part + 1) / parts);
    });
}

void PageRenderer::ConvertRows(ColorStage &color, int from, int to) {
    for (int i = from; i < to; ++i) {
        uint8_t *line = lineBand_->Row(i);
        if (route_.viaRgb) {
            // The preview has already taken the row as the image has it.
            uint8_t *rgb = rgbBand_->Row(i);
            if (route_.correct) color.CorrectRgb(rgb, width_);
            PackRgbRow(rgb, route_.layout, width_, line);
        } else {
            PackOwnRow(sourceBand_->Row(i), route_.layout, width_, line);
        }
        color.Convert(line, inkBand_->Row(i), width_);
    }
}

void PageRenderer::HalftoneBand(int firstRow, int rows) {
    {
        StageTimer timer(report_.times.halftone);
        // Every stage screens its planes of the whole band, line by line.
        const int stages = 1 + int(moreScreens_.size());
        ForEachInParallel(stages, threads_, [&](int stage) {
            HalftoneStage &screen = stage == 0 ? *halftone_ : *moreScreens_[size_t(stage - 1)];
            for (int i = 0; i < rows; ++i) {
                // The row number counts from the top of the page, not of the band. Stages share
                // the ink rows and the pointer table, but each fills the dot rows of its own
                // planes.
                screen.Line(inkBand_->Row(i), firstRow + i, DotRowsAt(i));
            }
        });
        // Waits until the parallel loop has returned, when the dot rows of all planes in the band
        // are complete.
        if (halftone_->OnDotBlack()) {
            for (int i = 0; i < rows; ++i) halftone_->DeriveBlack(DotRowsAt(i));
        }
    }
    // Outside the halftone timer, since EmitDotRows charges its time to writing and preview.
    for (int i = 0; i < rows; ++i) EmitDotRows(DotRowsAt(i));
}

void PageRenderer::EmitDotRows(uint8_t *const *rows) {
    {
        StageTimer timer(report_.times.write);
        for (size_t p = 0; p < writers_.size(); ++p) {
            writers_[p]->AddRow(rows[p]);
            stats_[p].AddRow(rows[p]);
        }
    }
    if (preview_) {
        StageTimer timer(report_.times.preview);
        // A vector of mutable pointers does not convert to one of const pointers, so the row's
        // pointers are copied.
        std::vector<const uint8_t *> constRows(rows, rows + dotBands_.size());
        preview_->AddDotRow(constRows);
    }
}

void PageRenderer::FinishPage() {
    {
        StageTimer timer(report_.times.write);
        // Closing comes before the statistics are reported, so a failed flush ends the page with
        // an error.
        for (auto &writer : writers_) writer->Finish();
    }
    for (size_t p = 0; p < stats_.size(); ++p) {
        report_.planes[p].dotCounts = stats_[p].Counts();
        report_.planes[p].coverage = stats_[p].MeanCoverage();
    }
    if (!preview_) return;
    StageTimer timer(report_.times.preview);
    const render::XyzImage &print = preview_->Print();
    report_.preview = setup_.prefix + "preview.png";
    try {
        render::WritePreviewPng(print, setup_.directory + "/" + report_.preview);
    } catch (const std::exception &e) {
        throw RenderError(kExitOutput, e.what(), "check that the output directory is writable");
    }
    if (setup_.compare) {
        render::CompareOptions options;
        // Uses the resolution the preview really has, since blocks are whole dots: 720 dots per
        // inch at a wanted 150 gives blocks of 5, hence 144.
        options.previewDpi =
            params_.outputResolutionX / double(PreviewBlock(params_.outputResolutionX));
        options.viewingDistanceMm = setup_.viewingDistanceMm;
        report_.compare = render::ComparePrint(print, preview_->Intended(), options);
    }
}

}  // namespace

// The renderer lives for this call only. If it throws, the buffers and contexts are released, but
// plane files already begun stay in the directory.
void RenderPage(render::PageReader &page, int width, int height, const PageSetup &setup,
                PageReport &report) {
    PageRenderer(page, width, height, setup, report).Run();
}

}  // namespace inkrender
