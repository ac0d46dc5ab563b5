// An A4 page at 600 dpi on one core: photo-like RGB rows to four inks to
// four diffused 1-bit planes, band by band as the render tool drives the
// libraries (its colour stage, then HT2Binary for each plane of each line),
// without writing the planes out.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "color_stage.h"
#include "content.h"
#include "sections.h"

namespace compare {

namespace {

constexpr int kPageWidth = 4960, kPageHeight = 7016;  // A4 at 600 dpi
constexpr int kSourceRows = 512;                      // the page cycles through these
constexpr double kTargetSeconds = 1.2;
constexpr char kPreset[] = "cmyk-diffusion";

using Clock = std::chrono::steady_clock;

double Between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

class PageRun {
  public:
    PageRun(const DriverParams &params, const std::vector<uint8_t> &source)
        : source_(source),
          colour_(params),
          halftone_(params, kPageWidth, colour_.InkLayout(), {}),
          bandRows_(std::max<int>(1, params.bandHeight)) {
        colour_.Prepare(inkrender::SourceRoute{});  // RGB, layout 3, no lookup table
        inks_.resize(static_cast<size_t>(kPageWidth) * colour_.Channels() * bandRows_);
    }

    // One page, a band of rows converted and then halftoned line by line;
    // adds its colour and halftoning seconds to the lists.
    void Render() {
        double colour = 0, halftone = 0;
        for (int first = 0; first < kPageHeight; first += bandRows_) {
            const int rows = std::min(bandRows_, kPageHeight - first);
            const Clock::time_point start = Clock::now();
            for (int i = 0; i < rows; ++i) {
                colour_.Convert(SourceRow(first + i), InkRow(i), kPageWidth);
            }
            const Clock::time_point converted = Clock::now();
            for (int i = 0; i < rows; ++i) Check(halftone_.Line(InkRow(i), first + i));
            colour += Between(start, converted);
            halftone += Between(converted, Clock::now());
        }
        colourSeconds.push_back(colour);
        halftoneSeconds.push_back(halftone);
    }

    int Planes() const { return halftone_.PlanesPerPixel(); }

    std::vector<double> colourSeconds, halftoneSeconds;

  private:
    static void Check(int32_t status) {
        if (status < 0) throw std::runtime_error("halftoning status " + std::to_string(status));
    }
    const uint8_t *SourceRow(int y) const {
        return &source_[static_cast<size_t>(y % kSourceRows) * kPageWidth * 3];
    }
    uint8_t *InkRow(int i) {
        return &inks_[static_cast<size_t>(i) * kPageWidth * colour_.Channels()];
    }

    const std::vector<uint8_t> &source_;
    inkrender::ColorStage colour_;
    Halftoner halftone_;
    int bandRows_;
    std::vector<uint8_t> inks_;
};

// The timed rounds' medians, the untimed first page left out.
double RoundsMedian(const std::vector<double> &seconds) {
    return Median(std::vector<double>(seconds.begin() + 1, seconds.end()));
}

}  // namespace

void PageSection(Options &options, const DefaultPresets &presets, Targets &targets) {
    const std::vector<uint8_t> source = RgbRows(Content::kPhoto, kPageWidth, kSourceRows, 31);
    PageRun page(presets.Params(kPreset, kPageWidth), source);
    const int rounds = PageRounds(options);
    const auto timings = Measure(options,
                                 {{"page/a4-600dpi", static_cast<double>(kPageWidth) * kPageHeight,
                                   [&page] { page.Render(); }}},
                                 rounds);
    if (!timings) return;
    const double seconds = (*timings)[0].medianSeconds;
    std::printf(
        "Page: A4 at 600 dpi (%d x %d), photo-like RGB (cache hits %s) to 4 inks to %d "
        "planes,\npreset %s, band by band; median of %d rounds\n\n",
        kPageWidth, kPageHeight, Percent(CacheHitRate(source, kPageWidth, kSourceRows)).c_str(),
        page.Planes(), kPreset, rounds);
    Table table({"page", "s/page", "colour s", "halftone s", "Mpx/s", "target", "result"});
    table.Row({"one core", Fixed(seconds, 3), Fixed(RoundsMedian(page.colourSeconds), 3),
               Fixed(RoundsMedian(page.halftoneSeconds), 3),
               Fixed(kPageWidth * double(kPageHeight) / seconds / 1e6, 1),
               "<= " + Fixed(kTargetSeconds, 1) + " s", targets.Mark(seconds <= kTargetSeconds)});
    table.Row({"--threads 4", "n/a", "", "", "", "-", "-"});
    table.Print();
    std::printf("The page runs on one thread here; four threads are not measured yet.\n\n");
}

}  // namespace compare
