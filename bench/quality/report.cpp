/*
 * Formats measured results as a Markdown document and a JSON document, each built whole in memory
 * before its file is opened. For Markdown, planes whose digest matches an earlier plane's are
 * found first, and that map goes to the headline, summary and patch sections: the latter two print
 * a pointer to the earlier plane in place of figures, while the headline still averages such
 * planes and adds a note. The map holds addresses inside the caller's results, so these must stay
 * in place until the sections are done. JSON does no such folding: every plane keeps its patches,
 * and a figure missing from a patch becomes null.
 */
#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

namespace quality {

namespace {

// The sizes and the eye filter's σ come from the constants, but the "≤ -60" is typed into the text
// while OptionalDb takes its bound from kPowerFloorDb, so the two have to be kept in step by hand.
void Introduction(std::ostream &out) {
    out << "# Print quality of the presets\n\nFlat patches of " << kPatchSize << " × " << kPatchSize
        << " dots, one per ink level and plane, measured on their central " << kEvaluatedSize
        << " × " << kEvaluatedSize
        << " (the definitions are in docs/quality.md). Levels are ink amounts: 0 is paper, 255 "
           "full ink; the references are given the same coverage. RMS is 255 · the RMS of the "
           "error after a Gaussian eye filter of σ = "
        << kEyeSigma
        << " dots; anisotropy and low-frequency power are in dB against white noise of the same "
           "coverage (≤ -60: no power there at all). \"RMS less mean\" is the same RMS with the "
           "mean error taken out, the texture alone. The tone error is 255 · mean(printed − "
           "asked) in paper terms, so a positive one prints lighter than asked. It is the raw "
           "figure: it includes the plane's tone curve, which is meant to change the tone.\n";
}

// The `*` takes the number of decimals from the argument, so Fixed(12.34, 1) gives "12.3".
// snprintf cuts at 31 characters instead of running past the buffer.
std::string Fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The `+` flag gives positive values and zero a sign too, so 0.5 becomes "+0.5" and the direction
// of a tone error can be read from each cell.
std::string Signed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.*f", decimals, value);
    return text;
}

// A figure that does not exist prints as a dash, which keeps it apart from a measured 0.
std::string Optional(const std::optional<double> &value, int decimals) {
    return value ? Fixed(*value, decimals) : "—";
}

// The bound is tested on the unrounded value: with a floor of -60, -60 and -75 both print as "≤
// -60", while -59.96 prints as "-60.0". A missing value fails the test and gets its dash from
// Optional.
std::string OptionalDb(const std::optional<double> &value) {
    if (value && *value <= kPowerFloorDb) return "≤ " + Fixed(kPowerFloorDb, 0);
    return Optional(value, 1);
}

// {"a", "b"} becomes "| a | b |" and a line end. Cells go in unescaped, so their text must hold
// neither a pipe nor a line break.
std::string Row(const std::vector<std::string> &cells) {
    std::string row = "|";
    for (const std::string &cell : cells) row += " " + cell + " |";
    return row + "\n";
}

// `align` has 'l' or 'r' per column; columns past it are right-aligned.
std::string Header(const std::vector<std::string> &cells, const std::string &align = "ll") {
    // The length test comes before align[i], so a short `align` is not read past its end: three
    // cells with "l" give "|---|---:|---:|".
    std::string rule = "|";
    for (size_t i = 0; i < cells.size(); ++i)
        rule += i < align.size() && align[i] == 'l' ? "---|" : "---:|";
    return Row(cells) + rule + "\n";
}

// A plane that prints every dot as an earlier one, and that one.
struct Twin {
    // Both pointers look into the caller's results and own nothing; copying or moving those
    // results would leave them pointing at the old place.
    const SetResult *set;
    const PlaneResult *plane;
    std::string Name() const { return set->name + " " + plane->name; }
};
using Twins = std::map<const PlaneResult *, Twin>;

// `first` keeps the earliest plane of each digest, since emplace leaves an existing entry alone
// and returns it. If A, B and C share a digest, B and C both map to A, so a lookup takes one step
// and never a chain. Equal digests alone decide; the patches themselves are not compared.
Twins FindTwins(const std::vector<SetResult> &sets) {
    std::map<uint64_t, Twin> first;
    Twins twins;
    for (const SetResult &set : sets)
        for (const PlaneResult &plane : set.planes) {
            // Planes that were not measured have no dots to compare, and letting them in could
            // pair them with each other through equal digests.
            if (plane.patches.empty()) continue;
            const auto [at, added] = first.emplace(plane.digest, Twin{&set, &plane});
            if (!added) twins.emplace(&plane, at->second);
        }
    return twins;
}

// Why a plane has no figures of its own in the per-plane tables, or "".
std::string NoFiguresReason(const PlaneResult &plane, const Twins &twins) {
    // Tested before the twins because an unmeasured plane is not in that map. If its note is
    // empty, the result is "" and the callers go on as for a plane with figures: the summary then
    // prints dashes for the means and the patch table prints no row.
    if (plane.patches.empty()) return plane.note;
    const auto twin = twins.find(&plane);
    return twin == twins.end() ? "" : "prints as " + twin->second.Name();
}

// Keeps blank paper and full ink out of the averaged figures; Summarise still counts their tone
// errors.
bool Inner(const PatchResult &patch) { return patch.level > 0 && patch.level < 255; }

// What a patch does no better than its yardstick at the same coverage: ""
// when it beats it. A diffusion must beat Floyd–Steinberg on texture and on
// anisotropy; an ordered dither must be no more anisotropic than Bayer.
std::string ShortOfYardstick(const PlaneResult &plane, const PatchResult &patch) {
    // The plane says which reference applies and the patch holds that reference's figures, so both
    // are needed. An empty result therefore means either that the yardstick was beaten or that
    // there was nothing to compare.
    if (!plane.yardstick || !patch.yardstick) return "";
    const PatchFigures &ours = patch.figures, &theirs = *patch.yardstick;
    // Only Bayer selects the rule for ordered dithers; any other reference is judged as a
    // diffusion.
    const bool dither = *plane.yardstick == Reference::kBayer;
    // A tie separates the two rules: at 3.0 dB against 3.0 dB a dither passes, being no worse,
    // while a diffusion falls short, having to be strictly better. If either figure is missing,
    // anisotropy is not held against the patch.
    const bool anisotropic = ours.anisotropyDb && theirs.anisotropyDb &&
                             (dither ? *ours.anisotropyDb > *theirs.anisotropyDb
                                     : *ours.anisotropyDb >= *theirs.anisotropyDb);
    // Equal texture also counts as falling short, and a dither is never judged on texture.
    const bool textured = !dither && ours.error.rmsLessMean >= theirs.error.rmsLessMean;
    if (anisotropic && textured) return "texture, anisotropy";
    return anisotropic ? "anisotropy" : textured ? "texture" : "";
}

// The levels at which a plane does not beat its yardstick.
std::set<int> LevelsShort(const PlaneResult &plane) {
    // A set, so a level appears once and in ascending order whatever the order of the patches.
    std::set<int> levels;
    for (const PatchResult &patch : plane.patches)
        if (!ShortOfYardstick(plane, patch).empty()) levels.insert(patch.level);
    return levels;
}

// "8, 16", or `none`.
std::string JoinLevels(const std::set<int> &levels, const std::string &none) {
    // The caller chooses the text for an empty set: the headline passes "none", the summary an
    // empty string.
    std::string list;
    for (int level : levels) list += (list.empty() ? "" : ", ") + std::to_string(level);
    return list.empty() ? none : list;
}

std::string YardstickName(const PlaneResult &plane) {
    return plane.yardstick ? ReferenceName(*plane.yardstick) : "—";
}

// The first four figures are sums, not means, and have to go through a division by their counts
// before printing. `rms` and `texture` share rmsCount; the two dB sums have counts of their own
// because a patch may lack either figure. The worst tones are maxima, ready to print.
struct PlaneSummary {
    double rms = 0, texture = 0, anisotropyDb = 0, lowFrequencyDb = 0, worstTone = 0;
    std::optional<double> worstCurveTone;  // against the tone curve's aim
    int anisotropyCount = 0, lowFrequencyCount = 0, rmsCount = 0;
};

// An empty optional starts from 0, so `value` must not be negative; the callers pass absolute
// errors or earlier maxima. After one call the optional is set, even to 0, which prints as "0.0"
// and not as a dash.
void KeepLargest(std::optional<double> &largest, double value) {
    largest = std::max(largest.value_or(0.0), value);
}

PlaneSummary Summarise(const PlaneResult &plane) {
    PlaneSummary s;
    for (const PatchResult &patch : plane.patches) {
        // Both tone maxima are taken before the Inner test, so levels 0 and 255 count here
        // although they are left out of the sums below.
        s.worstTone = std::max(s.worstTone, std::abs(patch.figures.toneError));
        if (patch.curveToneError) KeepLargest(s.worstCurveTone, std::abs(*patch.curveToneError));
        if (!Inner(patch)) continue;
        s.rms += patch.figures.error.rms;
        s.texture += patch.figures.error.rmsLessMean;
        ++s.rmsCount;
        // A missing figure is skipped, not added as 0: anisotropies of 2, 4 and none give 6 / 2 =
        // 3 dB, where dividing by all three patches would give 2.
        if (patch.figures.anisotropyDb) {
            s.anisotropyDb += *patch.figures.anisotropyDb;
            ++s.anisotropyCount;
        }
        if (patch.figures.lowFrequencyDb) {
            s.lowFrequencyDb += *patch.figures.lowFrequencyDb;
            ++s.lowFrequencyCount;
        }
    }
    return s;
}

// A count of 0 yields no value instead of a division by zero, and Optional or OptionalDb turns
// that into a dash or passes it on.
std::optional<double> MeanOf(double sum, int count) {
    return count ? std::optional<double>(sum / count) : std::nullopt;
}

// The level column holds grey values, where 0 is black; the other tables count ink, where 0 is
// paper.
void PublishedSection(std::ostream &out, const std::vector<PublishedCheck> &checks) {
    out << "\n## The references against their published figures\n\n"
           "At grey levels (0 black, 255 white), as they are published.\n\n"
        << Header({"reference", "grey", "RMS σ=2", "published", "anisotropy dB", "published"}, "l");
    for (const PublishedCheck &c : checks)
        out << Row({ReferenceName(c.published.reference), std::to_string(c.published.grey),
                    Fixed(c.measured.error.rms, 2), Fixed(c.published.rms, 2),
                    Optional(c.measured.anisotropyDb, 1), Fixed(c.published.anisotropyDb, 1)});
}

// "yellow, black as cmyk-diffusion; magenta as cyan" for the planes of `set`
// that print as earlier ones.
std::string TwinNote(const SetResult &set, const Twins &twins) {
    // A vector, not a map, so the groups appear in the order in which the set's planes first name
    // them.
    std::vector<std::pair<std::string, std::string>> groups;  // other set, planes
    for (const PlaneResult &plane : set.planes) {
        const auto twin = twins.find(&plane);
        if (twin == twins.end()) continue;
        const std::string &twinPlane = twin->second.plane->name;
        // Names the source as briefly as it stays clear: the plane alone within the same set
        // ("cyan"), the set alone when the plane has the same name there ("cmyk-diffusion"),
        // otherwise both ("cmyk-diffusion cyan"). Membership of the set is decided by address, so
        // `set` must be the very object FindTwins was given, not a copy.
        const std::string source = twin->second.set == &set  ? twinPlane
                                   : twinPlane == plane.name ? twin->second.set->name
                                                             : twin->second.Name();
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const auto &g) { return g.first == source; });
        // Growing the vector may move its elements, so `group` is taken anew from insert before it
        // is used below.
        if (group == groups.end()) group = groups.insert(groups.end(), {source, ""});
        group->second += (group->second.empty() ? "" : ", ") + plane.name;
    }
    std::string note;
    for (const auto &[source, planes] : groups)
        note += (note.empty() ? "" : "; ") + planes + " as " + source;
    return note;
}

