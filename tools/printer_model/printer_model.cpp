/*
 * Predicts the colour of overlapping halftone inks from a JSON description of paper, solids and
 * measured overprints. Loading checks each field, then computes the colour of every combination of
 * solid inks, and from those the darkest neutral of each ink set; the order is fixed, because the
 * black points are found by running the finished model. A prediction turns nominal coverages into
 * effective ones, weights the combinations by the area each covers, averages them in XYZ to the
 * power 1/n and raises the result back to n. IntendedPrintLab uses the paper and black point to
 * place an sRGB colour within the printable range.
 */
#include "printer_model.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "det_math.h"

namespace pm {

namespace {

using nlohmann::json;

// One primary for each subset of inks. A subset is a bit mask in which bit c stands for channel c,
// and mask 0 is bare paper.
constexpr int kPrimaries = 1 << kInkChannels;

// --- Ink sets ----------------------------------------------------------------

int SetIndex(const InkSet &set) {
    switch (set.channels) {
        case 1:
            return 0;
        case 4:
            return 1;
        case 6:
            return 2;
        case 7:
            return 3;
        default:
            throw std::invalid_argument("ink set of " + std::to_string(set.channels) +
                                        " inks; the sets have 1, 4, 6 or 7");
    }
}

// --- Reading the description --------------------------------------------------

[[noreturn]] void Fail(const std::string &origin, const std::string &field,
                       const std::string &what) {
    throw std::runtime_error(origin + ": " + field + ": " + what);
}

// Rejects unknown keys, so a misspelt optional key is reported and not silently ignored. It
// doesn't check that a key is present; the readers of the single fields do that.
void RequireKeys(const json &value, const std::string &origin, const std::string &field,
                 std::initializer_list<const char *> allowed) {
    if (!value.is_object()) Fail(origin, field, "expected an object");
    for (const auto &item : value.items()) {
        const bool known = std::any_of(allowed.begin(), allowed.end(),
                                       [&](const char *k) { return item.key() == k; });
        if (!known) Fail(origin, field + "." + item.key(), "unknown key");
    }
}

double Number(const json &object, const char *key, double min, double max,
              const std::string &origin, const std::string &field) {
    const std::string name = field.empty() ? key : field + "." + key;
    if (!object.contains(key)) Fail(origin, name, "missing");
    const json &v = object.at(key);
    if (!v.is_number()) Fail(origin, name, "expected a number");
    const double x = v.get<double>();
    // Both limits are allowed. Written as a negated test so that NaN is rejected too.
    if (!(x >= min && x <= max)) {
        std::ostringstream range;
        range << x << " is outside " << min << ".." << max;
        Fail(origin, name, range.str());
    }
    return x;
}

std::string Text(const json &object, const char *key, const std::string &origin,
                 const std::string &field) {
    const std::string name = field + "." + key;
    if (!object.contains(key)) Fail(origin, name, "missing");
    if (!object.at(key).is_string()) Fail(origin, name, "expected a text");
    return object.at(key).get<std::string>();
}

// Checks only the type. The text is not stored, and a missing key is accepted.
void OptionalText(const json &object, const char *key, const std::string &origin,
                  const std::string &field) {
    if (object.contains(key) && !object.at(key).is_string()) {
        Fail(origin, field.empty() ? key : field + "." + key, "expected a text");
    }
}

Lab LabField(const json &object, const char *key, const std::string &origin,
             const std::string &field) {
    const std::string name = field.empty() ? key : field + "." + key;
    if (!object.contains(key)) Fail(origin, name, "missing");
    const json &v = object.at(key);
    RequireKeys(v, origin, name, {"L", "a", "b"});
    return {Number(v, "L", 0, 100, origin, name), Number(v, "a", -200, 200, origin, name),
            Number(v, "b", -200, 200, origin, name)};
}

std::string Indexed(const char *key, size_t i) {
    return std::string(key) + "[" + std::to_string(i) + "]";
}

uint8_t DisplayByte(double v) {
    const double c = std::min(1.0, std::max(0.0, v));
    return static_cast<uint8_t>(std::floor(c * 255 + 0.5));
}

double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// --- Small solver for the black point ----------------------------------------------

// Solves f(x) = 0 for three unknowns by Newton's method with a forward
// difference Jacobian; false when it does not converge.
template <typename F>
bool Newton3(F f, double x[3]) {
    for (int iteration = 0; iteration < 60; ++iteration) {
        double r[3];
        f(x, r);
        // Tested before a step is taken, so on success x is the very point whose residuals were
        // small.
        if (std::fabs(r[0]) + std::fabs(r[1]) + std::fabs(r[2]) < 1e-10) return true;
        double j[3][3];
        for (int k = 0; k < 3; ++k) {
            double xs[3] = {x[0], x[1], x[2]};
            const double h = 1e-7;
            xs[k] += h;
            double rs[3];
            f(xs, rs);
            // Row i is the equation and column k the unknown that was nudged by h.
            for (int i = 0; i < 3; ++i) j[i][k] = (rs[i] - r[i]) / h;
        }
        // Cramer's rule on J d = −r.
        const double det = j[0][0] * (j[1][1] * j[2][2] - j[1][2] * j[2][1]) -
                           j[0][1] * (j[1][0] * j[2][2] - j[1][2] * j[2][0]) +
                           j[0][2] * (j[1][0] * j[2][1] - j[1][1] * j[2][0]);
        // With no usable slope there is no step to take. x is updated in place, so after a false
        // return it holds the last iterate and not the caller's start.
        if (det == 0 || std::isnan(det)) return false;
        double d[3];
        for (int k = 0; k < 3; ++k) {
            double m[3][3];
            for (int i = 0; i < 3; ++i) {
                for (int c = 0; c < 3; ++c) m[i][c] = c == k ? -r[i] : j[i][c];
            }
            d[k] = (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                    m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                    m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0])) /
                   det;
        }
        // Damp steps that would leave 0..1 far behind.
        double scale = 1;
        // One common factor keeps the direction of the step while its largest component is held to
        // 0.25: (0.5, 0.1, -0.2) is halved to (0.25, 0.05, -0.1).
        for (int k = 0; k < 3; ++k) {
            if (std::fabs(d[k]) > 0.25) scale = std::min(scale, 0.25 / std::fabs(d[k]));
        }
        for (int k = 0; k < 3; ++k) x[k] += scale * d[k];
    }
    return false;
}

}  // namespace

