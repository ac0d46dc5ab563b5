// One A4-wide plane through each halftoning method of the default
// database's presets, beside plain serpentine Floyd–Steinberg and plain
// 8 × 8 ordered dither on the same 8-bit content.
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "content.h"
#include "halftone_reference.h"
#include "inkscreen_tooling.h"
#include "sections.h"

namespace compare {

namespace {

// A multiple of 8, as both reference methods require; a 1-bit row takes 620 bytes.
constexpr int kPlaneWidth = 4960;  // A4 at 600 dpi
constexpr int kPlane = 0;          // cyan; a paired mode halftones it with light cyan
constexpr double kTargetOverFloydSteinberg = 0.75;

struct MethodCase {
    const char *preset;
    bool clearMatrixOutput;  // the preset exports its matrices; halftone instead
};
// The alternate ordered dither's mode (Bayer matrices) has only an export preset.
constexpr MethodCase kCases[] = {{"cmyk-dither", false},       {"cmyk-matrix-export", true},
                                 {"cmyk-fixed", false},        {"cmyk-fixed-swapped", false},
                                 {"cmyk-diffusion", false},    {"cmyk-history-2bit", false},
                                 {"cmyk-coefficients", false}, {"cmyk-coefficients-4bit", false},
                                 {"photo6-paired", false},     {"photo6-fine", false}};

// A preset's opened halftoner with the method it resolved to. The halftoner is held by pointer so
// that its address stays the same when the vector of methods grows or moves its elements.
struct Method {
    std::string preset;
    int methodIndex;
    std::unique_ptr<Halftoner> halftoner;
    // Picks the reference and decides whether a target applies: whatever is not one of the two
    // ordered dithers is compared with Floyd–Steinberg.
    bool Diffuses() const {
        return methodIndex != kMethodOrderedDither && methodIndex != kMethodOrderedDitherAlternate;
    }
};

Method OpenMethod(const DefaultPresets &presets, const MethodCase &c) {
    DriverParams params = presets.Params(c.preset, kPlaneWidth);
    if (c.clearMatrixOutput) params.matrixOutput = 0;
    // Only kPlane is requested, so the source row is one byte a pixel.
    auto halftoner = std::make_unique<Halftoner>(params, kPlaneWidth, INK_LAYOUT_SINGLE_PLANE,
                                                 std::vector<int>{kPlane});
    // A refused call returns at once and would time as a fast method.
    const std::vector<uint8_t> grey(kPlaneWidth, 128);
    const int32_t status = halftoner->Line(grey.data(), 0);
    if (status < 0) {
        throw std::runtime_error(std::string(c.preset) + ": halftoning status " +
                                 std::to_string(status));
    }
    // Read before the move below, which leaves halftoner null.
    const int methodIndex = halftoner->MethodIndex();
    return {c.preset, methodIndex, std::move(halftoner)};
}

const uint8_t *Row(const std::vector<uint8_t> &plane, int y) {
    return &plane[static_cast<size_t>(y) * kPlaneWidth];
}

// The pass keeps a plain pointer to the halftoner and a reference to the plane, so methods and
// plane must outlive the candidate. Pixels are multiplied by the planes handled per pixel: a
// paired method counts 2 × 4960 for each row.
Candidate OursPass(Method &m, const std::vector<uint8_t> &plane, int rows) {
    Halftoner *h = m.halftoner.get();
    return {"halftone/" + m.preset, static_cast<double>(kPlaneWidth) * rows * h->PlanesPerPixel(),
            [h, &plane, rows] {
                for (int y = 0; y < rows; ++y) h->Line(Row(plane, y), y);
            }};
}

Candidate FloydSteinbergPass(const std::vector<uint8_t> &plane, int rows) {
    // Shared pointers let copies of the pass use the same state and output row.
    auto fs = std::make_shared<SerpentineFloydSteinberg>(kPlaneWidth);
    auto dots = std::make_shared<std::vector<uint8_t>>(kPlaneWidth / 8);
    return {"halftone/plain-floyd-steinberg", static_cast<double>(kPlaneWidth) * rows,
            [fs, dots, &plane, rows] {
                // Clearing the errors makes each pass repeat the same work from the same start.
                fs->Restart();
                for (int y = 0; y < rows; ++y) fs->Line(Row(plane, y), dots->data(), y);
            }};
}

// No state carries over between lines, so unlike the diffusion pass this one has nothing to
// restart.
Candidate OrderedPass(const std::vector<uint8_t> &plane, int rows) {
    auto dots = std::make_shared<std::vector<uint8_t>>(kPlaneWidth / 8);
    return {"halftone/plain-ordered-8x8", static_cast<double>(kPlaneWidth) * rows,
            [dots, &plane, rows] {
                for (int y = 0; y < rows; ++y)
                    OrderedDitherLine(Row(plane, y), dots->data(), kPlaneWidth, y);
            }};
}

}  // namespace

// Opens every preset before timing starts, so a refused mode stops the section early, then
// measures our methods and both references together in one call. Each of our methods is afterwards
// set against the reference of its own kind.
void HalftoneSection(Options &options, const DefaultPresets &presets, Targets &targets) {
    const int rows = PassRows(options);
    const std::vector<uint8_t> plane = PhotoPlane(kPlaneWidth, rows, 23);
    std::vector<Method> methods;
    for (const MethodCase &c : kCases) methods.push_back(OpenMethod(presets, c));
    std::vector<Candidate> candidates;
    for (Method &m : methods) candidates.push_back(OursPass(m, plane, rows));
    candidates.push_back(FloydSteinbergPass(plane, rows));
    candidates.push_back(OrderedPass(plane, rows));
    const auto timings = Measure(options, candidates, options.rounds);
    // Nothing was timed, so there is no table to print.
    if (!timings) return;

    // The references were appended after our methods, diffusion first: with ten cases they sit at
    // 10 and 11. A change in the order of the push_back calls must be matched here.
    const size_t fsIndex = methods.size(), orderedIndex = methods.size() + 1;
    // Uses each candidate's own pixel count, so a paired method is credited with both planes.
    const auto rate = [&](size_t i) {
        return (*timings)[i].MegapixelsPerSecond(candidates[i].pixelsPerPass);
    };
    std::printf(
        "Halftoning: plane %d of each preset's mode, %d x %d photo-like 8-bit pixels a pass,\n"
        "through HT2Binary (paired planes: HT2BinaryComponent, both planes of the pair "
        "counted)\n\n",
        kPlane, kPlaneWidth, rows);
    Table table({"method", "preset", "bits", "ours Mpx/s", "reference", "ref Mpx/s", "ratio",
                 "target", "result"});
    for (size_t i = 0; i < methods.size(); ++i) {
        const Method &m = methods[i];
        const size_t ref = m.Diffuses() ? fsIndex : orderedIndex;
        // At 90 against 100 Mpx/s the ratio is 0.9, which meets the 0.75 target; ordered methods
        // get a ratio but no target.
        const double ratio = rate(i) / rate(ref);
        table.Row(
            {std::string(MethodName(m.methodIndex)) + " (" + std::to_string(m.methodIndex) + ")",
             m.preset, std::to_string(m.halftoner->BitsPerDot()), Fixed(rate(i), 1),
             m.Diffuses() ? "serpentine FS" : "ordered 8x8", Fixed(rate(ref), 1), Ratio(ratio),
             m.Diffuses() ? ">= " + Ratio(kTargetOverFloydSteinberg) : "-",
             m.Diffuses() ? targets.Mark(ratio >= kTargetOverFloydSteinberg) : "-"});
    }
    // The references' own speeds go in the fourth column, the one headed for ours, and the
    // comparison columns are left out.
    table.Row({"plain serpentine Floyd-Steinberg", "-", "1", Fixed(rate(fsIndex), 1)});
    table.Row({"plain 8x8 ordered dither", "-", "1", Fixed(rate(orderedIndex), 1)});
    table.Print();
}

}  // namespace compare