// Averages the planes' own means, so each plane weighs the same however many of its patches had a
// figure: plane means of 2 and 4 give 3. Tone errors are not averaged; the largest of any plane is
// kept.
std::string HeadlineRow(const std::string &name, const std::vector<const PlaneResult *> &planes,
                        const SetResult &set, const Twins &twins) {
    double rms = 0, texture = 0, anisotropy = 0, low = 0, tone = 0;
    int measured = 0, anisotropyPlanes = 0, lowPlanes = 0;
    std::set<int> shortLevels;
    std::optional<double> curveTone;
    bool judged = false;
    for (const PlaneResult *plane : planes) {
        // Unmeasured planes add nothing and are not counted, so the "planes" column can be lower
        // than the number of planes in the set.
        if (plane->patches.empty()) continue;
        // Tells a set without any yardstick, shown as a dash, from one that beats its yardstick at
        // every level compared, shown as "none".
        judged = judged || plane->yardstick;
        // merge forms a union: {8, 16} and {16, 32} become {8, 16, 32}, so a level is listed as
        // soon as one plane falls short there.
        shortLevels.merge(LevelsShort(*plane));
        const PlaneSummary s = Summarise(*plane);
        rms += s.rms / s.rmsCount;
        texture += s.texture / s.rmsCount;
        // A plane without any anisotropy figure must not lower the mean, so this average is
        // divided by anisotropyPlanes and not by `measured`. Low-frequency power works the same
        // way.
        if (s.anisotropyCount) {
            anisotropy += s.anisotropyDb / s.anisotropyCount;
            ++anisotropyPlanes;
        }
        if (s.lowFrequencyCount) {
            low += s.lowFrequencyDb / s.lowFrequencyCount;
            ++lowPlanes;
        }
        tone = std::max(tone, s.worstTone);
        if (s.worstCurveTone) KeepLargest(curveTone, *s.worstCurveTone);
        ++measured;
    }
    return Row({name, std::to_string(measured), Optional(MeanOf(rms, measured), 2),
                Optional(MeanOf(texture, measured), 2),
                Optional(MeanOf(anisotropy, anisotropyPlanes), 1),
                OptionalDb(MeanOf(low, lowPlanes)), Fixed(tone, 1), Optional(curveTone, 1),
                set.chart ? Fixed(set.chart->meanDeltaE, 2) : "—",
                judged ? JoinLevels(shortLevels, "none") : "—",
                set.reference ? "" : TwinNote(set, twins)});
}

