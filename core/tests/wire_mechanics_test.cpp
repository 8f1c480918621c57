#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>

#include "core/wire_mechanics.h"
#include "platform/base/exceptions.h"

namespace core {
namespace {

TKlimatKoef Heights(int h1, int h2, int terrain) {
    TKlimatKoef k;
    k.Height1 = h1;
    k.Height2 = h2;
    k.Terrain = terrain;
    return k;
}

TEST(HeightCoefficientsTest, WindHeightTable) {
    struct Case {
        int height, terrain;
        double expected;
    } cases[] = {
        {15, 1, 1.0},    {15, 2, 0.65},  {15, 3, 0.4},   {10, 1, 1.0},   {30, 1, 1.375},
        {400, 1, 2.75},  {400, 3, 2.35}, {400, 2, 2.75}, {20, 2, 0.85},  {19, 3, 0.52},
        {349, 2, 2.745}, {310, 1, 2.75}, {125, 3, 1.40}, {30, 0, 1.0},   {30, 4, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(WindHeightCoefficient(Heights(c.height, 15, c.terrain), 0), c.expected, 1e-12)
            << "h=" << c.height << " terrain " << c.terrain;
    // Any non-zero selector reads the second height.
    EXPECT_NEAR(WindHeightCoefficient(Heights(15, 30, 1), 1), 1.375, 1e-12);
    EXPECT_NEAR(WindHeightCoefficient(Heights(15, 30, 1), -3), 1.375, 1e-12);
}

TEST(HeightCoefficientsTest, IceHeightAndDiameter) {
    struct Case {
        int height;
        double expected;
    } ice[] = {{10, 1.0}, {25, 1.0}, {26, 1.08}, {27, 1.16}, {30, 1.4}, {50, 1.6}, {70, 1.8}, {99, 2.003}, {100, 2.0}};
    for (const auto& c : ice)
        EXPECT_NEAR(IceHeightCoefficient(Heights(c.height, 15, 1), 0), c.expected, 1e-12) << "h=" << c.height;

    EXPECT_EQ(IceDiameterCoefficient(Heights(15, 15, 1), 0, 40), 1.0);
    struct DCase {
        double d, expected;
    } diameters[] = {{9.9, 1.0}, {10, 1.0}, {15, 0.95}, {20, 0.9}, {25, 0.85}, {40, 0.75}, {60, 0.65}, {80, 0.6}};
    for (const auto& c : diameters)
        EXPECT_NEAR(IceDiameterCoefficient(Heights(30, 15, 1), 0, c.d), c.expected, 1e-12) << "d=" << c.d;
    EXPECT_EQ(IceDiameterCoefficient(Heights(30, 15, 1), 1, 80), 1.0);  // height 2 is 15
}

TEST(HeightCoefficientsTest, WindSpeed) {
    EXPECT_EQ(WindSpeedCoefficient(20.8), 1.0);
    EXPECT_NEAR(WindSpeedCoefficient(25.3), 0.85, 1e-12);
    EXPECT_NEAR(WindSpeedCoefficient(27), 3.49 / 4.3, 1e-12);
    EXPECT_NEAR(WindSpeedCoefficient(30), 3.81 / 5.2, 1e-12);
    EXPECT_EQ(WindSpeedCoefficient(40), 0.7);
}

// The real root of σ³ − Aσ² − B = 0 that is positive, by Cardano's formula
// (trigonometric form when the cubic has three real roots).
double CardanoRoot(double a, double b) {
    double p = -a * a / 3;
    double q = -2 * a * a * a / 27 - b;
    double d = q * q / 4 + p * p * p / 27;
    double t;
    if (d >= 0) {
        t = std::cbrt(-q / 2 + std::sqrt(d)) + std::cbrt(-q / 2 - std::sqrt(d));
    } else {
        double r = 2 * std::sqrt(-p / 3);
        double phi = std::acos(3 * q / (2 * p) * std::sqrt(-3 / p));
        t = r * std::cos(phi / 3);  // the largest of the three roots
    }
    return t + a / 3;
}

TEST(StateEquationTest, MatchesCardanoAndHasSmallResidual) {
    struct Case {
        double a, b;
    } cases[] = {{10, 0}, {-5, 8}, {0, 27}, {3, 100}, {5.5, 1234.5}, {-20, 0.001}, {12.3, 0.5}, {-0.5, 3000}};
    for (const auto& c : cases) {
        double sigma = SolveStateEquation(c.a, c.b);
        double root = CardanoRoot(c.a, c.b);
        EXPECT_NEAR(sigma, root, 5e-5) << "A=" << c.a << " B=" << c.b;
        double residual = sigma - c.b / (sigma * sigma) - c.a;
        // |f(σ)| ≤ |σ − root| · max f' on the interval, f' = 1 + 2B/σ³.
        EXPECT_LE(std::abs(residual), 5e-5 * (1 + 2 * c.b / std::pow(std::min(sigma, root), 3)))
            << "A=" << c.a << " B=" << c.b;
    }
    EXPECT_NEAR(SolveStateEquation(-5, 8), 1.1413, 1e-4);
}

TEST(StateEquationTest, HugeBoundsStillEnd) {
    // At 1e15 neighbouring doubles lie 0.125 apart: halving can never reach the
    // tolerance, and the solver must still return (one that halves for ever
    // never gets here, and the test's time-out ends it), with the root.
    double sigma = SolveStateEquation(1e15, 0);
    EXPECT_NEAR(sigma, 1e15, 1.0);
}

TEST(StateEquationTest, NoRootIsAMathError) {
    EXPECT_THROW(SolveStateEquation(-5, 0), plat::EZeroDivide);
    EXPECT_THROW(SolveStateEquation(-5, -1), plat::EInvalidOp);
    EXPECT_THROW(SolveStateEquation(std::nan(""), 1), plat::EMathError);
    EXPECT_THROW(SolveStateEquation(1, INFINITY), plat::EMathError);
}

TEST(SpecificLoadsTest, HandCalculation) {
    // p1 0.5 daN/m, ice 10 mm, d 10 mm, A 100 mm2, αw 0.7, Cx 1.2, 20 and 10 m/s;
    // at 15 m on terrain A the height coefficient is 1.
    // p2 = 0.9π·10·20/1000, p4 = 0.7·1.2·400·10·0.001/16 = 0.21, p5 = 1.2·100·30·0.001/16 = 0.225.
    TKlimatKoef k;
    TSpecificLoads loads;
    double result = SpecificLoads(0, k, 0.5, 10, 10, 100, 0.7, 1.2, 20, 10, loads);
    EXPECT_NEAR(loads.p2, 0.5654866776461628, 1e-15);
    EXPECT_NEAR(loads.p3, 1.0654866776461627, 1e-15);
    EXPECT_NEAR(loads.p4, 0.21, 1e-15);
    EXPECT_NEAR(loads.p5, 0.225, 1e-15);
    EXPECT_NEAR(loads.p6, 0.54230987451825, 1e-14);
    EXPECT_NEAR(loads.p7, 1.088984325066921, 1e-14);
    EXPECT_NEAR(loads.g1, 0.005, 1e-17);
    EXPECT_NEAR(loads.g4, 0.0021, 1e-17);
    EXPECT_NEAR(loads.g7, 0.01088984325066921, 1e-16);
    EXPECT_EQ(result, loads.g7);

    // Ice factor 2 (two ice coefficients), wind factor 1.1; no ice or wind: weight alone.
    k.IceRegional = 2;
    k.WindReliability = 1.1;
    SpecificLoads(0, k, 0.5, 10, 10, 100, 0.7, 1.2, 20, 10, loads);
    EXPECT_NEAR(loads.p2, 1.1309733552923256, 1e-15);
    EXPECT_NEAR(loads.p4, 0.231, 1e-15);
    EXPECT_NEAR(loads.p5, 0.2475, 1e-15);
    EXPECT_NEAR(loads.p7, 1.6496455181867122, 1e-14);
    EXPECT_EQ(SpecificLoads(0, TKlimatKoef{}, 0.5, 0, 10, 100, 0.7, 1.2, 0, 0, loads), 0.005);
    EXPECT_EQ(loads.g6, loads.g7);

    EXPECT_THROW(SpecificLoads(0, k, 0.5, 10, 10, 0, 0.7, 1.2, 20, 10, loads), plat::EZeroDivide);
}

TEST(SpecificLoadsTest, MaxCombinedLoadHandCalculation) {
    // W1 = 0.7·6.875·400·10/1e5 = 0.1925, W2 = 6.875·100·30/1e5 = 0.20625; no wind factor.
    TKlimatKoef k;
    k.WindRegional = 1.5;
    double p3 = 1.0654866776461627;
    EXPECT_NEAR(MaxCombinedLoad(k, 10, p3, 0.5, 10, 20, 100, 10, 0.7), 0.01085265369732886, 1e-16);
    // Without ice the bare wire's wind load governs: √(0.25 + 0.1925²)/100.
    EXPECT_NEAR(MaxCombinedLoad(k, 0, 0.5, 0.5, 0, 20, 100, 10, 0.7), 0.005357763059337357, 1e-16);
}

// A wire like AC 70/11 (d 11.4 mm, A 79.3 mm2, 0.276 kg/m,
// E 8250 daN/mm2, α 19.2e-6), without insulator strings, level supports.
TSagInput PlainSpan(double span) {
    TSagInput in;
    in.WindCoefficient = 0.7;
    in.Alpha = 19.2e-6;
    in.P1 = 0.276;
    in.Area = 79.3;
    in.Gamma1 = in.P1 / in.Area;
    in.Diameter = 11.4;
    in.Beta = 1 / 8250.0;
    in.Span = span;
    in.Sigma0 = 12;
    in.TempMin = -40;
    in.TempIceWind = -5;
    in.WindMax = 25;
    in.WindIce = 12;
    in.Ice = 10;
    TSpecificLoads loads;
    SpecificLoads(0, TKlimatKoef{}, in.P1, in.Ice, in.Diameter, in.Area, in.WindCoefficient, 1.2, in.WindMax,
                  in.WindIce, loads);
    in.P3 = loads.p3;
    return in;
}

TEST(SagTest, InitialStateFollowsTheCriticalSpan) {
    // Without insulator strings X(γ) = L²γ², and σ0 is reached in both states
    // at the critical span L = σ0·√(24·α·(tiw − tmin) / (γmax² − γ1²)).
    TKlimatKoef k;
    TSagInput in = PlainSpan(100);
    double gmax = MaxCombinedLoad(k, in.Ice, in.P3, in.P1, in.WindIce, in.WindMax, in.Area, in.Diameter,
                                  in.WindCoefficient);
    double critical =
        in.Sigma0 * std::sqrt(24 * in.Alpha * (in.TempIceWind - in.TempMin) / (gmax * gmax - in.Gamma1 * in.Gamma1));
    ASSERT_GT(critical, 50);
    ASSERT_LT(critical, 500);

    TInitialState shortSpan = GoverningInitialState(k, PlainSpan(0.9 * critical));
    EXPECT_FALSE(shortSpan.IceWithWind);
    EXPECT_EQ(shortSpan.T0, in.TempMin);
    TSagInput longIn = PlainSpan(1.1 * critical);
    TInitialState longSpan = GoverningInitialState(k, longIn);
    EXPECT_TRUE(longSpan.IceWithWind);
    EXPECT_EQ(longSpan.T0, in.TempIceWind);
    EXPECT_NEAR(longSpan.X0, std::pow(1.1 * critical * gmax, 2), 1e-9);
}

TEST(SagTest, LevelSpanWithoutInsulatorsMatchesTheParabola) {
    TKlimatKoef k;
    for (double span : {80.0, 300.0}) {
        for (bool iced : {false, true}) {
            TSagInput in = PlainSpan(span);
            in.TempState = iced ? -5 : 15;
            // The state's own load: an iced wire carries its ice.
            in.GammaState = iced ? in.P3 / in.Area : in.Gamma1;
            in.Abscissa = span / 3;
            TInitialState initial = GoverningInitialState(k, in);
            double x0 = initial.X0;
            double a = in.Sigma0 - x0 / (24 * in.Beta * in.Sigma0 * in.Sigma0) -
                       in.Alpha * (in.TempState - initial.T0) / in.Beta;
            double b = span * span * in.GammaState * in.GammaState / (24 * in.Beta);
            double sigma = CardanoRoot(a, b);
            double expected = in.GammaState * in.Abscissa * (span - in.Abscissa) / (2 * sigma);
            double sag = SagAtPoint(k, in);
            EXPECT_NEAR(sag, expected, expected * 1e-4) << "span " << span << (iced ? " iced" : "");
            EXPECT_NEAR(StateStress(k, in), sigma, 5e-5);
        }
    }
}

TEST(SagTest, IcedStateIsSolvedWithItsOwnLoad) {
    // Solving the iced state with the bare wire's load term would give the
    // bare wire's stress, and with it γ3/γ1 times the bare sag (here about
    // twice the true sag).
    TKlimatKoef k;
    TSagInput bare = PlainSpan(250);
    bare.TempState = -5;
    bare.GammaState = bare.Gamma1;
    bare.Abscissa = 125;
    TSagInput iced = bare;
    iced.GammaState = iced.P3 / iced.Area;
    double bareSag = SagAtPoint(k, bare);
    double icedSag = SagAtPoint(k, iced);
    double ratio = iced.GammaState / bare.GammaState;
    ASSERT_GT(ratio, 2);
    EXPECT_GT(StateStress(k, iced), 1.5 * StateStress(k, bare));
    EXPECT_GT(icedSag, bareSag);
    EXPECT_LT(icedSag, 0.7 * ratio * bareSag);
}

TEST(SagTest, InsulatorStringsAndSlope) {
    // Span 200 m, supports 20 m apart in height, strings 2 m and 50 kg.
    TKlimatKoef k;
    TSagInput in = PlainSpan(200);
    in.InsulatorLength = 2;
    in.InsulatorWeight = 50;
    in.HeightDifference = 20;
    in.TempState = 15;
    in.GammaState = in.Gamma1;
    in.Abscissa = 100;
    double c = std::cos(std::atan(0.1));
    double lr = 196;
    double g = in.Gamma1;
    double x1 = lr * (lr + 12 * c) * g * g + 24 * g * (50 / in.Area) * c * c + 16 * 2500 * c * c * c / (lr * in.Area * in.Area);
    EXPECT_NEAR(SpanLoadTerm(in, g), x1, 1e-12 * x1);
    double sigma = StateStress(k, in);
    double e = 100 - 2 * c;
    double expected = g * (e * (lr - e) + 2 * lr * c) / (2 * sigma * c * c) + 2 * 50 / (2 * sigma * in.Area);
    EXPECT_NEAR(SagAtPoint(k, in), expected, 1e-12 * expected);
}

TEST(SagTest, DegenerateInputsRaiseMathErrors) {
    TKlimatKoef k;
    TSagInput in = PlainSpan(0);
    in.GammaState = in.Gamma1;
    EXPECT_THROW(SagAtPoint(k, in), plat::EMathError);
    in = PlainSpan(100);
    in.Area = 0;
    EXPECT_THROW(SagAtPoint(k, in), plat::EMathError);
    in = PlainSpan(100);
    in.Sigma0 = 0;
    EXPECT_THROW(SagAtPoint(k, in), plat::EMathError);
}

TEST(WireLengthTest, Formula) {
    // 100 + 1·100³ / (24·1000²) = 100 + 1/24.
    EXPECT_NEAR(WireLength(100, 1, 1000), 100 + 1.0 / 24, 1e-12);
    EXPECT_EQ(WireLength(250, 0, 500), 250);
    EXPECT_THROW(WireLength(100, 1, 0), plat::EZeroDivide);
}

}  // namespace
}  // namespace core