// The larger sets are tested as ranges, so this depends on the numeric order of the channel
// constants. An unsupported set has no inks.
bool InkSet::Has(int channel) const {
    switch (channels) {
        case 1:
            return channel == kBlack;
        case 4:
            return channel >= 0 && channel <= kBlack;
        case 6:
            return channel >= 0 && channel <= kLightMagenta;
        case 7:
            return channel >= 0 && channel < kInkChannels;
        default:
            return false;
    }
}

bool InkSet::Valid() const {
    return channels == 1 || channels == 4 || channels == 6 || channels == 7;
}

PrinterModel PrinterModel::LoadFile(const std::string &path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error(path + ": cannot open");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The iterators stop at a read error just as they do at the end of the file, so the stream
    // state has to be checked before the text is trusted to be complete.
    if (in.bad()) throw std::runtime_error(path + ": cannot read");
    return FromJsonText(text, path);
}

PrinterModel PrinterModel::FromJsonText(const std::string &text, const std::string &origin) {
    json model;
    try {
        // Comments in the text are accepted. A syntax error is rethrown with the origin in front,
        // in the same form as the field errors.
        model = json::parse(text, nullptr, true, /*ignore_comments=*/true);
    } catch (const json::parse_error &e) {
        throw std::runtime_error(origin + ": " + e.what());
    }
    return FromJson(model, origin);
}