void HeadlineSection(std::ostream &out, const std::vector<SetResult> &sets, const Twins &twins) {
    out << "\n## Headline per set\n\n"
           "The per-plane figures of the summary below, averaged over a preset's planes measured "
           "(each reference on its own); the "
           "largest tone error of any plane, as asked and against the plane's tone curve; the "
           "chart's mean CIEDE2000; the ink levels at which "
           "some 1-bit plane does not beat its yardstick printed at the same coverage "
           "(Floyd–Steinberg for a diffusion: lower texture and anisotropy; Bayer for an ordered "
           "dither: no higher anisotropy); and the planes whose every dot is that of an earlier "
           "plane.\n\n"
        << Header({"set", "planes", "RMS σ=2", "RMS less mean", "anisotropy dB", "low-freq dB",
                   "max abs tone error", "against the curve", "chart ΔE00",
                   "levels not beating the yardstick", "same dots"},
                  "lrrrrrrrrll");
    for (const SetResult &set : sets) {
        // The planes of a reference set are separate halftones and not inks of one print, so each
        // gets a row under its own name, passed as a list of one plane.
        if (set.reference) {
            for (const PlaneResult &plane : set.planes)
                out << HeadlineRow(plane.name, {&plane}, set, twins);
            continue;
        }
        std::vector<const PlaneResult *> planes;
        for (const PlaneResult &plane : set.planes) planes.push_back(&plane);
        out << HeadlineRow(set.name, planes, set, twins);
    }
}

