/*
 * Finds the weights and threshold of one level by printing flat fields with each candidate and
 * scoring what comes out, lower being better. The field narrows in three rounds: all candidates on
 * a single field, the leaders and a local climb on a few tiles at two tones, and the finalists on
 * every tile at three tones. Scores from different rounds cover different fields, so each round
 * judges its entries again before comparing them. One random stream per level feeds first the
 * candidates and then the climb, so a change in the number of draws changes all that follows.
 */
#include "coefficient_search.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "coefficient_plane.h"
#include "metrics.h"
#include "references.h"

namespace quality {

namespace {

constexpr int kFlatFieldSize = 576;  // as inkquality's patches
constexpr double kTextureMargin = 0.02;

// Tone 0 is bare paper (1) and 4080 is solid ink (0).
double PaperOfTone(int16_t sixteenths) { return 1 - sixteenths / (16.0 * 255); }

dbw::CoefficientTable TableOf(const LevelEntry &entry, const NoiseTile &tile) {
    dbw::CoefficientTable table;
    table.noiseWidth = tile.width;
    table.noiseHeight = tile.height;
    table.noise = tile.values;
    // One weight set and one threshold serve every level of this table, so the field prints with
    // the entry under test whatever its tone.
    table.weightSets = {entry.weights};
    table.levelToSet.fill(0);
    table.thresholds.fill(static_cast<int8_t>(entry.threshold));
    return table;
}

// A level whose field prints nothing but one dot level has no spectrum;
// nothing in it can point anywhere.
double AnisotropyOf(const PatchFigures &figures) {
    // The floor lies under the anisotropy goals, so such a field adds no penalty.
    return figures.anisotropyDb.value_or(kPowerFloorDb);
}

// Seeds the candidate stream of a level: the same level and seed always
// try the same candidates, whatever thread runs them.
std::mt19937 LevelRandom(uint32_t seed, int level) {
    std::seed_seq sequence{seed, static_cast<uint32_t>(level)};
    return std::mt19937(sequence);
}

// The stream's own words, reduced by hand: the library's distributions
// may differ between standard libraries.
int Below(std::mt19937 &random, int bound) { return static_cast<int>(random() % uint32_t(bound)); }

// Both ends are included: -32 to 32 draws from 65 values.
int Between(std::mt19937 &random, int low, int high) { return low + Below(random, high - low + 1); }

// Uniform on the simplex of four non-negative integers summing to `sum`.
dbw::WeightSet RandomWeights(std::mt19937 &random, int sum) {
    // Three random cuts divide the sum into four shares. For a sum of 128, cuts at 50, 10 and 90
    // sort to 10, 50, 90 and give the weights 10, 40, 40 and 38. The outer two stay fixed, which
    // keeps the total exact.
    std::array<int, 5> cuts{0, Below(random, sum + 1), Below(random, sum + 1),
                            Below(random, sum + 1), sum};
    std::sort(cuts.begin() + 1, cuts.end() - 1);
    dbw::WeightSet set{};
    for (size_t k = 0; k < 4; ++k) set[k] = static_cast<uint8_t>(cuts[k + 1] - cuts[k]);
    return set;
}

LevelEntry RandomEntry(std::mt19937 &random, const SearchSettings &settings) {
    // A braced list is evaluated left to right, so the weights are always drawn before the
    // threshold.
    return {RandomWeights(random, 1 << settings.shift),
            Between(random, -settings.thresholdMax, settings.thresholdMax)};
}

// Floyd–Steinberg's shares on the taps the method has, and two spreads
// that lean on the line below.
std::vector<LevelEntry> Prototypes(const SearchSettings &settings) {
    std::vector<LevelEntry> entries;
    for (const dbw::RealWeights &w :
         {dbw::RealWeights{7, 5, 3, 1}, dbw::RealWeights{8, 4, 4, 0}, dbw::RealWeights{6, 5, 4, 1}})
        entries.push_back({dbw::RoundWeightSet(w, settings.shift), 0});
    return entries;
}

// A small step: some units of weight from one tap to another, the threshold
// nudged, or both.
LevelEntry Neighbour(const LevelEntry &from, std::mt19937 &random, const SearchSettings &settings) {
    static constexpr std::array<int, 5> kUnits = {1, 2, 3, 5, 8};
    static constexpr std::array<int, 4> kNudges = {1, 2, 4, 8};
    LevelEntry next = from;
    // 0 moves weight only, 1 nudges the threshold only, 2 does both.
    const int kind = Below(random, 3);
    if (kind != 1) {
        // Keeps a step about the same share of the whole at finer scales: one unit at a sum of
        // 128, two at 256, and never less than one.
        const int scale = std::max(1, (1 << settings.shift) / 128);
        // The offset of 1 to 3 makes b differ from a: a = 3 with a draw of 1 gives tap 1.
        const int a = Below(random, 4), b = (a + 1 + Below(random, 3)) % 4;
        // Never takes more than the tap holds, so no weight drops below zero and the sum is kept.
        // An empty tap gives a step of nothing, which Climb skips.
        const int units = std::min<int>(kUnits[size_t(Below(random, 5))] * scale, next.weights[a]);
        next.weights[a] = static_cast<uint8_t>(next.weights[a] - units);
        next.weights[b] = static_cast<uint8_t>(next.weights[b] + units);
    }
    if (kind != 0) {
        const int nudge = kNudges[size_t(Below(random, 4))] * (Below(random, 2) ? 1 : -1);
        next.threshold =
            std::clamp(next.threshold + nudge, -settings.thresholdMax, settings.thresholdMax);
    }
    return next;
}

bool SameEntry(const LevelEntry &a, const LevelEntry &b) {
    return a.weights == b.weights && a.threshold == b.threshold;
}

struct Judged {
    LevelEntry entry;
    LevelFigures figures;
};

// Keeps references to the tiles and settings, which must outlive it; SearchLevel builds and runs
// it in one expression.
class LevelSearch {
  public:
    LevelSearch(int level, const std::vector<NoiseTile> &tiles, const SearchSettings &settings)
        : level_(level),
          tone_(MiddleTone(level)),
          tiles_(tiles),
          settings_(settings),
          cap_(TextureCap(settings, tone_)),
          random_(LevelRandom(settings.seed, level)) {}

