// The built-in curves and the spreading of the luminance-derived input curve.
#include "curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "color_loading.h"

namespace {

// Copies the curve into a vector, so that curves compare by value and a failed comparison prints
// their entries.
std::vector<int> Curve(const uint8_t *c) { return std::vector<int>(c, c + kCurveSize); }

TEST(GammaCurve, PowerCurvesMatchAFloatingPointComputation) {
    for (int gamma : {10, 18, 22}) {
        const uint8_t *curve = GammaCurve(static_cast<int16_t>(gamma));
        for (int x = 0; x < 256; ++x) {
            // The exponent is gamma / 14, so 14 would be a straight line, 10 brightens and 22
            // darkens. For 22 and x = 128 this gives 255 * 0.502^1.571, about 86.3, rounded to 86.
            const double exact = 255.0 * std::pow(x / 255.0, gamma / 14.0);
            ASSERT_EQ(curve[x], static_cast<int>(std::lround(exact)))
                << "gamma " << gamma << " x " << x;
        }
    }
    EXPECT_EQ(GammaCurve(22)[128], 86);
    EXPECT_EQ(GammaCurve(22)[64], 29);
}

TEST(GammaCurve, OtherValuesAreTheIdentity) {
    // 14 corresponds to the exponent 1. The other values, among them zero, a negative one and 23
    // right beside a supported value, fall back to the identity instead of a computed or nearest
    // curve.
    for (int gamma : {14, 32, 0, -10, 23}) {
        const uint8_t *curve = GammaCurve(static_cast<int16_t>(gamma));
        for (int x = 0; x < 256; ++x) ASSERT_EQ(curve[x], x) << "gamma " << gamma;
    }
}

TEST(DefaultInputCurve, FallsFromFullInkToNone) {
    const uint8_t *curve = DefaultInputCurve();
    EXPECT_EQ(curve[0], 255);
    EXPECT_EQ(curve[255], 0);
    EXPECT_EQ(curve[128], 54);
    // Neighbours may be equal, but the curve must not rise anywhere.
    for (int i = 1; i < 256; ++i) ASSERT_LE(curve[i], curve[i - 1]) << i;
}

struct CurvePoint {
    int16_t adjustment;
    int input;
    int output;
};

TEST(DensityCurve, HitsHandComputedPointsAndClampsBelow) {
    const CurvePoint points[] = {
        {50, 255, 255}, {50, 128, 191}, {-50, 0, 0},  {-50, 255, 192},
        {25, 100, 124}, {-25, 100, 79}, {-25, 20, 5}, {-25, 10, 0},  // clamped below
        {0, 77, 77},    {200, 1, 2},                                 // no ±50 limit
    };
    for (const CurvePoint &p : points) {
        uint8_t curve[kCurveSize];
        DensityCurve(p.adjustment, curve);
        EXPECT_EQ(curve[p.input], p.output) << "density " << p.adjustment << " at " << p.input;
    }
}

TEST(BalanceCurve, HitsHandComputedPointsAndIgnoresValuesBeyondFifty) {
    // At 50 the input roughly doubles and saturates: 100 gives 199 and 128 already 255. At -50 it
    // halves: 255 gives 128. Beyond fifty the value is ignored, not limited: 51 leaves 100 alone,
    // where a limit of 50 would give 199.
    const CurvePoint points[] = {
        {50, 100, 199}, {50, 128, 255}, {50, 255, 255},  {-50, 255, 128},
        {-50, 100, 50}, {60, 100, 100}, {-51, 100, 100}, {51, 100, 100},
    };
    for (const CurvePoint &p : points) {
        uint8_t curve[kCurveSize];
        BalanceCurve(p.adjustment, curve);
        EXPECT_EQ(curve[p.input], p.output) << "balance " << p.adjustment << " at " << p.input;
    }
}

// Curves given by their first values; the rest stays at the last value.
std::vector<int> Spread(std::vector<int> head, int tail = -1) {
    // With the default tail of -1 the last head value fills the rest, so no further drop follows
    // the head. The spreading then works in place on this array.
    uint8_t curve[kCurveSize];
    for (int i = 0; i < kCurveSize; ++i) {
        const size_t at = static_cast<size_t>(i);
        curve[i] =
            static_cast<uint8_t>(at < head.size() ? head[at] : (tail < 0 ? head.back() : tail));
    }
    InputCurveSpread(curve);
    return Curve(curve);
}

std::vector<int> Head(const std::vector<int> &curve, size_t n) {
    return std::vector<int>(curve.begin(), curve.begin() + static_cast<long>(n));
}

TEST(InputCurveSpread, FillsFlatStepsBeforeALargeDrop) {
    // The drops 0, 0, 3 become 1, 1, 1: two units move back into the flat steps, and the value
    // after the drop stays 7.
    EXPECT_EQ(Head(Spread({10, 10, 10, 7}), 5), (std::vector<int>{10, 9, 8, 7, 7}));
}

TEST(InputCurveSpread, FillsFlatStepsAfterALargeDrop) {
    // Here the flat steps follow the drop, so 3, 0, 0 becomes 1, 1, 1 and the curve reaches 7 two
    // entries later.
    EXPECT_EQ(Head(Spread({10, 7}), 5), (std::vector<int>{10, 9, 8, 7, 7}));
}

TEST(InputCurveSpread, StopsBackwardsAtAnEarlierDropAndFinishesForwards) {
    // Drops 2, 0, 0, 4: backwards fills two steps (the drop of 2 stops it),
    // forwards hands the remaining extra unit of the drop of 2 on.
    EXPECT_EQ(Head(Spread({20, 18, 18, 18, 14}), 7),
              (std::vector<int>{20, 18, 17, 16, 15, 14, 14}));
}

TEST(InputCurveSpread, LosesWhatSpreadsPastTheEnd) {
    // Drops 1, 1, 4 at the end: backwards cannot fill (the steps before
    // fall), forwards moves one unit into d[255], which no value follows.
    std::vector<int> head(253, 10);
    // The 253 tens fill indexes 0 to 252, which puts 9, 8 and 4 at 253, 254 and 255. The unit
    // moved past the end is lost, so the curve finishes at 5 instead of 4.
    head.insert(head.end(), {9, 8, 4});
    const std::vector<int> curve = Spread(head);
    EXPECT_EQ(curve[253], 9);
    EXPECT_EQ(curve[254], 8);
    EXPECT_EQ(curve[255], 5);
}

TEST(InputCurveSpread, KeepsACurveThatFallsEverywhere) {
    std::vector<int> falling;
    // Each step falls by exactly one, so there is neither an excess to hand on nor a flat step to
    // fill.
    for (int i = 0; i < 256; ++i) falling.push_back(255 - i);
    EXPECT_EQ(Spread(falling), falling);
}

}  // namespace