void SummarySection(std::ostream &out, const std::vector<SetResult> &sets, const Twins &twins) {
    out << "\n## Summary per plane\n\n"
           "Means over the levels 8 to 240 (of the dB figures as they stand); the largest "
           "tone error over all levels, as asked and against the plane's tone curve; the ink that "
           "the ramp's first rows print over ink 0 to "
           "64, as a share of the ink of the rows below (100 %: no start-up band); and the "
           "levels at which a 1-bit plane does not beat its yardstick at the same coverage.\n\n"
        << Header({"set", "plane", "dot levels", "RMS σ=2", "RMS less mean", "anisotropy dB",
                   "low-freq dB", "max abs tone error", "against the curve", "start-up ink",
                   "yardstick", "levels not beating it"});
    for (const SetResult &set : sets)
        for (const PlaneResult &plane : set.planes) {
            const std::string why = NoFiguresReason(plane, twins);
            if (!why.empty()) {
                // The reason takes the first figure's cell and empty strings fill the rest, which
                // keeps the row at the header's twelve cells. A column added to the table needs
                // one more here as well as in the full row below.
                out << Row({set.name, plane.name, std::to_string(plane.dotLevels), why, "", "", "",
                            "", "", "", "", ""});
                continue;
            }
            const PlaneSummary s = Summarise(plane);
            // The start-up share is a ratio shown as a percentage, so 0.93 prints as "93 %". In
            // the last column a blank means that no level fell short, while a dash means that the
            // plane has no yardstick.
            out << Row(
                {set.name, plane.name, std::to_string(plane.dotLevels),
                 Optional(MeanOf(s.rms, s.rmsCount), 2), Optional(MeanOf(s.texture, s.rmsCount), 2),
                 Optional(MeanOf(s.anisotropyDb, s.anisotropyCount), 1),
                 OptionalDb(MeanOf(s.lowFrequencyDb, s.lowFrequencyCount)), Fixed(s.worstTone, 1),
                 Optional(s.worstCurveTone, 1),
                 plane.startUpShare ? Fixed(100 * *plane.startUpShare, 0) + " %" : "—",
                 YardstickName(plane), plane.yardstick ? JoinLevels(LevelsShort(plane), "") : "—"});
        }
}