PrinterModel PrinterModel::FromJson(const json &model, const std::string &origin) {
    if (!model.is_object()) throw std::runtime_error(origin + ": expected an object");
    RequireKeys(model, origin, "model",
                {"about", "source", "illuminant", "paper", "yuleNielsenN", "inks", "overprints",
                 "totalInkLimit"});
    OptionalText(model, "about", origin, "");
    OptionalText(model, "source", origin, "");
    if (model.contains("illuminant") && (!model.at("illuminant").is_string() ||
                                         model.at("illuminant").get<std::string>() != "D50")) {
        Fail(origin, "illuminant", "every value is CIELAB under D50; expected \"D50\"");
    }
    PrinterModel m;
    // The paper is read first because every ink's lightness is compared with it below.
    m.paper_ = LabField(model, "paper", origin, "");
    m.paperXyz_ = LabToXyz(m.paper_, D50White());
    // At n = 1 the averaging is a plain area average; larger values darken the mixtures of paper
    // and ink. The lower limit also keeps 1 / n_ finite.
    m.n_ = Number(model, "yuleNielsenN", 1, 10, origin, "");

    // Inks: one entry per channel, in any order.
    if (!model.contains("inks") || !model.at("inks").is_array()) {
        Fail(origin, "inks", "expected an array of the 7 inks");
    }
    const json &inks = model.at("inks");
    // The exact count, together with the refusal of repeated channels below, guarantees that every
    // channel is filled when the loop ends.
    if (inks.size() != kInkChannels) {
        Fail(origin, "inks", std::to_string(inks.size()) + " inks; the model has 7 channels");
    }
    m.inks_.assign(kInkChannels, InkProperties{});
    std::array<bool, kInkChannels> seen{};
    for (size_t i = 0; i < inks.size(); ++i) {
        const std::string field = Indexed("inks", i);
        const json &ink = inks[i];
        RequireKeys(ink, origin, field, {"channel", "name", "solid", "tvi50", "srgb", "note"});
        OptionalText(ink, "note", origin, field);
        // A missing channel becomes a JSON null, which fails the integer test and gets the same
        // message as a wrong type.
        const json &channel = ink.contains("channel") ? ink.at("channel") : json();
        // The range is checked on the 64-bit value before it is narrowed to int, so a huge number
        // can't wrap round into 0..6.
        if (!channel.is_number_integer() || channel.get<int64_t>() < 0 ||
            channel.get<int64_t>() >= kInkChannels) {
            Fail(origin, field + ".channel", "expected an integer 0..6");
        }
        const int c = channel.get<int>();
        if (seen[c])
            Fail(origin, field + ".channel", "a second ink for channel " + std::to_string(c));
        seen[c] = true;
        InkProperties recipe;
        recipe.name = Text(ink, "name", origin, field);
        // Overprints refer to inks by name, so names must be unique. Slots not yet read are
        // skipped, since they still hold default values.
        for (int other = 0; other < kInkChannels; ++other) {
            if (seen[other] && other != c && m.inks_[other].name == recipe.name) {
                Fail(origin, field + ".name", "a second ink named \"" + recipe.name + "\"");
            }
        }
        recipe.solid = LabField(ink, "solid", origin, field);
        // Besides being a plausibility check, this makes the paper's L positive and hence its Y,
        // by which BuildPrimaries divides. A solid's Y ratio to the paper is therefore below 1.
        if (recipe.solid.L >= m.paper_.L) {
            Fail(origin, field + ".solid.L", "an ink must be darker than the paper");
        }
        // The upper limit of 0.25 keeps the dot gain curve from turning back on itself, which
        // NominalCoverage needs to invert it.
        recipe.tvi50 = Number(ink, "tvi50", 0, 0.25, origin, field);
        // The display colour is optional. Without it, the solid's Lab is converted and clipped to
        // bytes.
        if (ink.contains("srgb")) {
            const json &rgb = ink.at("srgb");
            if (!rgb.is_array() || rgb.size() != 3) {
                Fail(origin, field + ".srgb", "expected three byte values");
            }
            for (size_t k = 0; k < 3; ++k) {
                if (!rgb[k].is_number_integer() || rgb[k].get<int64_t>() < 0 ||
                    rgb[k].get<int64_t>() > 255) {
                    Fail(origin, field + ".srgb", "expected three byte values");
                }
                recipe.srgb[k] = static_cast<uint8_t>(rgb[k].get<int>());
            }
        } else {
            double rgb[3];
            XyzD50ToSrgb(LabToXyz(recipe.solid, D50White()), rgb);
            for (int k = 0; k < 3; ++k) recipe.srgb[k] = DisplayByte(rgb[k]);
        }
        m.inks_[c] = recipe;
    }

    // Overprints: measured primaries of two or more inks, named by ink.
    if (model.contains("overprints")) {
        const json &list = model.at("overprints");
        if (!list.is_array()) Fail(origin, "overprints", "expected an array");
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string field = Indexed("overprints", i);
            RequireKeys(list[i], origin, field, {"name", "inks", "lab", "note"});
            OptionalText(list[i], "name", origin, field);
            OptionalText(list[i], "note", origin, field);
            const json &names = list[i].contains("inks") ? list[i].at("inks") : json();
            if (!names.is_array() || names.size() < 2) {
                Fail(origin, field + ".inks", "expected the names of two or more inks");
            }
            // Inks on channels 0 and 2 give the mask 1 | 4 = 5 in whichever order they are named.
            // Since a repeated name is refused, a mask has at least two bits.
            int mask = 0;
            for (size_t k = 0; k < names.size(); ++k) {
                const std::string at = field + ".inks[" + std::to_string(k) + "]";
                if (!names[k].is_string()) Fail(origin, at, "expected an ink name");
                const std::string name = names[k].get<std::string>();
                int channel = -1;
                for (int c = 0; c < kInkChannels; ++c) {
                    if (m.inks_[c].name == name) channel = c;
                }
                if (channel < 0) Fail(origin, at, "no ink is named \"" + name + "\"");
                if (mask & (1 << channel)) Fail(origin, at, "\"" + name + "\" named twice");
                mask |= 1 << channel;
            }
            // Compared by mask, so the same inks listed in another order also count as a
            // duplicate.
            for (const Overprint &o : m.overprints_) {
                if (o.mask == mask) Fail(origin, field, "a second overprint of the same inks");
            }
            m.overprints_.push_back(
                {mask, LabToXyz(LabField(list[i], "lab", origin, field), D50White())});
        }
    }

    if (!model.contains("totalInkLimit")) Fail(origin, "totalInkLimit", "missing");
    const json &limit = model.at("totalInkLimit");
    RequireKeys(limit, origin, "totalInkLimit",
                {"blackOnly", "fourInks", "sixInks", "sevenInks", "note"});
    OptionalText(limit, "note", origin, "totalInkLimit");
    // Limits are sums of nominal coverage, where 1 means one solid ink. Their order must match
    // SetIndex. The multi-ink minimum of 1 leaves room for full black, which FindBlackPoints
    // assumes.
    m.limits_[0] = Number(limit, "blackOnly", 0.05, 1, origin, "totalInkLimit");
    m.limits_[1] = Number(limit, "fourInks", 1, 4, origin, "totalInkLimit");
    m.limits_[2] = Number(limit, "sixInks", 1, 6, origin, "totalInkLimit");
    m.limits_[3] = Number(limit, "sevenInks", 1, 7, origin, "totalInkLimit");

    // Needs the paper, n, inks and overprints; FindBlackPoints in turn needs the limits and the
    // tables filled here.
    m.BuildPrimaries();
    try {
        m.FindBlackPoints();
    } catch (const std::runtime_error &e) {
        throw std::runtime_error(origin + ": " + e.what());
    }
    return m;
}

