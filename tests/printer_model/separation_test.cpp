// The separations computed from the printer model, as the colour tables
// store them: ink amounts are effective coverages in 1/255.
#include "separation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "colorimetry.h"
#include "fnv_digest.h"
#include "model_fixture.h"
#include "printer_model.h"

namespace {

using modeltest::Model;

// Each table is computed once per test process, when first needed.
const pm::SeparationTable &Table(int inks) {
    // An argument other than 4 or 6 ends up with the seven ink table, so callers must pass 4, 6 or
    // 7. The returned references stay valid for the rest of the process, so tests may hold on to
    // nodes.
    if (inks == 4) {
        static const pm::SeparationTable four = pm::Separate(Model(), pm::InkSet{4});
        return four;
    }
    if (inks == 6) {
        static const pm::SeparationTable six = pm::Separate(Model(), pm::InkSet{6});
        return six;
    }
    static const pm::SeparationTable seven = pm::Separate(Model(), pm::InkSet{7});
    return seven;
}

// Nodes along each axis. The first test ties node 3 to level 48, node 8 to 128 and node 16 to 255.
constexpr size_t kNodes = 17;

// Red varies slowest and blue fastest: node (3, 16, 8) is (3 * 17 + 16) * 17 + 8 = 1147. The
// indexes are not checked and must stay below kNodes, and the table must be on the 17 node grid,
// which the five position table further down is not.
const pm::SeparatedNode &Node(const pm::SeparationTable &t, size_t r, size_t g, size_t b) {
    return t.nodes[(r * kNodes + g) * kNodes + b];
}

// What the stored amounts print: each amount is an effective coverage.
pm::Lab PrintOf(const std::array<double, pm::kInkChannels> &amounts) {
    // Fractional amounts are accepted so that interpolated inks can be printed without rounding
    // them first. Mix takes effective coverages, so no dot gain is applied here.
    std::array<double, pm::kInkChannels> eff{};
    for (int k = 0; k < pm::kInkChannels; ++k) eff[k] = amounts[k] / 255.0;
    return pm::XyzToLab(Model().Mix(eff), pm::D50White());
}

// Prints the whole-number amounts of the table. The result therefore carries their rounding, and
// tests on it allow more than the 0.01 that node.printed has to keep to its aim.
pm::Lab PrintOf(const pm::SeparatedNode &node) {
    std::array<double, pm::kInkChannels> a{};
    for (int k = 0; k < pm::kInkChannels; ++k) a[k] = node.amounts[k];
    return PrintOf(a);
}

// The ink limit is counted in nominal coverage, so each effective amount goes back through its
// ink's dot gain before it is added. The sum is in fractions of full coverage over all inks and
// can exceed 1.
double Nominal(const pm::SeparatedNode &node) {
    double total = 0;
    for (int k = 0; k < pm::kInkChannels; ++k) {
        total += Model().NominalCoverage(k, node.amounts[k] / 255.0);
    }
    return total;
}

// The plain Euclidean distance in Lab: differences of 3, 4 and 0 give 5. Being unweighted, it lets
// the jump test subtract one distance from another on the same scale everywhere in the colour
// space.
double De76(const pm::Lab &x, const pm::Lab &y) {
    return std::sqrt((x.L - y.L) * (x.L - y.L) + (x.a - y.a) * (x.a - y.a) +
                     (x.b - y.b) * (x.b - y.b));
}

// The parameter is the number of inks, handed unchanged to Table and pm::InkSet.
class Separation : public ::testing::TestWithParam<int> {};

TEST_P(Separation, TableHasTheSetsChannelsOnTheDefaultGrid) {
    const pm::SeparationTable &t = Table(GetParam());
    EXPECT_EQ(t.channels, GetParam());
    EXPECT_EQ(t.positions, pm::DefaultNodePositions());
    // The node lookups below index without a check, so a wrong size has to stop the test here.
    ASSERT_EQ(t.nodes.size(), kNodes * kNodes * kNodes);
    EXPECT_EQ(t.Planar().size(), t.nodes.size() * static_cast<size_t>(GetParam()));
    const pm::SeparatedNode &n = Node(t, 3, 16, 8);
    EXPECT_EQ(n.r, 48);
    EXPECT_EQ(n.g, 255);
    EXPECT_EQ(n.b, 128);
    const std::vector<uint8_t> planar = t.Planar();
    // Planar data holds one whole plane per ink, in node order. With 4913 nodes a plane, ink 1 of
    // node 1147 is at 4913 + 1147 = 6060.
    const size_t i = (3 * kNodes + 16) * kNodes + 8;
    for (int k = 0; k < GetParam(); ++k) EXPECT_EQ(planar[k * t.nodes.size() + i], n.amounts[k]);
    // A node has room for every ink channel whatever its set. The unused ones must be zero because
    // PrintOf and Nominal run over all channels and would count stray amounts as ink.
    for (const pm::SeparatedNode &node : t.nodes) {
        for (int k = GetParam(); k < pm::kInkChannels; ++k) EXPECT_EQ(node.amounts[k], 0);
    }
}

TEST_P(Separation, WhiteGivesNoInk) {
    const pm::SeparatedNode &white = Node(Table(GetParam()), 16, 16, 16);
    // Levels of at most 255 add up to 765 only if all three are 255, so this proves that the last
    // node is really white.
    ASSERT_EQ(white.r + white.g + white.b, 3 * 255);
    for (int k = 0; k < pm::kInkChannels; ++k) EXPECT_EQ(white.amounts[k], 0) << k;
}

TEST_P(Separation, GreyAxisIsNeutralAndFallsInLightness) {
    const pm::SeparationTable &t = Table(GetParam());
    // Lightness ends at 100, so the first grey, the paper, passes the falling check.
    double previous = 101;
    // The test comes before the decrement, so the unsigned index runs from 16 down to 0 and the
    // loop ends without using a wrapped value.
    for (size_t i = kNodes; i-- > 0;) {
        const pm::SeparatedNode &grey = Node(t, i, i, i);
        EXPECT_TRUE(grey.inGamut) << int(grey.r);
        const pm::Lab printed = PrintOf(grey);
        // The aim is on the line from the paper to the black point; the
        // stored amounts print it within rounding.
        EXPECT_LT(pm::DeltaE2000(printed, grey.aim), 0.6) << int(grey.r);
        // A bound on the a and b difference alone, in unweighted units, limits a colour cast
        // separately from any lightness error.
        EXPECT_LT(std::hypot(printed.a - grey.aim.a, printed.b - grey.aim.b), 0.6) << int(grey.r);
        EXPECT_LT(printed.L, previous) << int(grey.r);
        previous = printed.L;
    }
    // The darkest grey is the black point.
    EXPECT_LT(pm::DeltaE2000(PrintOf(Node(t, 0, 0, 0)), Model().BlackPoint(pm::InkSet{GetParam()})),
              0.6);
}

TEST_P(Separation, TotalInkLimitHoldsAtEveryNode) {
    const pm::SeparationTable &t = Table(GetParam());
    const double limit = Model().TotalInkLimit(pm::InkSet{GetParam()});
    double most = 0;
    for (const pm::SeparatedNode &node : t.nodes) {
        // The slack covers only floating point error in the sum. Rounding to whole amounts has to
        // keep within the limit too, so a change that rounds every ink to the nearest level can
        // break this.
        EXPECT_LE(Nominal(node), limit + 1e-12)
            << int(node.r) << " " << int(node.g) << " " << int(node.b);
        most = std::max(most, Nominal(node));
    }
    EXPECT_GT(most, limit - 0.05);  // the limit is used where it binds
}

TEST_P(Separation, BlackReplacesARisingShareOfTheGreyInTheShadows) {
    const pm::SeparationTable &t = Table(GetParam());
    int previousK = 0;
    double previousDrive = 0;
    for (size_t i = kNodes; i-- > 0;) {
        const pm::SeparatedNode &grey = Node(t, i, i, i);
        // drive[3] is the black drive before it is turned into ink amounts, so it must never fall
        // towards the shadows. The stored black amount on the next line may drop by one level,
        // which leaves room for rounding.
        EXPECT_GE(grey.drive[3], previousDrive) << int(grey.r);
        EXPECT_GE(grey.amounts[pm::kBlack] + 1, previousK) << int(grey.r);
        previousK = grey.amounts[pm::kBlack];
        previousDrive = grey.drive[3];
    }
    // No black in the light quarter tones, full black at the black point.
    EXPECT_EQ(Node(t, 14, 14, 14).amounts[pm::kBlack], 0);
    EXPECT_EQ(Node(t, 0, 0, 0).amounts[pm::kBlack], 255);
    // The share of the grey density that black prints follows the rule and
    // rises towards the shadows.
    const pm::InkSet set{GetParam()};
    // Built with the same set and settings as the table, so that the densities and the rule used
    // here match those behind the stored drives.
    const pm::InkDrive drive(Model(), set, pm::SeparationSettings::For(set));
    // Prints the node's black drive alone and divides its grey density by that of the node's aim.
    // The rule is then asked for the share at the aim's density relative to the black point, where
    // 1 means the black point itself.
    auto share = [&](size_t i) {
        const pm::SeparatedNode &n = Node(t, i, i, i);
        const double black = drive.GreyDensity(Model().Mix(drive.Effective({0, 0, 0, n.drive[3]})));
        const double grey = drive.GreyDensity(pm::LabToXyz(n.aim, pm::D50White()));
        EXPECT_NEAR(black / grey, drive.Settings().gcr.Share(grey / drive.BlackPointDensity()),
                    0.01)
            << i;
        return black / grey;
    };
    // Lower indexes are darker, so the share must grow from node 10 to 6 to 2. The last step has a
    // tiny slack and may also stay level.
    EXPECT_LT(share(10), share(6));
    EXPECT_LT(share(6), share(2));
    EXPECT_LT(share(2), share(0) + 1e-9);
    // Saturated colours get less black than greys of their lightness.
    const pm::SeparatedNode &red = Node(t, 16, 0, 0);
    EXPECT_LT(red.drive[3], 0.05);
}

TEST_P(Separation, RoundTripInsideTheGamut) {
    const pm::SeparationTable &t = Table(GetParam());
    double sum = 0, worst = 0;
    int count = 0;
    for (const pm::SeparatedNode &node : t.nodes) {
        // An aim outside the gamut cannot be printed, so its error says nothing about the accuracy
        // of the solve.
        if (!node.inGamut) continue;
        EXPECT_LT(De76(node.printed, node.aim), 0.01);  // the solve meets the aim
        const double de = pm::DeltaE2000(PrintOf(node), node.aim);
        sum += de;
        worst = std::max(worst, de);
        ++count;
    }
    // Guards the division below and keeps the averages from passing on a handful of nodes.
    ASSERT_GT(count, 500);
    EXPECT_LT(sum / count, 0.5);
    EXPECT_LT(worst, 2.0);
}

// Between the nodes, as the colour library interpolates: tetrahedra along
// the main diagonal of each cell whose corners are all in gamut.
TEST_P(Separation, InterpolatedColoursInsideTheGamutPrintTheirAim) {
    const pm::SeparationTable &t = Table(GetParam());
    const std::vector<uint8_t> &pos = t.positions;
    // A fixed seed and unsigned arithmetic that wraps at 2^32 give the same colours in every run.
    // The shift drops the lowest eight bits, which repeat after short periods in this kind of
    // generator.
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    double sum = 0;
    int count = 0;
    for (int trial = 0; trial < 4000 && count < 600; ++trial) {
        const int rgb[3] = {int(next() % 256), int(next() % 256), int(next() % 256)};
        size_t cell[3];
        double f[3];
        for (int k = 0; k < 3; ++k) {
            // The clamp keeps the upper corner, cell + 1, inside the grid. Level 255 falls in cell
            // 15 with fraction 1, so it reads node 16 and never a node beyond it.
            cell[k] = std::min<size_t>(rgb[k] / 16, kNodes - 2);
            f[k] = double(rgb[k] - pos[cell[k]]) / (pos[cell[k] + 1] - pos[cell[k]]);
        }
        bool inside = true;
        for (int corner = 0; corner < 8; ++corner) {
            // The bits of the corner number pick the high side of each axis: corner 5, binary 101,
            // is high in red, low in green and high in blue.
            inside = inside && Node(t, cell[0] + (corner >> 2 & 1), cell[1] + (corner >> 1 & 1),
                                    cell[2] + (corner & 1))
                                   .inGamut;
        }
        if (!inside) continue;
        // Walk from the low corner along the axes in order of falling fraction.
        int order[3] = {0, 1, 2};
        std::sort(order, order + 3, [&](int x, int y) { return f[x] > f[y]; });
        std::array<double, pm::kInkChannels> amounts{};
        size_t at[3] = {cell[0], cell[1], cell[2]};
        // Each corner's weight is the drop from one sorted fraction to the next. Fractions 0.8,
        // 0.5 and 0.1 give 0.2 for the low corner, then 0.3, 0.4 and 0.1, which add up to 1.
        double weight = 1 - f[order[0]];
        auto add = [&](double w) {
            const pm::SeparatedNode &n = Node(t, at[0], at[1], at[2]);
            for (int k = 0; k < pm::kInkChannels; ++k) amounts[k] += w * n.amounts[k];
        };
        add(weight);
        for (int step = 0; step < 3; ++step) {
            // The step comes before the add, since each weight belongs to the corner just reached.
            // The third step ends at the corner opposite the start.
            ++at[order[step]];
            add(f[order[step]] - (step < 2 ? f[order[step + 1]] : 0));
        }
        // The aim is computed for the colour itself, not interpolated from the node aims, so the
        // error of interpolating inks counts in full.
        const pm::Lab aim = pm::IntendedPrintLab(Model(), pm::InkSet{GetParam()}, rgb[0] / 255.0,
                                                 rgb[1] / 255.0, rgb[2] / 255.0);
        sum += pm::DeltaE2000(PrintOf(amounts), aim);
        ++count;
    }
    ASSERT_GT(count, 100);
    EXPECT_LT(sum / count, 2.0);
}

// A nearest-colour mapping outside the gamut can jump where two printable
// colours are about as near; the table must not: neighbouring nodes never
// print much further apart than their aims are.
TEST_P(Separation, NoJumpsAtTheGamutEdge) {
    const pm::SeparationTable &t = Table(GetParam());
    double worst = 0;
    for (size_t r = 0; r < kNodes; ++r) {
        for (size_t g = 0; g < kNodes; ++g) {
            for (size_t b = 0; b < kNodes; ++b) {
                const pm::SeparatedNode &n = Node(t, r, g, b);
                // Looking only towards higher indexes visits each pair of neighbours once. On the
                // last node of an axis there is no neighbour and the pointer is null.
                const pm::SeparatedNode *next[3] = {
                    r + 1 < kNodes ? &Node(t, r + 1, g, b) : nullptr,
                    g + 1 < kNodes ? &Node(t, r, g + 1, b) : nullptr,
                    b + 1 < kNodes ? &Node(t, r, g, b + 1) : nullptr};
                for (const pm::SeparatedNode *m : next) {
                    if (!m) continue;
                    // Only the excess counts: prints 12 apart for aims 8 apart give 4. Pairs that
                    // the gamut squeezes together come out negative and leave the worst value
                    // unchanged.
                    worst = std::max(worst, De76(n.printed, m->printed) - De76(n.aim, m->aim));
                }
            }
        }
    }
    EXPECT_LT(worst, 5.0);
}

INSTANTIATE_TEST_SUITE_P(InkSets, Separation, ::testing::Values(4, 6, 7),
                         [](const ::testing::TestParamInfo<int> &info) {
                             // Test names may hold only letters, digits and underscores and must
                             // differ, hence names such as 4inks.
                             return std::to_string(info.param) + "inks";
                         });

// --- Light inks --------------------------------------------------------------------

TEST(SeparationLightInks, SplitIsContinuousAndPrintsTheDarkInksTone) {
    const pm::InkDrive drive(Model(), pm::InkSet{7}, pm::SeparationSettings::For(pm::InkSet{7}));
    for (int d : {0, 1, 3}) {
        ASSERT_TRUE(drive.HasLight(d));
        // Below takeover the light ink prints alone, and it peaks there. From takeover on the dark
        // ink comes in while the light one fades, reaching zero at lightEnd.
        const pm::InkSplit &split = drive.Split(d);
        EXPECT_GT(split.takeover, 0.15) << d;
        EXPECT_LT(split.takeover, split.lightEnd) << d;
        EXPECT_NEAR(split.Light(split.takeover), split.lightPeak, 0.01) << d;
        EXPECT_EQ(split.Light(0), 0);
        EXPECT_EQ(split.Dark(0), 0);
        EXPECT_EQ(split.Light(1), 0);
        EXPECT_EQ(split.Dark(1), 1);
        // These zeros stand for drive 0, checked just above, so the loop can start at its first
        // step. A step of 0.0005 may change either ink by less than 0.005, which rules out a jump
        // where the inks change over.
        double light = 0, dark = 0;
        for (int i = 1; i <= 2000; ++i) {
            const double u = i / 2000.0;
            const double l = split.Light(u), k = split.Dark(u);
            EXPECT_LT(std::fabs(l - light), 0.005) << d << " at " << u;
            EXPECT_LT(std::fabs(k - dark), 0.005) << d << " at " << u;
            EXPECT_GE(k, dark) << d << " at " << u;
            if (u < split.takeover) {
                EXPECT_EQ(k, 0);
            }
            if (u >= split.lightEnd) {
                EXPECT_EQ(l, 0);
            }
            light = l;
            dark = k;
        }
    }
    // The pair prints the lightness of the dark ink alone at the drive.
    for (double u : {0.1, 0.3, 0.5, 0.7, 0.9}) {
        std::array<double, pm::kInkChannels> alone{};
        alone[pm::kCyan] = u;
        const pm::Lab pair = drive.PrintLab({u, 0, 0, 0});
        const pm::Lab dark = pm::XyzToLab(Model().Mix(alone), pm::D50White());
        // Only lightness is compared, so the pair may differ from the dark ink in hue and chroma.
        EXPECT_NEAR(pair.L, dark.L, 1.5) << u;
    }
}

TEST(SeparationLightInks, LightCyanCarriesTheHighlightsOfACyanRamp) {
    const pm::SeparationTable &t = Table(6);
    // From white (r = 255) to full cyan (r = 0).
    int lightPeak = 0;
    bool rising = true;
    int previousLight = 0, previousDark = 0;
    double previousL = 101;
    for (size_t i = kNodes; i-- > 0;) {
        const pm::SeparatedNode &n = Node(t, i, 16, 16);
        const int light = n.amounts[pm::kLightCyan], dark = n.amounts[pm::kCyan];
        // The light ink may have a single peak. Its first fall, even by one level, ends the rise
        // for good, and from then on it may gain no more than one level per node.
        if (rising && light < previousLight) rising = false;
        if (!rising) {
            EXPECT_LE(light, previousLight + 1) << int(n.r);
        }
        EXPECT_GE(dark + 1, previousDark) << int(n.r);
        EXPECT_LT(PrintOf(n).L, previousL) << int(n.r);
        lightPeak = std::max(lightPeak, light);
        previousLight = light;
        previousDark = dark;
        previousL = PrintOf(n).L;
    }
    EXPECT_GT(lightPeak, 150);
    // The light quarter tones are light ink alone; the solid end dark ink.
    EXPECT_GT(Node(t, 14, 16, 16).amounts[pm::kLightCyan], 0);
    EXPECT_EQ(Node(t, 14, 16, 16).amounts[pm::kCyan], 0);
    EXPECT_EQ(Node(t, 0, 16, 16).amounts[pm::kLightCyan], 0);
    EXPECT_GT(Node(t, 0, 16, 16).amounts[pm::kCyan], 150);
    // Same for magenta.
    EXPECT_GT(Node(t, 16, 14, 16).amounts[pm::kLightMagenta], 0);
    EXPECT_EQ(Node(t, 16, 14, 16).amounts[pm::kMagenta], 0);
    EXPECT_GT(Node(t, 16, 0, 16).amounts[pm::kMagenta], 200);
}

TEST(SeparationLightInks, LightBlackCarriesTheLightGreysOfSevenInks) {
    const pm::SeparationTable &t = Table(7);
    EXPECT_GT(Node(t, 13, 13, 13).amounts[pm::kLightBlack], 0);
    // The black drive may already be at work here, but the light ink has to carry all of it.
    EXPECT_EQ(Node(t, 13, 13, 13).amounts[pm::kBlack], 0);
    EXPECT_EQ(Node(t, 0, 0, 0).amounts[pm::kLightBlack], 0);
    EXPECT_EQ(Node(t, 0, 0, 0).amounts[pm::kBlack], 255);
    // Four and six inks have no light black.
    for (const pm::SeparatedNode &n : Table(6).nodes) EXPECT_EQ(n.amounts[pm::kLightBlack], 0);
}

// --- Determinism and arguments -------------------------------------------------

// Pinned so that any change to the model, its data or the separation shows:
// update the value only for an intended change (and say so in the commit).
TEST(SeparationDeterminism, FourInkTableHashIsPinned) {
    const std::vector<uint8_t> planar = Table(4).Planar();
    EXPECT_EQ(FnvDigestOf(planar), 0xb04c39fcc1dfab6dull);
    // Separates again instead of reading the cached table, so it also shows that two runs in one
    // process give the same bytes.
    EXPECT_TRUE(pm::Separate(Model(), pm::InkSet{4}).Planar() == planar);
}

TEST(SeparationArguments, OtherGridsAndRefusals) {
    const std::vector<uint8_t> five = {0, 64, 128, 192, 255};
    const pm::SeparationTable t = pm::Separate(Model(), pm::InkSet{4}, five);
    ASSERT_EQ(t.nodes.size(), 125u);
    // The last node of this grid is 255, 255, 255, so the paper must stay free of ink here as
    // well.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(t.nodes.back().amounts[k], 0);
    EXPECT_THROW(pm::Separate(Model(), pm::InkSet{1}), std::invalid_argument);
    EXPECT_THROW(pm::Separate(Model(), pm::InkSet{5}), std::invalid_argument);
    // The braces make an empty position list, which is refused and does not stand for the default
    // grid.
    EXPECT_THROW(pm::Separate(Model(), pm::InkSet{4}, {}), std::invalid_argument);
    EXPECT_THROW(pm::Separate(Model(), pm::InkSet{4}, std::vector<uint8_t>(65, 0)),
                 std::invalid_argument);
}

TEST(SeparationRules, GcrShareRisesFromStartToTheEnd) {
    pm::GcrRule rule;
    // Set here so that the share expected at full density does not depend on the default.
    rule.endShare = 0.6;
    EXPECT_EQ(rule.Share(0), 0);
    EXPECT_EQ(rule.Share(rule.start), 0);
    EXPECT_NEAR(rule.Share(1), 0.6, 1e-15);
    double previous = 0;
    for (int i = 1; i <= 100; ++i) {
        // Equal neighbours are allowed because the share may stay at zero up to the start.
        EXPECT_GE(rule.Share(i / 100.0), previous);
        previous = rule.Share(i / 100.0);
    }
    const pm::SeparationSettings seven = pm::SeparationSettings::For(pm::InkSet{7});
    // With seven inks black takes part from the paper on, at a share already above zero. The light
    // black ink prints it there, which is how node 14 can still have no dark black in the test
    // above.
    EXPECT_EQ(seven.gcr.start, 0);
    EXPECT_GT(seven.gcr.startShare, 0);
}

}  // namespace