void ChartSection(std::ostream &out, const std::vector<SetResult> &sets) {
    out << "\n## The chart through the whole pipeline\n\n"
           "The built-in chart, "
        << kChartWidth << " × " << kChartHeight
        << " pixels, through colour conversion and halftoning as "
           "the render tool prints it; CIEDE2000 between its simulated print and the image, "
           "both through the eye filter of the preview comparison.\n\n"
        << Header({"preset", "mean ΔE00", "95th percentile ΔE00"}, "l");
    // Sets without a chart result get no row at all, unlike the headline, which shows them with a
    // dash.
    for (const SetResult &set : sets)
        if (set.chart)
            out << Row({set.name, Fixed(set.chart->meanDeltaE, 2), Fixed(set.chart->p95DeltaE, 2)});
}

void PatchSection(std::ostream &out, const std::vector<SetResult> &sets, const Twins &twins) {
    out << "\n## Every patch\n\n"
        << Header({"set", "plane", "level", "RMS σ=2", "RMS less mean", "anisotropy dB",
                   "low-freq dB", "tone error", "yardstick RMS less mean",
                   "yardstick anisotropy dB", "short of it on"});
    for (const SetResult &set : sets)
        for (const PlaneResult &plane : set.planes) {
            const std::string why = NoFiguresReason(plane, twins);
            if (!why.empty()) {
                out << Row({set.name, plane.name, "all", why, "", "", "", "", "", "", "", ""});
                continue;
            }
            for (const PatchResult &patch : plane.patches) {
                // A patch may lack yardstick figures even when its plane names a yardstick; its
                // two comparison cells then show dashes and the last cell stays empty.
                const std::optional<PatchFigures> &y = patch.yardstick;
                out << Row(
                    {set.name, plane.name, std::to_string(patch.level),
                     Fixed(patch.figures.error.rms, 2), Fixed(patch.figures.error.rmsLessMean, 2),
                     Optional(patch.figures.anisotropyDb, 1),
                     OptionalDb(patch.figures.lowFrequencyDb), Signed(patch.figures.toneError, 1),
                     patch.curveToneError ? Signed(*patch.curveToneError, 1) : "—",
                     y ? Fixed(y->error.rmsLessMean, 2) : "—",
                     y ? Optional(y->anisotropyDb, 1) : "—", ShortOfYardstick(plane, patch)});
            }
        }
}

// Closing before the test flushes what is still buffered, so a full disk is noticed here and not
// lost in the destructor. A failed open also leaves the stream in a failed state, so the one test
// covers opening, writing and closing. Binary mode keeps line ends as "\n" on every platform. An
// error during writing can leave a partial file behind.
void WriteText(const std::string &text, const std::string &path) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    file.close();
    if (!file) throw std::runtime_error("cannot write " + path);
}