// A primary of several inks: the measured overprint when there is one;
// otherwise the largest measured overprint inside it combined with the
// rest, each further part filtering the light like a transmission filter
// relative to the paper (XYZ_part / XYZ_paper, component by component).
// Parts are taken largest first, measured overprints before solids, in
// the order of the data.
void PrinterModel::BuildPrimaries() {
    // Every entry starts as the paper, which is already the final value for mask 0.
    primaries_.assign(kPrimaries, paperXyz_);
    for (int mask = 1; mask < kPrimaries; ++mask) {
        int left = mask;
        double t[3] = {1, 1, 1};
        while (left != 0) {
            const Overprint *best = nullptr;
            // Starting at 1 admits only overprints of two or more inks. The strict comparison
            // below keeps the earliest of equally large ones, so the order of the data decides
            // ties.
            int bestCount = 1;
            for (const Overprint &o : overprints_) {
                const int count = __builtin_popcount(static_cast<unsigned>(o.mask));
                // The overprint must lie wholly within the inks still left, so no ink is counted
                // twice. For mask 7 with a measured overprint 3, the parts are 3 and then the
                // solid of channel 2.
                if ((o.mask & left) == o.mask && count > bestCount) {
                    best = &o;
                    bestCount = count;
                }
            }
            Xyz part;
            if (best) {
                part = best->xyz;
                left &= ~best->mask;
            } else {
                int channel = 0;
                while (!(left & (1 << channel))) ++channel;
                part = LabToXyz(inks_[channel].solid, D50White());
                left &= ~(1 << channel);
            }
            // With paper Y 0.8 and parts of Y 0.4 and 0.2, the factors 0.5 and 0.25 give 0.125, so
            // the primary has Y 0.1. A single part gives back its own colour, up to rounding.
            t[0] *= part.X / paperXyz_.X;
            t[1] *= part.Y / paperXyz_.Y;
            t[2] *= part.Z / paperXyz_.Z;
        }
        primaries_[mask] = {paperXyz_.X * t[0], paperXyz_.Y * t[1], paperXyz_.Z * t[2]};
    }
    // The powers are taken once per primary here, because YnOf averages in this space for every
    // colour it predicts.
    const double inverse = 1 / n_;
    for (int mask = 0; mask < kPrimaries; ++mask) {
        primariesYn_[mask] = {det::Pow(primaries_[mask].X, inverse),
                              det::Pow(primaries_[mask].Y, inverse),
                              det::Pow(primaries_[mask].Z, inverse)};
    }
}

