#include "coefficient_report.h"

#include <cstdio>
#include <string>
#include <vector>

#include "coefficient_passes.h"
#include "parallel_for.h"

namespace quality {

namespace {

const std::vector<int> kMeasuredInks = {8, 16, 32, 64, 96, 128, 160, 192, 224, 240};

std::string Fixed(double value, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

void ReportLevels(const CoefficientFamily &family, const SearchSettings &settings, int jobs,
                  std::ostream &out) {
    std::vector<LevelFigures> figures(256);
    std::vector<Yardstick> yardsticks(256);
    ParallelFor(kLastLevel - kFirstLevel + 1, jobs, [&](int i) {
        const size_t level = size_t(kFirstLevel + i);
        figures[level] = JudgeEntry(family.entries[level], TonesAcross(int(level)), family.tiles,
                                    settings, settings.textureCap);
        if (family.dotLevels == 2) yardsticks[level] = FloydSteinbergAt(figures[level].paper);
    });
    out << "\n### Table levels, " << family.dotLevels << " dot levels (tables";
    for (int id : family.tableIds) out << ' ' << id;
    out << "), at three tones on every tile\n\n| level | texture | worst texture | anisotropy dB | "
           "tone |"
        << (family.dotLevels == 2 ? " FS texture | FS anisotropy dB |" : "")
        << "\n|---:|---:|---:|---:|---:|" << (family.dotLevels == 2 ? "---:|---:|" : "") << "\n";
    int above = 0;
    for (int level = kFirstLevel; level <= kLastLevel; ++level) {
        const LevelFigures &f = figures[size_t(level)];
        above += f.anisotropy > kAnisotropyTarget;
        out << "| " << level << " | " << Fixed(f.texture, 2) << " | " << Fixed(f.worstTexture, 2)
            << " | " << Fixed(f.anisotropy, 1) << " | " << Fixed(f.tone, 2) << " |";
        if (family.dotLevels == 2)
            out << ' ' << Fixed(yardsticks[size_t(level)].texture, 2) << " | "
                << Fixed(yardsticks[size_t(level)].anisotropy, 1) << " |";
        out << "\n";
    }
    out << "\nLevels above -12 dB on some tile: " << above << "\n";
}

// Each plane at the ink amounts inkquality prints, through its own curve and tile.
void ReportPlanes(const CoefficientFamily &family, const SearchSettings &settings, int jobs,
                  std::ostream &out) {
    const size_t inks = kMeasuredInks.size();
    const int count = int(family.planes.size() * inks);
    std::vector<LevelFigures> figures(static_cast<size_t>(count));
    std::vector<Yardstick> yardsticks(static_cast<size_t>(count));
    ParallelFor(count, jobs, [&](int i) {
        const CoefficientPlaneUse &plane = family.planes[size_t(i) / inks];
        const int16_t tone = plane.curve[size_t(kMeasuredInks[size_t(i) % inks])];
        figures[size_t(i)] = JudgeEntry(family.entries[size_t(tone / 16)], {tone},
                                        {family.tiles[plane.tile]}, settings, 0);
        if (family.dotLevels == 2)
            yardsticks[size_t(i)] = FloydSteinbergAt(figures[size_t(i)].paper);
    });
    out << "\n### Planes at the measured inks, " << family.dotLevels
        << " dot levels\n\n| plane | ink | level | texture | anisotropy dB | tone |"
        << (family.dotLevels == 2 ? " FS texture | FS anisotropy dB |" : "")
        << "\n|---|---:|---:|---:|---:|---:|" << (family.dotLevels == 2 ? "---:|---:|" : "")
        << "\n";
    for (int i = 0; i < count; ++i) {
        const CoefficientPlaneUse &plane = family.planes[size_t(i) / inks];
        const int ink = kMeasuredInks[size_t(i) % inks];
        const LevelFigures &f = figures[size_t(i)];
        out << "| " << plane.name << " | " << ink << " | "
            << Fixed(plane.curve[size_t(ink)] / 16.0, 2) << " | " << Fixed(f.texture, 2) << " | "
            << Fixed(f.anisotropy, 1) << " | " << Fixed(f.tone, 2) << " |";
        if (family.dotLevels == 2)
            out << ' ' << Fixed(yardsticks[size_t(i)].texture, 2) << " | "
                << Fixed(yardsticks[size_t(i)].anisotropy, 1) << " |";
        out << "\n";
    }
}

}  // namespace

void WriteFamilyReport(const CoefficientFamily &family, const SearchSettings &settings, int jobs,
                       std::ostream &out) {
    ReportLevels(family, settings, jobs, out);
    ReportPlanes(family, settings, jobs, out);
}

}  // namespace quality
