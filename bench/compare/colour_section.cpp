// RGB rows to 4 and 6 interleaved inks: our conversion beside littleCMS 2
// and the plain kernel, all three through the print mode's own table.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "color_reference.h"
#include "color_stage.h"
#include "content.h"
#include "inkcolor_tooling.h"
#include "sections.h"

namespace compare {

namespace {

// A row is 14,400 source bytes, and 19,200 ink bytes at 4 inks. The generated rows, the presets'
// maxWidth, the ink buffers and all Convert calls take this one width, so that they stay in step.
constexpr int kRowPixels = 4800;  // 8 inches at 600 dpi, one row a call
// The photo content has to stay first, because MeasureInkSet takes contents.front() as the photo
// rows for its note on differences.
constexpr Content kContents[] = {Content::kPhoto, Content::kFlat, Content::kRandom};

struct InkSet {
    int inks;
    const char *preset;
};
// Each count has to equal the channels that the preset's colour context reports, or MeasureInkSet
// throws.
constexpr InkSet kInkSets[] = {{4, "cmyk-diffusion"}, {6, "photo6-paired"}};

// Ours over littleCMS: at least 2 x on photo-like rows, 5 x on flat ones.
std::optional<double> TargetOverLcms(Content content) {
    // Random rows get no target: their table row shows a dash, and nothing goes into the tally.
    if (content == Content::kPhoto) return 2.0;
    if (content == Content::kFlat) return 5.0;
    return std::nullopt;
}

struct Rows {
    Content content;
    std::vector<uint8_t> rgb;
    // A figure from the model in CacheHitRate, for the table only; it is not read back from the
    // converter.
    double hitRate;
};

// The three converters of one ink set, writing into one row of inks.
struct Converters {
    inkrender::ColorStage ours;  // the render tool's colour context
    // Must be declared before plain and lcms: members are initialised in declaration order, and
    // both references are constructed from this grid.
    InkGrid grid;
    PlainTetrahedral plain;
    LcmsTransform lcms;
    Converters(const DefaultPresets &presets, const DriverParams &params)
        : ours(params),
          grid(LoadInkGrid(presets.DatabasePath(), InkTableOf(params))),
          plain(grid),
          lcms(grid) {
        ours.Prepare(inkrender::SourceRoute{});  // RGB, layout 3, no lookup table
    }
};

template <typename Convert>
Candidate RowPass(std::string name, const Rows &rows, int rowCount, int inks, Convert convert) {
    // The lambda is held in a std::function, which may be copied; the shared pointer lets the
    // copies write to one buffer, allocated before timing starts. The rows are captured by
    // reference, so they have to outlive the candidate.
    auto out = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(kRowPixels) * inks);
    Candidate c;
    c.name = std::move(name);
    c.pixelsPerPass = static_cast<double>(kRowPixels) * rowCount;
    c.pass = [&rows, rowCount, out, convert] {
        for (int y = 0; y < rowCount; ++y) {
            // Each row overwrites the inks of the one before, so a pass touches only one row of
            // output memory.
            convert(&rows.rgb[static_cast<size_t>(y) * kRowPixels * 3], out->data());
        }
    };
    return c;
}

// The largest difference of a reference's inks from ours over the rows.
template <typename Convert>
int LargestDifference(const Rows &rows, int rowCount, int inks, inkrender::ColorStage &ours,
                      Convert reference) {
    std::vector<uint8_t> a(static_cast<size_t>(kRowPixels) * inks), b(a.size());
    int largest = 0;
    for (int y = 0; y < rowCount; ++y) {
        const uint8_t *row = &rows.rgb[static_cast<size_t>(y) * kRowPixels * 3];
        ours.Convert(row, a.data(), kRowPixels);
        reference(row, b.data());
        // The bytes are promoted to int before the subtraction, so 10 against 13 gives -3 and
        // counts as 3 rather than wrapping round.
        for (size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
    }
    return largest;
}

// Whether the context's kernels give the portable kernels' bytes on every
// row: a second context, held to the portable kernels, converts the same
// rows in the same order, so that both caches see the same history.
std::string FastMatchesPortable(const DriverParams &params, const std::vector<Rows> &contents,
                                int rowCount, int inks) {
    inkrender::ColorStage fast(params), portable(params);
    fast.Prepare(inkrender::SourceRoute{});
    portable.Prepare(inkrender::SourceRoute{});
    // Only the second context is switched; the first keeps the kernels it chose for itself, and
    // their name goes into the message.
    ColorContextUseKernels(portable.Context(), ColorKernels::kPortable);
    const std::string name = ColorContextKernelsName(fast.Context());
    std::vector<uint8_t> a(static_cast<size_t>(kRowPixels) * inks), b(a.size());
    for (const Rows &rows : contents) {
        for (int y = 0; y < rowCount; ++y) {
            const uint8_t *row = &rows.rgb[static_cast<size_t>(y) * kRowPixels * 3];
            fast.Convert(row, a.data(), kRowPixels);
            portable.Convert(row, b.data(), kRowPixels);
            // Compares the whole row with all its inks and stops at the first mismatch, so the
            // message names the earliest row that differs, counted from 0.
            if (a != b) {
                return std::to_string(inks) + " inks: the " + name + " kernels DIFFER from the " +
                       "portable ones on " + ContentName(rows.content) + " row " +
                       std::to_string(y);
            }
        }
    }
    return std::to_string(inks) + " inks: the " + name +
           " kernels give the portable kernels' bytes on the photo, flat and random rows";
}

// Adds the ink set's rows to the table; returns how far the references
// stray from ours on the photo rows, as a note for under the table.
std::string MeasureInkSet(Options &options, const DefaultPresets &presets, const InkSet &set,
                          const std::vector<Rows> &contents, Table &table, Targets &targets) {
    // Built even when only case names are listed, so the database has to be readable for that too.
    Converters c(presets, presets.Params(set.preset, kRowPixels));
    // The output rows are sized from set.inks while the context writes its own channel count, so
    // the two must agree before anything is converted.
    if (c.ours.Channels() != set.inks) throw std::runtime_error("unexpected ink count");
    const int rowCount = PassRows(options);
    // The three lambdas give the converters one signature, so RowPass and LargestDifference can
    // take any of them. They refer to c and must not be used after this function returns.
    const auto ours = [&c](const uint8_t *rgb, uint8_t *out) {
        c.ours.Convert(rgb, out, kRowPixels);
    };
    const auto lcms = [&c](const uint8_t *rgb, uint8_t *out) {
        c.lcms.Convert(rgb, out, kRowPixels);
    };
    const auto plain = [&c](const uint8_t *rgb, uint8_t *out) {
        c.plain.Convert(rgb, out, kRowPixels);
    };
    for (const Rows &rows : contents) {
        const std::string prefix =
            "colour/ink" + std::to_string(set.inks) + "/" + ContentName(rows.content) + "/";
        // The order of the candidates fixes the indices read below: 0 ours, 1 littleCMS, 2 the
        // plain kernel.
        const auto timings = Measure(options,
                                     {RowPass(prefix + "ours", rows, rowCount, set.inks, ours),
                                      RowPass(prefix + "lcms2", rows, rowCount, set.inks, lcms),
                                      RowPass(prefix + "plain", rows, rowCount, set.inks, plain)},
                                     options.rounds);
        // Nothing comes back for a listing or a single case; the loop goes on so that the
        // remaining contents are still listed or searched.
        if (!timings) continue;
        const double pixels = static_cast<double>(kRowPixels) * rowCount;
        // With 100 rows a pass handles 480,000 pixels, so a median of 0.004 s would give 120
        // Mpx/s.
        const double mOurs = (*timings)[0].MegapixelsPerSecond(pixels);
        const double mLcms = (*timings)[1].MegapixelsPerSecond(pixels);
        const double mPlain = (*timings)[2].MegapixelsPerSecond(pixels);
        const std::optional<double> target = TargetOverLcms(rows.content);
        // The target is held against the unrounded ratio, not the printed one. Mark is called only
        // where a target exists, as it also adds to the tally.
        table.Row({ContentName(rows.content), std::to_string(set.inks), Percent(rows.hitRate),
                   Fixed(mOurs, 1), Fixed(mLcms, 1), Fixed(mPlain, 1), Ratio(mOurs / mLcms),
                   target ? ">= " + Ratio(*target) : "-",
                   target ? targets.Mark(mOurs / mLcms >= *target) : "-", Ratio(mOurs / mPlain)});
    }
    // Without a table there is no place for the note, so the untimed comparison passes are
    // skipped.
    if (options.list || !options.onlyCase.empty()) return "";
    const Rows &photo = contents.front();
    return std::to_string(set.inks) + " inks, photo rows, largest difference from ours: plain " +
           std::to_string(LargestDifference(photo, rowCount, set.inks, c.ours, plain)) +
           ", littleCMS " +
           std::to_string(LargestDifference(photo, rowCount, set.inks, c.ours, lcms)) +
           " levels\n" +
           FastMatchesPortable(presets.Params(set.preset, kRowPixels), contents, rowCount,
                               set.inks);
}

}  // namespace

// The rows are generated once and shared by both ink sets, so their figures rest on identical
// pixels.
void ColourSection(Options &options, const DefaultPresets &presets, Targets &targets) {
    const int rowCount = PassRows(options);
    std::vector<Rows> contents;
    for (Content content : kContents) {
        Rows rows{content, RgbRows(content, kRowPixels, rowCount, 11), 0};
        // Has to come before the move below, which empties rows.rgb.
        rows.hitRate = CacheHitRate(rows.rgb, kRowPixels, rowCount);
        contents.push_back(std::move(rows));
    }
    const bool printing = !options.list && options.onlyCase.empty();
    if (printing) {
        std::printf(
            "Colour: RGB (layout 3) to interleaved inks through the print mode's 17-node "
            "table,\n%d rows of %d pixels a pass, one row a call\n\n",
            rowCount, kRowPixels);
    }
    // The ten headers have to match, in number and order, the cells that MeasureInkSet puts into
    // each row.
    Table table({"content", "inks", "cache hits", "ours Mpx/s", "lcms2 Mpx/s", "plain Mpx/s",
                 "ours/lcms2", "target", "result", "ours/plain"});
    // The notes are held back because the table is complete only after the last ink set.
    std::vector<std::string> notes;
    for (const InkSet &set : kInkSets) {
        notes.push_back(MeasureInkSet(options, presets, set, contents, table, targets));
    }
    if (!printing) return;
    table.Print();
    for (const std::string &note : notes) std::printf("%s\n", note.c_str());
    std::printf("\n");
}

}  // namespace compare