// The black point of every set: for a black-only set the black solid (at
// its limit); otherwise full black plus cyan, magenta and yellow balanced to
// a* = b* = 0 with the rest of the limit (at most solid each). Light inks
// are left out: for the same ink they add less density than the dark inks.
void PrinterModel::FindBlackPoints() {
    // limits_[0] is a nominal coverage, so the black-only point goes through Print and includes
    // the dot gain. The sets below solve for effective coverages and call Mix directly.
    std::array<double, kInkChannels> k{};
    k[kBlack] = limits_[0];
    blackPoints_[0] = Print(k);
    for (int s = 1; s < 4; ++s) {
        // What remains after full black, at most three solids: a limit of 3 leaves 2, and one of
        // 4.5 leaves 3. The larger sets run through the same search and differ only by their
        // limit.
        const double rest = std::min(3.0, limits_[s] - 1);
        // Balanced c, m, y effective coverages with nominal sum `total`.
        auto balanced = [&](double total, double x[3]) {
            // Only a starting guess: equal nominal shares, with cyan's dot gain used for all three
            // inks.
            const double start = EffectiveCoverage(kCyan, total / 3);
            x[0] = x[1] = x[2] = start;
            return Newton3(
                [&](const double *e, double *r) {
                    std::array<double, kInkChannels> eff{};
                    eff[kBlack] = 1;
                    for (int i = 0; i < 3; ++i) eff[i] = Clamp01(e[i]);
                    const Lab lab = XyzToLab(Mix(eff), D50White());
                    r[0] = lab.a;
                    r[1] = lab.b;
                    // The third equation fixes the amount of ink. The factor 100 brings coverage
                    // to a scale like that of a* and b*, so an excess of 0.01 counts as 1 unit.
                    r[2] = (NominalCoverage(kCyan, eff[0]) + NominalCoverage(kMagenta, eff[1]) +
                            NominalCoverage(kYellow, eff[2]) - total) *
                           100;
                    // Outside 0..1 the clamp would hide the fault; steer back.
                    for (int i = 0; i < 3; ++i) r[2] += 100 * (e[i] - eff[i]);
                },
                x);
        };
        auto inside = [](const double x[3]) {
            return x[0] >= 0 && x[0] <= 1 && x[1] >= 0 && x[1] <= 1 && x[2] >= 0 && x[2] <= 1;
        };
        double x[3];
        double total = rest;
        // Convergence alone is not enough, since the solver does not confine its solution to 0..1.
        // A rest of 0 skips the solver, and with found still false the set is refused below.
        bool found = rest > 0 && balanced(total, x) && inside(x);
        if (!found && rest > 0) {
            // The balance needs more of one ink than solid: the darkest
            // balanced total lies lower; bisect for it.
            double low = 0, high = rest;
            double best[3] = {0, 0, 0};
            // low rises only to totals that could be balanced, and best keeps the coverages of the
            // last one. After 40 halvings the interval is below 1e-11.
            for (int step = 0; step < 40; ++step) {
                const double mid = (low + high) / 2;
                if (balanced(mid, x) && inside(x)) {
                    low = mid;
                    std::copy(x, x + 3, best);
                    found = true;
                } else {
                    high = mid;
                }
            }
            // x may hold the leftovers of a failed attempt, so the last good solution replaces it.
            std::copy(best, best + 3, x);
        }
        if (!found) {
            throw std::runtime_error("no grey-balanced black within the ink limit of the " +
                                     std::to_string(s == 1   ? 4
                                                    : s == 2 ? 6
                                                             : 7) +
                                     "-ink set");
        }
        std::array<double, kInkChannels> eff{};
        eff[kBlack] = 1;
        for (int i = 0; i < 3; ++i) eff[i] = Clamp01(x[i]);
        blackPoints_[s] = Mix(eff);
    }
}

