#include "separation.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "det_math.h"

namespace pm {

namespace {

constexpr size_t kMaxPositions = 64;
constexpr int kBlackSamples = 1024;
constexpr int kSplitSamples = 1024;

// Light companion of drives 0..3 (-1: none).
constexpr int kLightOf[4] = {kLightCyan, kLightMagenta, -1, kLightBlack};

double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// The XYZ component (0, 1, 2) an ink's solid absorbs most.
int MainComponent(const PrinterModel &model, int channel) {
    const Xyz s = LabToXyz(model.Ink(channel).solid, D50White());
    const Xyz p = model.PaperXyz();
    const double t[3] = {s.X / p.X, s.Y / p.Y, s.Z / p.Z};
    int best = 0;
    for (int i = 1; i < 3; ++i) {
        if (t[i] < t[best]) best = i;
    }
    return best;
}

double Component(const Xyz &xyz, int i) { return i == 0 ? xyz.X : (i == 1 ? xyz.Y : xyz.Z); }

// The split of one dark ink and its light companion (see InkSplit).
InkSplit MakeSplit(const PrinterModel &model, int dark, int light, double lightPeak,
                   double lightEnd) {
    const int component = MainComponent(model, dark);
    auto tone = [&](double d, double l) {
        std::array<double, kInkChannels> eff{};
        eff[dark] = d;
        eff[light] = l;
        return Component(model.Mix(eff), component);
    };
    // The light coverage (0..1) whose tone, over dark coverage d, is
    // `wanted`; the tone falls as the light coverage rises.
    auto lightFor = [&](double d, double wanted) {
        if (tone(d, 0) <= wanted) return 0.0;
        if (tone(d, 1) >= wanted) return 1.0;
        double low = 0, high = 1;
        for (int step = 0; step < 50; ++step) {
            const double mid = (low + high) / 2;
            if (tone(d, mid) > wanted) {
                low = mid;
            } else {
                high = mid;
            }
        }
        return (low + high) / 2;
    };
    InkSplit split;
    split.lightPeak = lightPeak;
    split.lightEnd = lightEnd;
    // The takeover: the dark coverage as dark as the light ink at its peak.
    const double peakTone = tone(0, lightPeak);
    double low = 0, high = 1;
    for (int step = 0; step < 50; ++step) {
        const double mid = (low + high) / 2;
        if (tone(mid, 0) > peakTone) {
            low = mid;
        } else {
            high = mid;
        }
    }
    split.takeover = std::min((low + high) / 2, 0.9 * lightEnd);
    split.light.resize(kSplitSamples + 1);
    for (int i = 0; i <= kSplitSamples; ++i) {
        const double u = double(i) / kSplitSamples;
        split.light[i] = u >= lightEnd ? 0 : lightFor(split.Dark(u), tone(u, 0));
    }
    return split;
}

// Solves A x = y for an m × m system (m ≤ 3) by Gaussian elimination with
// partial pivoting; false when singular.
bool SolveLinear(int m, double a[3][3], const double y[3], double x[3]) {
    double b[3] = {y[0], y[1], y[2]};
    double w[3][3];
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < m; ++j) w[i][j] = a[i][j];
    }
    for (int col = 0; col < m; ++col) {
        int pivot = col;
        for (int row = col + 1; row < m; ++row) {
            if (std::fabs(w[row][col]) > std::fabs(w[pivot][col])) pivot = row;
        }
        if (w[pivot][col] == 0) return false;
        if (pivot != col) {
            for (int j = 0; j < m; ++j) std::swap(w[pivot][j], w[col][j]);
            std::swap(b[pivot], b[col]);
        }
        for (int row = col + 1; row < m; ++row) {
            const double f = w[row][col] / w[col][col];
            for (int j = col; j < m; ++j) w[row][j] -= f * w[col][j];
            b[row] -= f * b[col];
        }
    }
    for (int row = m - 1; row >= 0; --row) {
        double s = b[row];
        for (int j = row + 1; j < m; ++j) s -= w[row][j] * x[j];
        x[row] = s / w[row][row];
    }
    return true;
}

struct Solution {
    std::array<double, 3> x{};
    double error2 = 0;  // squared CIELAB distance to the aim
};