    LevelResult Run(const std::vector<LevelEntry> &starts) {
        std::vector<Judged> first = JudgeAll(Candidates(starts), {tone_}, 1);
        std::vector<Judged> climbed = Climb(first);
        std::vector<Judged> finals;
        // The finalists meet every tile here for the first time, so the leader of the climb can
        // still lose.
        for (const Judged &j : climbed)
            finals.push_back({j.entry, Judge(j.entry, TonesAcross(level_), tiles_.size())});
        const Judged &best = *std::min_element(finals.begin(), finals.end(), Better);
        return {best.entry, best.figures, true};
    }

  private:
    static double TextureCap(const SearchSettings &settings, int16_t tone) {
        if (settings.dotLevels != 2) return settings.textureCap;
        const double yardstick = FloydSteinbergAt(PaperOfTone(tone)).texture;
        // A one-bit entry should beat Floyd–Steinberg by the margin: a yardstick of 1.00 gives a
        // cap of 0.98, while one of 1.50 leaves the setting of 1.3 in force.
        return std::min(settings.textureCap, yardstick - kTextureMargin);
    }

    static bool Better(const Judged &a, const Judged &b) {
        return a.figures.score < b.figures.score;
    }

    std::vector<LevelEntry> Candidates(const std::vector<LevelEntry> &starts) {
        // Starts come first, and the stable sort keeps them ahead of later candidates with an
        // equal score. The prototypes ensure the list is not empty even without starts or random
        // candidates.
        std::vector<LevelEntry> candidates = starts;
        for (const LevelEntry &p : Prototypes(settings_)) candidates.push_back(p);
        for (int i = 0; i < settings_.randomCandidates; ++i)
            candidates.push_back(RandomEntry(random_, settings_));
        return candidates;
    }

    LevelFigures Judge(const LevelEntry &entry, const std::vector<int16_t> &tones,
                       size_t tileCount) const {
        const std::vector<NoiseTile> tiles(tiles_.begin(),
                                           tiles_.begin() + std::min(tileCount, tiles_.size()));
        return JudgeEntry(entry, tones, tiles, settings_, cap_);
    }

    // Two tones a quarter of the level either side of the middle.
    std::vector<int16_t> ClimbTones() const {
        // Level 100 has its middle at 1608, so the climb uses 1604 and 1612, both inside the
        // level's 1600 to 1615.
        return {static_cast<int16_t>(tone_ - 4), static_cast<int16_t>(tone_ + 4)};
    }

    std::vector<Judged> JudgeAll(const std::vector<LevelEntry> &entries,
                                 const std::vector<int16_t> &tones, size_t tileCount) const {
        std::vector<Judged> judged;
        for (const LevelEntry &e : entries) judged.push_back({e, Judge(e, tones, tileCount)});
        std::stable_sort(judged.begin(), judged.end(), Better);
        return judged;
    }