Lab PrinterModel::Paper() const { return paper_; }
Xyz PrinterModel::PaperXyz() const { return paperXyz_; }
// The checked access throws std::out_of_range for a channel outside the model.
const InkProperties &PrinterModel::Ink(int channel) const { return inks_.at(channel); }
double PrinterModel::YuleNielsenN() const { return n_; }
double PrinterModel::TotalInkLimit(const InkSet &set) const { return limits_[SetIndex(set)]; }
Lab PrinterModel::BlackPoint(const InkSet &set) const {
    return XyzToLab(BlackPointXyz(set), D50White());
}
Xyz PrinterModel::BlackPointXyz(const InkSet &set) const { return blackPoints_[SetIndex(set)]; }

// eff = a + 4 t a (1 − a): a parabola through 0 and 1 that is t above the
// diagonal at a = 1/2, monotonic for t ≤ 1/4.
double PrinterModel::EffectiveCoverage(int channel, double nominal) const {
    const double a = Clamp01(nominal);
    // With tvi50 = 0.2, a nominal 0.5 becomes 0.5 + 0.8 × 0.25 = 0.7, while 0 and 1 stay where
    // they are.
    return a + 4 * inks_.at(channel).tvi50 * a * (1 - a);
}

double PrinterModel::NominalCoverage(int channel, double effective) const {
    const double e = Clamp01(effective);
    const double g = 4 * inks_.at(channel).tvi50;
    // Without dot gain the curve is the diagonal, so the coverage is its own inverse.
    if (g < 1e-12) return e;
    // g a² − (1 + g) a + e = 0, the root in 0..1; written so that it keeps
    // its precision near e = 0.
    const double b = 1 + g;
    // For tvi50 = 0.2 and e = 0.7, g = 0.8 and b = 1.8, so disc = 3.24 - 2.24 = 1 and the result
    // is 1.4 / 2.8 = 0.5. In exact arithmetic disc is at least (1 - g)²; the maximum only absorbs
    // rounding.
    const double disc = std::max(0.0, b * b - 4 * g * e);
    return Clamp01(2 * e / (b + std::sqrt(disc)));
}

double PrinterModel::DotGainSlope(int channel, double nominal) const {
    const double a = Clamp01(nominal);
    // The derivative of EffectiveCoverage. For tvi50 = 0.2 it falls from 1.8 at bare paper through
    // 1 at half coverage to 0.2 at solid; with tvi50 = 0.25 it reaches 0 there.
    return 1 + 4 * inks_.at(channel).tvi50 * (1 - 2 * a);
}