// Finds the colour drives c, m, y (black fixed) whose print is nearest the
// aim, within 0..1 each and the total ink limit: a Levenberg-Marquardt solve
// with the bounds and the limit as active constraints. The distance weighs
// the differences in lightness, chroma and hue (the hue weight fading in
// over the first 10 units of the aim's chroma, where hue is defined), so
// that outside the gamut the solve settles on the nearest printable colour
// of about the same hue, which moves continuously with the aim.
class ColourSolver {
  public:
    ColourSolver(const InkDrive &drive, double black, const Lab &aim)
        : drive_(drive), black_(black), aim_(aim) {
        const SeparationSettings &s = drive.Settings();
        const double chroma = std::sqrt(aim.a * aim.a + aim.b * aim.b);
        const double ua = chroma > 0 ? aim.a / chroma : 1, ub = chroma > 0 ? aim.b / chroma : 0;
        const double fade = std::min(1.0, chroma / 10);
        const double wc = std::sqrt(1 + (s.weightC - 1) * fade);
        const double wh = std::sqrt(1 + (s.weightH - 1) * fade);
        const double w[3][3] = {
            {std::sqrt(s.weightL), 0, 0}, {0, wc * ua, wc * ub}, {0, -wh * ub, wh * ua}};
        std::copy(&w[0][0], &w[0][0] + 9, &w_[0][0]);
    }

    Solution Solve(const std::array<double, 3> &start) const {
        double x[3];
        for (int i = 0; i < 3; ++i) x[i] = Clamp01(start[i]);
        MakeFeasible(x);
        Lab f = At(x);
        double r[3];
        Residual(f, r);
        double e = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
        double mu = 1e-4;
        for (int iteration = 0; iteration < 80 && e > 1e-14; ++iteration) {
            double jac[3][3];  // jac[row: residual][column: drive]
            for (int i = 0; i < 3; ++i) {
                const double h = x[i] + kStep <= 1 ? kStep : -kStep;
                double xs[3] = {x[0], x[1], x[2]};
                xs[i] += h;
                double rs[3];
                Residual(At(xs), rs);
                for (int row = 0; row < 3; ++row) jac[row][i] = (rs[row] - r[row]) / h;
            }
            double g[3], h[3][3];
            for (int i = 0; i < 3; ++i) {
                g[i] = jac[0][i] * r[0] + jac[1][i] * r[1] + jac[2][i] * r[2];
                for (int j = 0; j < 3; ++j) {
                    h[i][j] = jac[0][i] * jac[0][j] + jac[1][i] * jac[1][j] + jac[2][i] * jac[2][j];
                }
            }
            bool free[3];
            for (int i = 0; i < 3; ++i)
                free[i] = !((x[i] <= 0 && g[i] > 0) || (x[i] >= 1 && g[i] < 0));
            double s[3] = {0, 0, 0};
            const double total = Total(x);
            const bool atLimit = total >= drive_.Limit() - 1e-9;
            if (atLimit) {
                for (int i = 0; i < 3; ++i) {
                    const double step = x[i] + kStep <= 1 ? kStep : -kStep;
                    double xs[3] = {x[0], x[1], x[2]};
                    xs[i] += step;
                    s[i] = (Total(xs) - total) / step;
                }
            }
            bool accepted = false;
            double moved = 0;
            for (int attempt = 0; attempt < 14 && !accepted; ++attempt) {
                double dx[3];
                Step(h, g, free, mu, atLimit ? s : nullptr, dx);
                double xn[3];
                for (int i = 0; i < 3; ++i) xn[i] = Clamp01(x[i] + dx[i]);
                PullBack(x, xn);
                const Lab fn = At(xn);
                double rn[3];
                Residual(fn, rn);
                const double en = rn[0] * rn[0] + rn[1] * rn[1] + rn[2] * rn[2];
                if (en < e) {
                    moved = 0;
                    for (int i = 0; i < 3; ++i) moved = std::max(moved, std::fabs(xn[i] - x[i]));
                    std::copy(xn, xn + 3, x);
                    f = fn;
                    std::copy(rn, rn + 3, r);
                    e = en;
                    mu = std::max(mu * 0.3, 1e-9);
                    accepted = true;
                } else {
                    mu *= 10;
                }
            }
            if (!accepted || moved < 1e-12) break;
        }
        Solution out;
        for (int i = 0; i < 3; ++i) out.x[i] = x[i];
        out.error2 = e;
        return out;
    }

  private:
    static constexpr double kStep = 1e-6;

