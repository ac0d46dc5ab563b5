// An A4 page at 600 dpi: photo-like RGB rows to four inks to four diffused
// 1-bit planes, band by band as the render tool drives the libraries,
// without writing the planes out. On one core a band is converted and then
// screened, HT2Binary for each plane of each line on one handle; on four
// threads the bands go through the render tool's band pipeline: a few in
// flight, the rows of a band converted on one colour context a thread, and
// each plane screened on a halftone handle of its own, its bands in order.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "band_scheduler.h"
#include "color_stage.h"
#include "content.h"
#include "mode_info.h"
#include "sections.h"

namespace compare {

namespace {

constexpr int kPageWidth = 4960, kPageHeight = 7016;  // A4 at 600 dpi
constexpr int kSourceRows = 512;                      // the page cycles through these
constexpr int kThreads = 4;
constexpr double kOneCoreTarget = 1.2, kThreadsTarget = 0.4;  // seconds a page
constexpr char kPreset[] = "cmyk-diffusion";

struct WorkerSeconds {
    double colour = 0, halftone = 0;
};

class PageRun {
  public:
    PageRun(const DriverParams &params, const std::vector<uint8_t> &source, int threads)
        : source_(source), threads_(threads), bandRows_(std::max<int>(1, params.bandHeight)) {
        for (int t = 0; t < threads; ++t) {
            colours_.push_back(std::make_unique<inkrender::ColorStage>(params));
            colours_.back()->Prepare(inkrender::SourceRoute{});  // RGB, layout 3, no lookup
        }
        const int layout = colours_.front()->InkLayout();
        screens_.push_back(
            std::make_unique<Halftoner>(params, kPageWidth, layout, std::vector<int>{}));
        planes_ = screens_.front()->PlanesPerPixel();
        if (threads > 1) SplitPlanes(params, layout);
        plan_.bands = (kPageHeight + bandRows_ - 1) / bandRows_;
        plan_.slots = inktools::SlotsFor(threads, plan_.bands);
        plan_.parts = threads;
        plan_.screens = int(screens_.size());
        plan_.threads = threads;
        const size_t bandBytes = size_t(kPageWidth) * size_t(InkBytes()) * size_t(bandRows_);
        inks_.assign(size_t(plan_.slots), std::vector<uint8_t>(bandBytes));
    }

    // One page; adds its colour and halftoning seconds, summed over the
    // threads, to the lists.
    void Render() {
        std::vector<WorkerSeconds> seconds(static_cast<size_t>(threads_));
        inktools::BandSteps steps;
        steps.convert = [&](const inktools::BandStep &s) {
            seconds[size_t(s.worker)].colour += SecondsOf([&] { Convert(s); });
        };
        steps.screen = [&](const inktools::BandStep &s) {
            seconds[size_t(s.worker)].halftone += SecondsOf([&] { Screen(s); });
        };
        inktools::RunBands(plan_, steps);
        double colour = 0, halftone = 0;
        for (const WorkerSeconds &each : seconds) colour += each.colour, halftone += each.halftone;
        colourSeconds.push_back(colour);
        halftoneSeconds.push_back(halftone);
    }

    int Planes() const { return planes_; }

    std::vector<double> colourSeconds, halftoneSeconds;