std::array<double, 3> PrinterModel::YnOf(const std::array<double, kInkChannels> &effective) const {
    // Demichel weights over the inks that are present, built ink by ink.
    double weight[kPrimaries];
    int mask[kPrimaries];
    int count = 1;
    weight[0] = 1;
    mask[0] = 0;
    for (int c = 0; c < kInkChannels; ++c) {
        const double a = Clamp01(effective[c]);
        // An absent ink adds no combinations, so the list doubles only for partly covering inks
        // and can't outgrow kPrimaries entries.
        if (a <= 0) continue;
        const int bit = 1 << c;
        // A solid ink lies everywhere: it joins each existing combination without splitting any
        // area.
        if (a >= 1) {
            for (int j = 0; j < count; ++j) mask[j] |= bit;
            continue;
        }
        // Splits each area into a part with the ink and a part without it. The new entry must be
        // written before weight[j] is reduced. Inks at 0.5 and 0.2 give 0.4 bare paper, 0.4 and
        // 0.1 for each alone, and 0.1 for both, which add up to 1.
        for (int j = 0; j < count; ++j) {
            weight[count + j] = weight[j] * a;
            mask[count + j] = mask[j] | bit;
            weight[j] *= 1 - a;
        }
        count *= 2;
    }
    std::array<double, 3> yn{0, 0, 0};
    for (int j = 0; j < count; ++j) {
        const std::array<double, 3> &p = primariesYn_[mask[j]];
        yn[0] += weight[j] * p[0];
        yn[1] += weight[j] * p[1];
        yn[2] += weight[j] * p[2];
    }
    return yn;
}

Xyz PrinterModel::FromYn(const std::array<double, 3> &yn) const {
    // det::Pow returns NaN for a negative base, so components below 0 count as 0.
    return {det::Pow(std::max(0.0, yn[0]), n_), det::Pow(std::max(0.0, yn[1]), n_),
            det::Pow(std::max(0.0, yn[2]), n_)};
}

Xyz PrinterModel::Mix(const std::array<double, kInkChannels> &effective) const {
    // For n = 2, half coverage of an ink of Y 0.09 on paper of Y 0.81 averages 0.3 and 0.9 to 0.6,
    // giving Y 0.36; a plain area average would give 0.45.
    return FromYn(YnOf(effective));
}

Xyz PrinterModel::Print(const std::array<double, kInkChannels> &nominal) const {
    // Takes nominal coverages and applies the dot gain exactly once. Values that are already
    // effective belong in Mix, or the gain would be counted twice.
    std::array<double, kInkChannels> effective{};
    for (int c = 0; c < kInkChannels; ++c) effective[c] = EffectiveCoverage(c, nominal[c]);
    return Mix(effective);
}

// A negative mask becomes a very large index in the cast, so the checked access rejects it as
// well.
Xyz PrinterModel::Primary(int mask) const { return primaries_.at(static_cast<size_t>(mask)); }

bool PrinterModel::IsMeasured(int mask) const {
    // Paper and single solids are given in the description itself, so they count as measured
    // without an overprint entry.
    if (mask == 0 || __builtin_popcount(static_cast<unsigned>(mask)) == 1) return true;
    return std::any_of(overprints_.begin(), overprints_.end(),
                       [&](const Overprint &o) { return o.mask == mask; });
}

// Media-relative colorimetry with black-point compensation, done in XYZ
// component by component: t = XYZ_sRGB / XYZ_D50 runs from 0 (sRGB black)
// to 1 (sRGB white), and the aim is black + t (paper − black).
Lab IntendedPrintLab(const PrinterModel &model, const InkSet &set, double r, double g, double b) {
    // Clamped first, so that t stays between sRGB black and white and the aim doesn't leave the
    // range between black point and paper.
    Xyz in = SrgbToXyzD50(Clamp01(r), Clamp01(g), Clamp01(b));
    const Xyz w = D50White();
    // A black-only printer can only keep a colour's luminance: its aim is
    // the neutral of the same Y.
    if (set.channels == 1) in = {w.X * in.Y / w.Y, in.Y, w.Z * in.Y / w.Y};
    const Xyz p = model.PaperXyz();
    const Xyz k = model.BlackPointXyz(set);
    // With paper Y 0.8 and black Y 0.02, an input Y of 0.5 is aimed at 0.02 + 0.5 × 0.78 = 0.41.
    const Xyz out = {k.X + in.X / w.X * (p.X - k.X), k.Y + in.Y / w.Y * (p.Y - k.Y),
                     k.Z + in.Z / w.Z * (p.Z - k.Z)};
    // Lab is taken relative to D50 and not to the paper, so sRGB white comes out as the paper's
    // own Lab, comparable with the measured values of the description.
    return XyzToLab(out, w);
}

}  // namespace pm