    Lab At(const double x[3]) const { return drive_.PrintLab({x[0], x[1], x[2], black_}); }
    void Residual(const Lab &f, double r[3]) const {
        const double d[3] = {f.L - aim_.L, f.a - aim_.a, f.b - aim_.b};
        for (int i = 0; i < 3; ++i) r[i] = w_[i][0] * d[0] + w_[i][1] * d[1] + w_[i][2] * d[2];
    }
    double Total(const double x[3]) const {
        return drive_.NominalTotal({x[0], x[1], x[2], black_});
    }

    // Scales the colour drives down until the limit holds (black alone
    // always fits: the limit is at least 1).
    void MakeFeasible(double x[3]) const {
        if (Total(x) <= drive_.Limit()) return;
        const double zero[3] = {0, 0, 0};
        double target[3] = {x[0], x[1], x[2]};
        std::copy(zero, zero + 3, x);
        PullBack(x, target);
        std::copy(target, target + 3, x);
    }

    // `to` is within the box; when it breaks the limit, moves it back
    // towards `from` (which keeps it) onto the limit.
    void PullBack(const double from[3], double to[3]) const {
        if (Total(to) <= drive_.Limit()) return;
        double low = 0, high = 1;
        for (int step = 0; step < 48; ++step) {
            const double mid = (low + high) / 2;
            double p[3];
            for (int i = 0; i < 3; ++i) p[i] = from[i] + mid * (to[i] - from[i]);
            if (Total(p) <= drive_.Limit()) {
                low = mid;
            } else {
                high = mid;
            }
        }
        for (int i = 0; i < 3; ++i) to[i] = from[i] + low * (to[i] - from[i]);
    }

    // The damped Gauss-Newton step over the free drives; with `s`, the
    // step keeps the total ink (linearised) where it is if it would rise.
    static void Step(const double h[3][3], const double g[3], const bool free[3], double mu,
                     const double *s, double dx[3]) {
        int index[3], m = 0;
        for (int i = 0; i < 3; ++i) {
            dx[i] = 0;
            if (free[i]) index[m++] = i;
        }
        if (m == 0) return;
        double a[3][3], gf[3], sf[3], u[3], v[3];
        for (int p = 0; p < m; ++p) {
            for (int q = 0; q < m; ++q) a[p][q] = h[index[p]][index[q]];
            a[p][p] += mu * h[index[p]][index[p]] + 1e-9;
            gf[p] = g[index[p]];
            sf[p] = s ? s[index[p]] : 0;
        }
        if (!SolveLinear(m, a, gf, u)) return;
        double step[3];
        for (int p = 0; p < m; ++p) step[p] = -u[p];
        if (s) {
            double rise = 0;
            for (int p = 0; p < m; ++p) rise += sf[p] * step[p];
            if (rise > 0 && SolveLinear(m, a, sf, v)) {
                double su = 0, sv = 0;
                for (int p = 0; p < m; ++p) {
                    su += sf[p] * u[p];
                    sv += sf[p] * v[p];
                }
                if (sv > 0) {
                    for (int p = 0; p < m; ++p) step[p] = -u[p] + su / sv * v[p];
                }
            }
        }
        // A trust region of half the range keeps far steps from skipping
        // over the nearest solution.
        double largest = 0;
        for (int p = 0; p < m; ++p) largest = std::max(largest, std::fabs(step[p]));
        const double scale = largest > 0.5 ? 0.5 / largest : 1;
        for (int p = 0; p < m; ++p) dx[index[p]] = step[p] * scale;
    }

    const InkDrive &drive_;
    double black_;
    Lab aim_;
    double w_[3][3];
};

}  // namespace

std::vector<uint8_t> DefaultNodePositions() {
    std::vector<uint8_t> positions;
    for (int i = 0; i < 16; ++i) positions.push_back(static_cast<uint8_t>(16 * i));
    positions.push_back(255);
    return positions;
}

double InkSplit::Dark(double u) const {
    const double v = Clamp01(u);
    if (v <= takeover) return 0;
    if (v >= lightEnd) return v;
    return lightEnd * (v - takeover) / (lightEnd - takeover);
}

double InkSplit::Light(double u) const {
    const double v = Clamp01(u);
    if (v >= lightEnd || light.size() < 2) return 0;
    const double at = v * static_cast<double>(light.size() - 1);
    const size_t i = std::min(static_cast<size_t>(at), light.size() - 2);
    const double f = at - static_cast<double>(i);
    return light[i] + f * (light[i + 1] - light[i]);
}