    // The leaders of the first round judged on the search tiles, then local
    // steps from the best of them; returns the finalists, best first.
    std::vector<Judged> Climb(const std::vector<Judged> &first) {
        const size_t tiles = size_t(settings_.searchTiles);
        std::vector<LevelEntry> leaders;
        for (size_t i = 0; i < first.size() && leaders.size() < size_t(settings_.finalists); ++i)
            leaders.push_back(first[i].entry);
        // At least one finalist is needed, as the climb starts from the front of this pool.
        std::vector<Judged> pool = JudgeAll(leaders, ClimbTones(), tiles);
        Judged current = pool.front();
        for (int step = 0; step < settings_.climbSteps; ++step) {
            const LevelEntry next = Neighbour(current.entry, random_, settings_);
            // A move that changed nothing still uses up a step but saves printing its fields.
            if (SameEntry(next, current.entry)) continue;
            const Judged tried{next, Judge(next, ClimbTones(), tiles)};
            // Only a strictly better entry is taken, so the climb never goes back uphill.
            if (Better(tried, current)) current = tried;
        }
        // If the climb moved, its entry beats the old front, so putting it first keeps the pool
        // sorted; the resize then drops the worst when there is one too many.
        if (!SameEntry(current.entry, pool.front().entry)) pool.insert(pool.begin(), current);
        pool.resize(std::min(pool.size(), size_t(settings_.finalists)));
        return pool;
    }

    int level_;
    // Must stay declared before cap_, which is computed from it during construction.
    int16_t tone_;
    const std::vector<NoiseTile> &tiles_;
    const SearchSettings &settings_;
    double cap_;
    std::mt19937 random_;
};

}  // namespace

int16_t MiddleTone(int level) { return static_cast<int16_t>(16 * level + 8); }

std::vector<int16_t> TonesAcross(int level) {
    return {static_cast<int16_t>(16 * level + 2), MiddleTone(level),
            static_cast<int16_t>(16 * level + 14)};
}

LevelFigures JudgeEntry(const LevelEntry &entry, const std::vector<int16_t> &tones,
                        const std::vector<NoiseTile> &tiles, const SearchSettings &settings,
                        double textureCap) {
    LevelFigures figures;
    double overGoal = 0;
    // Decibel figures here are negative, so a running maximum that began at 0 would stay there.
    figures.anisotropy = kPowerFloorDb;
    const double fields = double(tones.size() * tiles.size());
    for (int16_t tone : tones) {
        const Field asked(kFlatFieldSize, kFlatFieldSize, PaperOfTone(tone));
        for (const NoiseTile &tile : tiles) {
            const Field printed =
                PrintFlat(TableOf(entry, tile), {tone, settings.dotLevels}, kFlatFieldSize);
            const PatchFigures patch = MeasurePatch(printed, asked, settings.dotLevels);
            const double anisotropy = AnisotropyOf(patch);
            figures.texture += patch.error.rmsLessMean / fields;
            figures.worstTexture = std::max(figures.worstTexture, patch.error.rmsLessMean);
            figures.anisotropy = std::max(figures.anisotropy, anisotropy);
            figures.tone = std::max(figures.tone, std::abs(patch.toneError));
            figures.paper += patch.paper / fields;
            overGoal += std::max(0.0, anisotropy - settings.anisotropyGoal) / fields;
        }
    }
    // Every plane prints one of these fields, so the worst counts as much as the mean.
    const double worstOverGoal = std::max(0.0, figures.anisotropy - settings.anisotropyGoal);
    // Half the anisotropy penalty comes from the mean excess and half from the worst. With a goal
    // of -13 and a weight of 0.3, fields at -14 and -11 dB have a mean excess of 1 and a worst of
    // 2, which adds 0.45 to the texture.
    figures.score = figures.texture + settings.anisotropyWeight * (overGoal + worstOverGoal) / 2 +
                    settings.overCapWeight * std::max(0.0, figures.worstTexture - textureCap);
    return figures;
}

Yardstick FloydSteinbergAt(double paper) {
    const Field asked(kFlatFieldSize, kFlatFieldSize, paper);
    const Field printed =
        HalftoneReference(Reference::kFloydSteinberg, asked, DiffusionTables{}, kReferenceSeed);
    // Measured as a two-level print, so callers ask for it only for one-bit planes.
    const PatchFigures figures = MeasurePatch(printed, asked, 2);
    return {figures.error.rmsLessMean, AnisotropyOf(figures)};
}

LevelResult SearchLevel(int level, const std::vector<LevelEntry> &starts,
                        const std::vector<NoiseTile> &tiles, const SearchSettings &settings) {
    return LevelSearch(level, tiles, settings).Run(starts);
}

}  // namespace quality
