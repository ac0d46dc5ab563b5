#include "coefficient_passes.h"

#include <cstdio>

#include "parallel_for.h"

namespace quality {

namespace {

// The winners of an earlier pass at and near a level.
std::vector<LevelEntry> NeighbourStarts(const std::vector<LevelResult> &earlier, int level) {
    std::vector<LevelEntry> starts;
    for (int d : {0, -1, 1, -2, 2}) {
        const int l = level + d;
        if (l >= kFirstLevel && l <= kLastLevel && earlier[size_t(l)].searched)
            starts.push_back(earlier[size_t(l)].entry);
    }
    return starts;
}

// One pass over `levels`, each level on its own candidate stream from the
// winners of the passes before near it (none before the first). Every pass
// judges alike, so a pass keeps what an earlier one found better.
std::vector<LevelResult> SearchPass(const std::vector<int> &levels, const SearchSettings &settings,
                                    const std::vector<LevelResult> &earlier,
                                    const CoefficientFamily &family, int jobs) {
    std::vector<LevelResult> found(levels.size());
    ParallelFor(int(levels.size()), jobs, [&](int i) {
        const int level = levels[size_t(i)];
        found[size_t(i)] =
            SearchLevel(level, NeighbourStarts(earlier, level), family.tiles, settings);
    });
    std::vector<LevelResult> results = earlier;
    for (size_t i = 0; i < levels.size(); ++i) {
        LevelResult &kept = results[size_t(levels[i])];
        if (!kept.searched || found[i].figures.score < kept.figures.score) kept = found[i];
    }
    std::fprintf(stderr, "searched %zu levels\n", levels.size());
    return results;
}

}  // namespace

SearchSettings SettingsOf(const CoefficientFamily &family, uint32_t seed) {
    SearchSettings settings;
    settings.shift = family.shift;
    settings.dotLevels = family.dotLevels;
    settings.seed = seed + uint32_t(family.dotLevels);
    if (family.dotLevels == 2) {
        // Where no entry meets both the anisotropy and the texture aims (near
        // 1/3, 1/2 and 2/3 coverage), a pattern without direction wins.
        settings.thresholdMax = 32;
        settings.anisotropyGoal = -12.5;
        settings.anisotropyWeight = 1;
        settings.overCapWeight = 1;
    } else {
        // Threshold and noise together stay under half a dot step, so that
        // full ink still prints solid; the texture is a tenth of one bit's.
        settings.thresholdMax = 8;
        settings.anisotropyGoal = -13;
        settings.anisotropyWeight = 0.05;
        settings.overCapWeight = 0;
    }
    return settings;
}

std::vector<LevelResult> SearchFamily(const CoefficientFamily &family,
                                      const std::vector<int> &levels, uint32_t seed, int jobs) {
    const SearchSettings settings = SettingsOf(family, seed);
    std::vector<LevelResult> results =
        SearchPass(levels, settings, std::vector<LevelResult>(256), family, jobs);

    SearchSettings refine = settings;
    refine.randomCandidates = 0;
    refine.seed = settings.seed + 1000;
    results = SearchPass(levels, refine, results, family, jobs);

    std::vector<int> shortOfTarget;
    for (int level : levels)
        if (results[size_t(level)].figures.anisotropy > kAnisotropyTarget)
            shortOfTarget.push_back(level);
    SearchSettings repair = settings;
    repair.randomCandidates *= 4;
    repair.climbSteps *= 3;
    repair.seed = settings.seed + 2000;
    return SearchPass(shortOfTarget, repair, results, family, jobs);
}

}  // namespace quality