double GcrRule::Share(double t) const {
    const double v = Clamp01(t);
    const double x = v <= start ? 0 : (v >= full ? 1 : (v - start) / (full - start));
    const double smooth = x * x * (3 - 2 * x);
    return startShare + (endShare - startShare) * smooth;
}

SeparationSettings SeparationSettings::For(const InkSet &set) {
    SeparationSettings s;
    if (set.channels == 7) {
        // The light black prints the grey component smoothly from the
        // highlights on, so the black drive takes half of it from the start.
        s.gcr.start = 0;
        s.gcr.startShare = 0.5;
    }
    return s;
}

InkDrive::InkDrive(const PrinterModel &model, const InkSet &set, const SeparationSettings &settings,
                   bool lightInks)
    : model_(model), set_(set), settings_(settings) {
    if (!set.Valid() || set.channels == 1) {
        throw std::invalid_argument(
            "separations are for sets of 4, 6 or 7 inks; a black-only "
            "printer converts by curves only");
    }
    limit_ = model.TotalInkLimit(set);
    for (int d = 0; d < 4; ++d) {
        const int light = kLightOf[d];
        hasLight_[d] = lightInks && light >= 0 && set.Has(light);
        if (!hasLight_[d]) continue;
        splits_[d] = MakeSplit(model, d, light, settings.lightPeak, settings.lightEnd);
    }
    blackDensity_.resize(kBlackSamples + 1);
    for (int i = 0; i <= kBlackSamples; ++i) {
        const double k = double(i) / kBlackSamples;
        blackDensity_[i] = GreyDensity(model.Mix(Effective({0, 0, 0, k})));
    }
    // The inverse below needs the density rising with the drive.
    for (int i = 1; i <= kBlackSamples; ++i) {
        blackDensity_[i] = std::max(blackDensity_[i], blackDensity_[i - 1]);
    }
    blackPointDensity_ = GreyDensity(model.BlackPointXyz(set));
    settings_.gcr.endShare = blackPointDensity_ > 0
                                 ? std::min(1.0, blackDensity_[kBlackSamples] / blackPointDensity_)
                                 : 1;
}

std::array<double, kInkChannels> InkDrive::Effective(const std::array<double, 4> &drive) const {
    std::array<double, kInkChannels> eff{};
    for (int d = 0; d < 4; ++d) {
        const double u = Clamp01(drive[d]);
        if (hasLight_[d]) {
            eff[d] = splits_[d].Dark(u);
            eff[kLightOf[d]] = splits_[d].Light(u);
        } else {
            eff[d] = u;
        }
    }
    return eff;
}

Lab InkDrive::PrintLab(const std::array<double, 4> &drive) const {
    return XyzToLab(model_.Mix(Effective(drive)), D50White());
}

double InkDrive::NominalTotal(const std::array<double, 4> &drive) const {
    const std::array<double, kInkChannels> eff = Effective(drive);
    double total = 0;
    for (int c = 0; c < kInkChannels; ++c) {
        if (eff[c] > 0) total += model_.NominalCoverage(c, eff[c]);
    }
    return total;
}

double InkDrive::GreyDensity(const Xyz &xyz) const {
    double rgb[3], paper[3];
    XyzD50ToLinearSrgb(xyz, rgb);
    XyzD50ToLinearSrgb(model_.PaperXyz(), paper);
    const double t = std::max(rgb[0] / paper[0], std::max(rgb[1] / paper[1], rgb[2] / paper[2]));
    if (t >= 1) return 0;
    return t > 1e-30 ? -det::Log(t) : 69;
}

double InkDrive::BlackFor(const Lab &aim) const {
    const double density = GreyDensity(LabToXyz(aim, D50White()));
    if (density <= 0 || blackPointDensity_ <= 0) return 0;
    const double wanted = settings_.gcr.Share(density / blackPointDensity_) * density;
    if (wanted <= blackDensity_[0]) return 0;
    if (wanted >= blackDensity_[kBlackSamples]) return 1;
    // The drive whose density is `wanted`: the last sample at or below it,
    // then linear between samples.
    int low = 0, high = kBlackSamples;
    while (high - low > 1) {
        const int mid = (low + high) / 2;
        if (blackDensity_[mid] <= wanted) {
            low = mid;
        } else {
            high = mid;
        }
    }
    const double d0 = blackDensity_[low], d1 = blackDensity_[high];
    const double t = d1 > d0 ? (wanted - d0) / (d1 - d0) : 0;
    return (low + t) / kBlackSamples;
}