// Writing null keeps the key in place, so a program reading the file finds the same keys in every
// patch. Both branches are wrapped because the conditional operator needs a common type.
nlohmann::json OrNull(const std::optional<double> &value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

nlohmann::json PatchJson(const PatchResult &patch) {
    // Without a spectrum this stays an empty array, not null. Otherwise entry r holds the power of
    // ring r in dB, in the order of the spectrum.
    nlohmann::json radial = nlohmann::json::array();
    if (patch.figures.spectrum)
        for (double p : patch.figures.spectrum->power) radial.push_back(PowerDb(p));
    return {
        {"level", patch.level},
        {"paper", patch.figures.paper},
        {"rms", patch.figures.error.rms},
        {"rmsLessMean", patch.figures.error.rmsLessMean},
        {"anisotropyDb", OrNull(patch.figures.anisotropyDb)},
        {"lowFrequencyDb", OrNull(patch.figures.lowFrequencyDb)},
        {"toneError", patch.figures.toneError},
        {"curveToneError", OrNull(patch.curveToneError)},
        {"radialPowerDb", radial},
        {"yardstick", patch.yardstick
                          ? nlohmann::json{{"rmsLessMean", patch.yardstick->error.rmsLessMean},
                                           {"anisotropyDb", OrNull(patch.yardstick->anisotropyDb)}}
                          : nlohmann::json(nullptr)}};
}

nlohmann::json SetJson(const SetResult &set) {
    // Made an array from the start: a default json value is null, so a set without planes would be
    // written as null instead of [].
    nlohmann::json planes = nlohmann::json::array();
    for (const PlaneResult &plane : set.planes) {
        nlohmann::json patches = nlohmann::json::array();
        for (const PatchResult &patch : plane.patches) patches.push_back(PatchJson(patch));
        nlohmann::json entry = {
            {"plane", plane.name}, {"dotLevels", plane.dotLevels}, {"patches", patches}};
        // These keys, like "chart" below, are left out when there is nothing to say, unlike the
        // null figures inside a patch, so a reader has to test for the key first.
        if (!plane.note.empty()) entry["note"] = plane.note;
        if (plane.yardstick) entry["yardstick"] = ReferenceName(*plane.yardstick);
        if (plane.startUpShare) entry["startUpShare"] = *plane.startUpShare;
        planes.push_back(entry);
    }
    nlohmann::json json = {{"name", set.name},
                           {"description", set.description},
                           {"reference", set.reference},
                           {"planes", planes}};
    if (set.chart)
        json["chart"] = {{"meanDeltaE", set.chart->meanDeltaE},
                         {"p95DeltaE", set.chart->p95DeltaE}};
    return json;
}

}  // namespace

void WriteMarkdown(const std::vector<SetResult> &sets, const std::vector<PublishedCheck> &checks,
                   const std::string &path) {
    // Found once and shared, so that the headline, summary and patch sections agree on which plane
    // counts as the earlier one.
    const Twins twins = FindTwins(sets);
    std::ostringstream out;
    Introduction(out);
    PublishedSection(out, checks);
    HeadlineSection(out, sets, twins);
    SummarySection(out, sets, twins);
    ChartSection(out, sets);
    PatchSection(out, sets, twins);
    WriteText(out.str(), path);
}

void WriteJson(const std::vector<SetResult> &sets, const std::vector<PublishedCheck> &checks,
               const std::string &path) {
    nlohmann::json published = nlohmann::json::array();
    // nlohmann reads a braced list whose items are all pairs beginning with a string as an object,
    // so each check becomes one object with named keys.
    for (const PublishedCheck &c : checks)
        published.push_back({{"reference", ReferenceName(c.published.reference)},
                             {"grey", c.published.grey},
                             {"rms", c.measured.error.rms},
                             {"anisotropyDb", OrNull(c.measured.anisotropyDb)},
                             {"publishedRms", c.published.rms},
                             {"publishedAnisotropyDb", c.published.anisotropyDb}});
    nlohmann::json all = nlohmann::json::array();
    for (const SetResult &set : sets) all.push_back(SetJson(set));
    // nlohmann::json sorts object keys by name, so the order in the file is alphabetical and not
    // the one written here.
    const nlohmann::json document = {{"patchSize", kPatchSize},
                                     {"evaluatedSize", kEvaluatedSize},
                                     {"eyeSigma", kEyeSigma},
                                     {"ringFrequency", "ring r is r / 64 cycles per dot"},
                                     {"levels", PatchLevels()},
                                     {"published", published},
                                     {"sets", all}};
    // The argument of dump indents by one space per level, which puts each value on its own line.
    // dump writes NaN and infinity as null, and throws on strings that are not valid UTF-8, in
    // which case the output file has not been opened yet.
    WriteText(document.dump(1) + "\n", path);
}

}  // namespace quality
