/*
 * Judges a family's entries afresh on flat fields and writes the figures as two Markdown tables,
 * one by level and one by plane and ink. Both sections first fill a vector of results on several
 * threads, then write the rows from it on one thread, so the row order does not depend on the
 * number of jobs. One-bit families get extra Floyd–Steinberg columns; heading, alignment rule and
 * cells each test the dot levels themselves and have to agree.
 */
#include "coefficient_report.h"

#include <cstdio>
#include <string>
#include <vector>

#include "coefficient_passes.h"
#include "parallel_for.h"

namespace quality {

namespace {

// Inputs to a plane's tone curve. ReportPlanes numbers its rows plane by plane in this order: with
// ten inks, row 13 is plane 1 at ink 64.
const std::vector<int> kMeasuredInks = {8, 16, 32, 64, 96, 128, 160, 192, 224, 240};

std::string Fixed(double value, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

// An entry's figures and, for one-bit families, Floyd–Steinberg's at the
// coverage it printed.
struct Judged {
    LevelFigures figures;
    Yardstick yardstick;
};

template <typename JudgeOne>
std::vector<Judged> JudgeEach(int count, int jobs, int dotLevels, JudgeOne judgeOne) {
    std::vector<Judged> judged(static_cast<size_t>(count));
    // Each call writes only its own slot of a vector that is already full size, so the threads
    // need no lock.
    ParallelFor(count, jobs, [&](int i) {
        Judged &j = judged[size_t(i)];
        j.figures = judgeOne(i);
        // The yardstick is taken at the coverage the entry really printed, not the one asked for,
        // so the entry must be judged first.
        if (dotLevels == 2) j.yardstick = FloydSteinbergAt(j.figures.paper);
    });
    return judged;
}

// The header row's Floyd–Steinberg columns and their alignment, then a row's.
std::string YardstickHeads(int dotLevels) {
    return dotLevels == 2 ? " FS texture | FS anisotropy dB |" : "";
}
std::string YardstickRule(int dotLevels) { return dotLevels == 2 ? "---:|---:|" : ""; }
std::string YardstickCells(int dotLevels, const Yardstick &yardstick) {
    if (dotLevels != 2) return "";
    return ' ' + Fixed(yardstick.texture, 2) + " | " + Fixed(yardstick.anisotropy, 1) + " |";
}

void ReportLevels(const CoefficientFamily &family, const SearchSettings &settings, int jobs,
                  std::ostream &out) {
    const int dotLevels = family.dotLevels;
    const std::vector<Judged> judged =
        JudgeEach(kLastLevel - kFirstLevel + 1, jobs, dotLevels, [&](int i) {
            const int level = kFirstLevel + i;
            // The cap enters only the score, which the table does not show, so it is not lowered
            // to the yardstick as the search does.
            return JudgeEntry(family.entries[size_t(level)], TonesAcross(level), family.tiles,
                              settings, settings.textureCap);
        });
    out << "\n### Table levels, " << dotLevels << " dot levels (tables";
    for (int id : family.tableIds) out << ' ' << id;
    out << "), at three tones on every tile\n\n| level | texture | worst texture | anisotropy dB | "
           "tone |"
        << YardstickHeads(dotLevels) << "\n|---:|---:|---:|---:|---:|" << YardstickRule(dotLevels)
        << "\n";
    int above = 0;
    for (int level = kFirstLevel; level <= kLastLevel; ++level) {
        const Judged &j = judged[size_t(level - kFirstLevel)];
        const LevelFigures &f = j.figures;
        // The figure is the worst field's, so one tile over the target is enough to count the
        // level; exactly on the target does not count.
        above += f.anisotropy > kAnisotropyTarget;
        out << "| " << level << " | " << Fixed(f.texture, 2) << " | " << Fixed(f.worstTexture, 2)
            << " | " << Fixed(f.anisotropy, 1) << " | " << Fixed(f.tone, 2) << " |"
            << YardstickCells(dotLevels, j.yardstick) << "\n";
    }
    out << "\nLevels above -12 dB on some tile: " << above << "\n";
}

// Each plane at the ink amounts inkquality prints, through its own curve and tile.
void ReportPlanes(const CoefficientFamily &family, const SearchSettings &settings, int jobs,
                  std::ostream &out) {
    const int dotLevels = family.dotLevels;
    const size_t inks = kMeasuredInks.size();
    const int count = int(family.planes.size() * inks);
    const std::vector<Judged> judged = JudgeEach(count, jobs, dotLevels, [&](int i) {
        const CoefficientPlaneUse &plane = family.planes[size_t(i) / inks];
        // The curve gives sixteenths of a level: tone 1000 uses entry 62, is judged at exactly
        // 1000 and shows as level 62.50.
        const int16_t tone = plane.curve[size_t(kMeasuredInks[size_t(i) % inks])];
        // With one tone and one tile the mean and the worst texture are the same, hence no column
        // for the worst.
        return JudgeEntry(family.entries[size_t(tone / 16)], {tone}, {family.tiles[plane.tile]},
                          settings, 0);
    });
    out << "\n### Planes at the measured inks, " << dotLevels
        << " dot levels\n\n| plane | ink | level | texture | anisotropy dB | tone |"
        << YardstickHeads(dotLevels) << "\n|---|---:|---:|---:|---:|---:|"
        << YardstickRule(dotLevels) << "\n";
    for (int i = 0; i < count; ++i) {
        const CoefficientPlaneUse &plane = family.planes[size_t(i) / inks];
        const int ink = kMeasuredInks[size_t(i) % inks];
        const LevelFigures &f = judged[size_t(i)].figures;
        out << "| " << plane.name << " | " << ink << " | "
            << Fixed(plane.curve[size_t(ink)] / 16.0, 2) << " | " << Fixed(f.texture, 2) << " | "
            << Fixed(f.anisotropy, 1) << " | " << Fixed(f.tone, 2) << " |"
            << YardstickCells(dotLevels, judged[size_t(i)].yardstick) << "\n";
    }
}

}  // namespace

void WriteFamilyReport(const CoefficientFamily &family, const SearchSettings &settings, int jobs,
                       std::ostream &out) {
    ReportLevels(family, settings, jobs, out);
    ReportPlanes(family, settings, jobs, out);
}

}  // namespace quality