  private:
    // A halftone handle for every plane, as the render tool opens them.
    void SplitPlanes(const DriverParams &params, int layout) {
        screens_.clear();
        for (const inkrender::ModePlane &plane : inkrender::ReadModeInfo(params).planes) {
            screens_.push_back(std::make_unique<Halftoner>(params, kPageWidth, layout,
                                                           std::vector<int>{plane.plane}));
        }
    }
    void Convert(const inktools::BandStep &s) {
        inkrender::ColorStage &colour = *colours_[size_t(s.worker)];
        const int first = s.band * bandRows_, rows = RowsOf(s.band);
        for (int i = rows * s.index / threads_; i < rows * (s.index + 1) / threads_; ++i)
            colour.Convert(SourceRow(first + i), InkRow(s.slot, i), kPageWidth);
    }
    void Screen(const inktools::BandStep &s) {
        Halftoner &screen = *screens_[size_t(s.index)];
        const int first = s.band * bandRows_, rows = RowsOf(s.band);
        for (int i = 0; i < rows; ++i) Check(screen.Line(InkRow(s.slot, i), first + i));
    }
    static void Check(int32_t status) {
        if (status < 0) throw std::runtime_error("halftoning status " + std::to_string(status));
    }
    int RowsOf(int band) const { return std::min(bandRows_, kPageHeight - band * bandRows_); }
    int InkBytes() const { return colours_.front()->Channels(); }
    const uint8_t *SourceRow(int y) const {
        return &source_[static_cast<size_t>(y % kSourceRows) * kPageWidth * 3];
    }
    uint8_t *InkRow(int slot, int i) {
        return &inks_[size_t(slot)][static_cast<size_t>(i) * kPageWidth * InkBytes()];
    }

    const std::vector<uint8_t> &source_;
    int threads_;
    int bandRows_;
    int planes_ = 0;
    std::vector<std::unique_ptr<inkrender::ColorStage>> colours_;  // one a thread
    std::vector<std::unique_ptr<Halftoner>> screens_;  // one for all planes, or one a plane
    inktools::BandPlan plan_;
    std::vector<std::vector<uint8_t>> inks_;  // a band of ink rows a slot
};

// The timed rounds' medians, the untimed first page left out.
double RoundsMedian(const std::vector<double> &seconds) {
    return Median(std::vector<double>(seconds.begin() + 1, seconds.end()));
}

void PageRow(Table &table, Targets &targets, const std::string &name, double seconds,
             const PageRun &page, double target) {
    table.Row({name, Fixed(seconds, 3), Fixed(RoundsMedian(page.colourSeconds), 3),
               Fixed(RoundsMedian(page.halftoneSeconds), 3),
               Fixed(kPageWidth * double(kPageHeight) / seconds / 1e6, 1),
               "<= " + Fixed(target, 1) + " s", targets.Mark(seconds <= target)});
}

}  // namespace

void PageSection(Options &options, const DefaultPresets &presets, Targets &targets) {
    const std::vector<uint8_t> source = RgbRows(Content::kPhoto, kPageWidth, kSourceRows, 31);
    const DriverParams params = presets.Params(kPreset, kPageWidth);
    PageRun oneCore(params, source, 1), threads(params, source, kThreads);
    const int rounds = PageRounds(options);
    const double pixels = static_cast<double>(kPageWidth) * kPageHeight;
    const auto timings =
        Measure(options,
                {{"page/a4-600dpi", pixels, [&oneCore] { oneCore.Render(); }},
                 {"page/a4-600dpi-threads4", pixels, [&threads] { threads.Render(); }}},
                rounds);
    if (!timings) return;
    std::printf(
        "Page: A4 at 600 dpi (%d x %d), photo-like RGB (cache hits %s) to 4 inks to %d "
        "planes,\npreset %s, band by band; median of %d rounds\n\n",
        kPageWidth, kPageHeight, Percent(CacheHitRate(source, kPageWidth, kSourceRows)).c_str(),
        oneCore.Planes(), kPreset, rounds);
    Table table({"page", "s/page", "colour s", "halftone s", "Mpx/s", "target", "result"});
    PageRow(table, targets, "one core", (*timings)[0].medianSeconds, oneCore, kOneCoreTarget);
    PageRow(table, targets, "--threads 4", (*timings)[1].medianSeconds, threads, kThreadsTarget);
    table.Print();
    std::printf(
        "On four threads the colour and halftoning seconds are added up over the threads; "
        "pin the run\nto four cores (taskset) for the figure the target is stated for.\n\n");
}

}  // namespace compare