std::vector<uint8_t> SeparationTable::Planar() const {
    const size_t cube = nodes.size();
    std::vector<uint8_t> planar(cube * static_cast<size_t>(channels));
    for (int k = 0; k < channels; ++k) {
        for (size_t i = 0; i < cube; ++i) planar[k * cube + i] = nodes[i].amounts[k];
    }
    return planar;
}

SeparationTable Separate(const PrinterModel &model, const InkSet &set,
                         const std::vector<uint8_t> &positions) {
    return Separate(model, set, positions, SeparationSettings::For(set));
}

SeparationTable Separate(const PrinterModel &model, const InkSet &set,
                         const std::vector<uint8_t> &positions,
                         const SeparationSettings &settings) {
    if (positions.empty() || positions.size() > kMaxPositions) {
        throw std::invalid_argument("a grid has 1 to 64 node positions");
    }
    const InkDrive drive(model, set, settings);
    const InkDrive darkOnly(model, set, settings, false);
    const bool twoStages = drive.HasAnyLight();
    const size_t n = positions.size();
    SeparationTable table;
    table.channels = set.channels;
    table.positions = positions;
    table.nodes.resize(n * n * n);
    std::vector<std::array<double, 3>> mapped(n * n * n);  // first-stage drives
    // From the white corner on, each node starting from its solved
    // neighbours, so that the table follows one continuous solution.
    for (size_t a = n; a-- > 0;) {
        for (size_t b = n; b-- > 0;) {
            for (size_t c = n; c-- > 0;) {
                const size_t i = (a * n + b) * n + c;
                size_t neighbours[3];
                int count = 0;
                if (c + 1 < n) neighbours[count++] = i + 1;
                if (b + 1 < n) neighbours[count++] = i + n;
                if (a + 1 < n) neighbours[count++] = i + n * n;

                SeparatedNode &node = table.nodes[i];
                node.r = positions[a];
                node.g = positions[b];
                node.b = positions[c];
                node.aim =
                    IntendedPrintLab(model, set, node.r / 255.0, node.g / 255.0, node.b / 255.0);

                // Black by the GCR rule, then the colour drives from the
                // first neighbour's; when that misses the aim, also from the
                // others', keeping the nearest.
                const double black = drive.BlackFor(node.aim);
                const InkDrive &first = twoStages ? darkOnly : drive;
                const ColourSolver solver(first, black, node.aim);
                Solution solved =
                    count == 0 ? solver.Solve({0, 0, 0}) : solver.Solve(mapped[neighbours[0]]);
                for (int j = 1; j < count && solved.error2 > 1e-8; ++j) {
                    const Solution other = solver.Solve(mapped[neighbours[j]]);
                    if (other.error2 < solved.error2) solved = other;
                }
                mapped[i] = solved.x;
                if (twoStages) {
                    // The light inks for the mapped colour.
                    const Lab target =
                        darkOnly.PrintLab({solved.x[0], solved.x[1], solved.x[2], black});
                    solved = ColourSolver(drive, black, target).Solve(solved.x);
                }
                node.drive = {solved.x[0], solved.x[1], solved.x[2], black};
                node.printed = drive.PrintLab(node.drive);
                const double dl = node.printed.L - node.aim.L, da = node.printed.a - node.aim.a,
                             db = node.printed.b - node.aim.b;
                node.inGamut = dl * dl + da * da + db * db < 1e-4;

                // Amounts are effective coverages in 1/255; rounding must
                // not break the limit, so the largest amount gives way, black
                // last (the black point keeps its solid black).
                const std::array<double, kInkChannels> eff = drive.Effective(node.drive);
                for (int k = 0; k < kInkChannels; ++k) {
                    node.amounts[k] =
                        set.Has(k) ? static_cast<uint8_t>(std::floor(eff[k] * 255 + 0.5)) : 0;
                }
                for (;;) {
                    double total = 0;
                    int largest = -1;
                    for (int k = 0; k < kInkChannels; ++k) {
                        if (node.amounts[k] == 0) continue;
                        total += model.NominalCoverage(k, node.amounts[k] / 255.0);
                        const bool first = largest < 0 || (largest == kBlack && k != kBlack);
                        if (first || (k != kBlack && node.amounts[k] > node.amounts[largest])) {
                            largest = k;
                        }
                    }
                    if (total <= drive.Limit() || largest < 0) break;
                    --node.amounts[largest];
                }
            }
        }
    }
    return table;
}

}  // namespace pm
