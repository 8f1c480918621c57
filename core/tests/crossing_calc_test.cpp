#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <variant>
#include <vector>

#include "core/crossing_calc.h"
#include "core/test_support/crossing_fixture.h"
#include "core/wire_mechanics.h"
#include "platform/base/exceptions.h"
#include "platform/base/test_support/scripted_services.h"

namespace core {
namespace {

using kvtest::Ac70;
using kvtest::FakeCrossingServices;
using kvtest::MakeCrossing;
using kvtest::MakeTower;

class CrossingCalcTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetLocalization();
        RegisterSharedCaptions();
        services.catalogue.Add(Ac70());
        kvtest::SetClimate(project);
    }
    void TearDown() override { ResetLocalization(); }

    TIntersect& AddCrossing(std::unique_ptr<TIntersect> crossing) {
        const int index = project.Crossings.Add(std::move(crossing));
        return project.Crossings.GetItem(index);
    }

    TProject project;
    FakeCrossingServices services;
};

// ---------------------------------------------------------------------------
// Textbook wire mechanics, written for these tests from the published formulas
// (not from the code under test).

// The positive root of σ − B/σ² = A, i.e. σ³ − Aσ² − B = 0, by Newton's method
// from the right of the root (the cubic is convex there).
double StateRoot(double a, double b) {
    double s = std::max(a, 0.0) + std::cbrt(b) + 1;
    for (int n = 0; n < 200; ++n) {
        const double f = s * s * s - a * s * s - b;
        const double df = 3 * s * s - 2 * a * s;
        const double next = s - f / df;
        if (std::fabs(next - s) < 1e-13 * std::max(1.0, s)) return next;
        s = next;
    }
    return s;
}

struct WireState {
    double sigma;  // daN/mm2
    double temp;   // °C
    double gamma;  // daN/(m·mm2)
};

// The stress in a state, carried from an initial state through the state
// equation of a span Leq.
double StressFrom(const WireState& initial, double temp, double gamma, double leq, double e, double alpha) {
    const double a = initial.sigma - initial.gamma * initial.gamma * leq * leq * e / (24 * initial.sigma * initial.sigma) -
                     alpha * e * (temp - initial.temp);
    return StateRoot(a, gamma * gamma * leq * leq * e / 24);
}

// Loads of AC 70/11 in the climate of the fixture (ice 10 mm, wind 25 m/s,
// 12.5 m/s with ice; reduced height 15 m, terrain A: no height corrections).
struct Loads {
    double gamma1, gamma3, gammaMax;
};
Loads Ac70Loads() {
    const TWireRecord w = Ac70();
    const double b = 10, d = w.Diameter;
    const double ice = 0.9 * std::numbers::pi * b * (d + b) * 1e-3;  // ice of density 0.9 on the wire, daN/m
    const double windSpeedFactor = (6.19 - 0.1 * 25) / 4.3;         // uneven wind over the span at 25 m/s
    const double wind = windSpeedFactor * 1.2 * (25.0 * 25.0 / 16) * d * 1e-3;  // q = v²/16 daN/m2
    const double windIced = 1.0 * 1.2 * (12.5 * 12.5 / 16) * (d + 2 * b) * 1e-3;
    const double p3 = w.Weight + ice;
    return {w.Weight / w.Area, p3 / w.Area,
            std::max(std::hypot(w.Weight, wind), std::hypot(p3, windIced)) / w.Area};
}

// The governing initial state by its definition: of the three design states
// (minimum temperature at σmax, ice with wind at σmax, average temperature at
// σmean) the one from which the stress stays within its limit in the other two.
WireState GoverningState(double sigmaMax, double sigmaMean, const TKlimat& k, const Loads& g, double leq) {
    const TWireRecord w = Ac70();
    const WireState candidates[] = {{sigmaMax, k.TempMin, g.gamma1},
                                    {sigmaMean, k.TempAverage, g.gamma1},
                                    {sigmaMax, k.TempIceWind, g.gammaMax}};
    for (const WireState& c : candidates) {
        const double tol = 1e-9;
        if (StressFrom(c, k.TempMin, g.gamma1, leq, w.Modulus, w.Expansion) <= sigmaMax + tol &&
            StressFrom(c, k.TempAverage, g.gamma1, leq, w.Modulus, w.Expansion) <= sigmaMean + tol &&
            StressFrom(c, k.TempIceWind, g.gammaMax, leq, w.Modulus, w.Expansion) <= sigmaMax + tol)
            return c;
    }
    ADD_FAILURE() << "no initial state keeps the stresses within their limits";
    return candidates[0];
}

// The span model with insulator strings, written out: the load term X(γ) of
// the state equation over the wire between the strings of a 250 m span with
// strings of 1.2 m and 40 daN and supports 7 m apart in height, and the
// governing initial state of AC 70/11 at σmax = 12 daN/mm2.
struct StringSpanByHand {
    explicit StringSpanByHand(const TKlimatKoef& klimatKoef)
        : gC(MaxCombinedLoad(klimatKoef, 10, w.Weight + 0.9 * std::numbers::pi * 10 * 21.4e-3, w.Weight, 12.5, 25,
                             w.Area, w.Diameter, WindSpeedCoefficient(25))),
          // Ice with wind governs when the wire, at σmax in frost, would exceed σmax there.
          iceGoverns(StressFrom(-40, x(g.gamma1), -5, gC) > 12),
          t0(iceGoverns ? -5 : -40),
          x0(iceGoverns ? x(gC) : x(g.gamma1)) {}

    double x(double gamma) const {
        return lr * (lr + 6 * lambda * cs) * gamma * gamma + 12 * lambda * gamma * (weight / w.Area) * cs * cs +
               8 * lambda * weight * weight * cs * cs * cs / (lr * w.Area * w.Area);
    }
    // The stress at temp under gamma, carried from the state at fromTemp whose load term
    // is fromX, with the wire at σmax = 12 there.
    double StressFrom(double fromTemp, double fromX, double temp, double gamma) const {
        return StateRoot(12 - fromX * w.Modulus / (24 * 144) - w.Expansion * w.Modulus * (temp - fromTemp),
                         x(gamma) * w.Modulus / 24);
    }
    // The sag at u metres from the higher support under gamma at sigma.
    double Sag(double u, double gamma, double sigma) const {
        const double ec = u - lambda * cs;
        return dh * u / l + gamma * (ec * (lr - ec) + lambda * lr * cs) / (2 * sigma * cs * cs) +
               lambda * weight / (2 * sigma * w.Area);
    }

    const TWireRecord w = Ac70();
    const Loads g = Ac70Loads();
    const double l = 250, lambda = 1.2, weight = 40, dh = 7;
    const double cs = std::cos(std::atan(dh / l)), lr = l - 2 * lambda;
    const double gC;  // the load of ice with wind
    const bool iceGoverns;
    const double t0, x0;  // the governing initial state
};

// ---------------------------------------------------------------------------

TEST_F(CrossingCalcTest, WorkedCrossingOfAc70) {
    TIntersect& over = AddCrossing(MakeCrossing("1"));
    const TKlimat& k = project.Klimat;
    // Ambient temperatures: maximum, ice with wind, another one, the minimum.
    over.Towers.Add(MakeTower({.name = "Road", .elevation = 96, .distance = 120, .ambient = k.TempMax}));
    over.Towers.Add(MakeTower({.name = "Ice", .elevation = 96, .distance = 60, .ambient = k.TempIceWind}));
    over.Towers.Add(MakeTower({.name = "Warm day", .elevation = 96, .distance = 200, .ambient = 15}));
    over.Towers.Add(MakeTower({.name = "Frost", .elevation = 96, .distance = 30, .ambient = k.TempMin}));
    TIntersect& under = AddCrossing(MakeCrossing("2"));
    under.Kind = TCrossingKind::ckUndercrossing;
    under.Towers.Add(MakeTower({.name = "Bridge", .elevation = 130, .distance = 120, .ambient = 15}));
    under.Towers.Add(MakeTower({.name = "Bridge at +40", .elevation = 130, .distance = 120, .ambient = k.TempMax}));

    const Loads g = Ac70Loads();
    const TWireRecord w = Ac70();
    struct Case {
        double leq, mean, governingTemp;
    };
    // Frost governs the shorter span, ice with wind the longer one, and the
    // average-annual state a long span with a low average-annual stress.
    for (const Case& gc : {Case{100, 8, k.TempMin}, Case{200, 8, k.TempIceWind}, Case{200, 4, k.TempAverage}}) {
        const double leq = gc.leq;
        SCOPED_TRACE(leq);
        over.EquivalentSpan = under.EquivalentSpan = leq;
        over.MeanStress = under.MeanStress = gc.mean;
        const WireState initial = GoverningState(12, gc.mean, k, g, leq);
        EXPECT_EQ(initial.temp, gc.governingTemp);
        const double hTop = 120, dh = 7, span = 250;  // the left support is the higher one
        auto stress = [&](double temp, double gamma) {
            return StressFrom(initial, temp, gamma, leq, w.Modulus, w.Expansion);
        };
        auto sag = [&](double u, double temp, double gamma) {
            return dh * u / span + gamma * u * (span - u) / (2 * stress(temp, gamma));
        };
        auto checkResidual = [&](double sigma, double temp, double gamma) {
            // The state equation holds for the stress found, to the solver's tolerance.
            const double a = initial.sigma -
                             initial.gamma * initial.gamma * leq * leq * w.Modulus / (24 * initial.sigma * initial.sigma) -
                             w.Expansion * w.Modulus * (temp - initial.temp);
            const double b = gamma * gamma * leq * leq * w.Modulus / 24;
            const double residual = sigma - b / (sigma * sigma) - a;
            EXPECT_LT(std::fabs(residual), 5e-5 * (1 + 2 * b / (sigma * sigma * sigma)));
            EXPECT_NEAR(sigma, stress(temp, gamma), 5e-5);
        };

        for (int j = 1; j <= 4; ++j) {
            EXPECT_EQ(CalculateStructure(project, services, 1, j), TCalcResult::crOk);
            EXPECT_EQ(services.wireSlot, w);
        }
        const TTower& road = over.Towers.GetItem(0);
        const TTower& ice = over.Towers.GetItem(1);
        const TTower& warm = over.Towers.GetItem(2);
        const TTower& frost = over.Towers.GetItem(3);
        checkResidual(road.GoverningStress, k.TempMax, g.gamma1);
        checkResidual(ice.GoverningStress, k.TempIceWind, g.gamma3);
        checkResidual(warm.GoverningStress, 15, g.gamma1);
        checkResidual(frost.GoverningStress, k.TempMin, g.gamma1);
        // The stresses respect their limits, and the governing one is reached.
        EXPECT_LE(frost.GoverningStress, 12 + 5e-5);

        // Overcrossing at the maximum or ice temperature: the larger seasonal sag.
        for (const TTower* t : {&road, &ice}) {
            const double hot = sag(t->Distance, k.TempMax, g.gamma1);
            const double iced = sag(t->Distance, k.TempIceWind, g.gamma3);
            EXPECT_NEAR(t->CalcSag, std::max(hot, iced), 1e-4);
            EXPECT_EQ(t->ReferenceTemp, hot > iced ? k.TempMax : k.TempIceWind);
            EXPECT_NEAR(t->CalcClearance, hTop - t->CalcSag - 96, 1e-9);
            EXPECT_EQ(t->SagAbscissa, t->Distance);
        }
        EXPECT_NEAR(warm.CalcSag, sag(200, 15, g.gamma1), 1e-4);
        EXPECT_EQ(warm.ReferenceTemp, 15);
        EXPECT_NEAR(warm.CalcClearance, hTop - warm.CalcSag - 96, 1e-9);
        EXPECT_NEAR(frost.CalcSag, sag(30, k.TempMin, g.gamma1), 1e-4);

        // Wire length at +20 °C (structure 1 only): L + p²L³/(24T²) + Δh²/L.
        const double sigma20 = stress(20, g.gamma1);
        const double tension = sigma20 * w.Area;
        EXPECT_NEAR(over.CalcWireLength,
                    span + w.Weight * w.Weight * std::pow(span, 3) / (24 * tension * tension) + dh * dh / span, 1e-4);

        // Undercrossing: the structure above the wire, clearance = elevation + sag − top.
        EXPECT_EQ(CalculateStructure(project, services, 2, 1), TCalcResult::crOk);
        EXPECT_EQ(CalculateStructure(project, services, 2, 2), TCalcResult::crOk);
        for (const TTower* t : {&under.Towers.GetItem(0), &under.Towers.GetItem(1)}) {
            // The sag of the structure's own temperature, never the larger seasonal one.
            EXPECT_NEAR(t->CalcSag, sag(120, t->AmbientTemp, g.gamma1), 1e-4);
            EXPECT_EQ(t->ReferenceTemp, t->AmbientTemp);
            EXPECT_NEAR(t->CalcClearance, 130 + t->CalcSag - hTop, 1e-9);
        }
        // The project keeps the governing state of the last structure.
        EXPECT_EQ(project.ProjectGoverningStress, under.Towers.GetItem(1).GoverningStress);
        EXPECT_EQ(project.GoverningLoad, g.gamma1);
    }
}

TEST_F(CrossingCalcTest, LevelSupportsSagsAndSupportStresses) {
    TIntersect& c = AddCrossing(MakeCrossing());
    c.AttachRight = 25;  // 95 + 25 = 100 + 20: level supports
    c.Towers.Add(MakeTower({.name = "A", .elevation = 90, .distance = 50, .ambient = 15}));
    c.Towers.Add(MakeTower({.name = "B", .elevation = 90, .distance = 180, .ambient = 15}));
    ASSERT_EQ(CalculateStructure(project, services, 1, 1), TCalcResult::crOk);
    ASSERT_EQ(CalculateStructure(project, services, 1, 2), TCalcResult::crOk);
    const TTower& a = c.Towers.GetItem(0);
    const TTower& b = c.Towers.GetItem(1);
    // Level supports: the abscissa runs from the right support, and the sags of
    // one state stand as u(L − u) at the two structures.
    EXPECT_EQ(a.SagAbscissa, 200);
    EXPECT_EQ(b.SagAbscissa, 70);
    EXPECT_NEAR(a.CalcSag / b.CalcSag, (200.0 * 50) / (70.0 * 180), 1e-12);
    EXPECT_NEAR(a.CalcClearance, 120 - a.CalcSag - 90, 1e-12);
    // The lowest point lies mid-span, where the parabola gC·x²/(2σmax) gives
    // the support stresses.
    ASSERT_TRUE(c.SupportStressesSet);
    EXPECT_EQ(project.LowestPointAbscissa, 125);
    const double gC = MaxCombinedLoad(project.KlimatKoef, 10, Ac70().Weight + 0.9 * std::numbers::pi * 10 * 21.4e-3,
                                      Ac70().Weight, 12.5, 25, 79.3, 11.4, WindSpeedCoefficient(25));
    EXPECT_NEAR(c.SupportStressLeft, 12 + gC * gC * 125 * 125 / (2 * 12), 1e-9);
    EXPECT_EQ(c.SupportStressLeft, c.SupportStressRight);
    // Below the critical span of ice with wind no support stresses are given.
    c.EquivalentSpan = 100;
    ASSERT_EQ(CalculateStructure(project, services, 1, 1), TCalcResult::crOk);
    EXPECT_FALSE(c.SupportStressesSet);
}

TEST_F(CrossingCalcTest, TensionsAreStressesTimesTheArea) {
    TIntersect& byStress = AddCrossing(MakeCrossing());
    byStress.Towers.Add(MakeTower({.name = "A", .elevation = 90, .distance = 50, .ambient = 15}));
    TIntersect& byTension = AddCrossing(MakeCrossing());
    byTension.Towers.Add(MakeTower({.name = "A", .elevation = 90, .distance = 50, .ambient = 15}));
    byTension.UseTensions = 1;
    byTension.MaxStress = byTension.MeanStress = 0;  // not in use
    byTension.MaxTension = 12 * 79.3;
    byTension.MeanTension = 8 * 79.3;
    ASSERT_EQ(CalculateStructure(project, services, 1, 1), TCalcResult::crOk);
    ASSERT_EQ(CalculateStructure(project, services, 2, 1), TCalcResult::crOk);
    EXPECT_NEAR(byTension.Towers.GetItem(0).CalcSag, byStress.Towers.GetItem(0).CalcSag, 1e-9);
    EXPECT_NEAR(byTension.SupportStressLeft, byStress.SupportStressLeft, 1e-9);
}

TEST_F(CrossingCalcTest, BreakdownClearance) {
    TIntersect& c = AddCrossing(MakeCrossing());
    c.Mode = TCrossingMode::cmNormalAndBreakdown;
    c.InsulatorLength = 1.5;
    c.Material = TSupportMaterial::smWood;
    c.Towers.Add(MakeTower({.name = "Line", .elevation = 100, .distance = 80, .ambient = 15, .required = 3, .requiredBreakdown = 1}));
    c.Towers.Add(MakeTower({.name = "No breakdown", .elevation = 100, .distance = 80, .ambient = 15, .required = 3}));
    const TKlimat& k = project.Klimat;
    const TWireRecord w = Ac70();
    const Loads g = Ac70Loads();
    const WireState initial = GoverningState(12, 8, k, g, 200);
    // σ at the average temperature in the equivalent span.
    const double sigmaAverage = StressFrom(initial, k.TempAverage, g.gamma1, 200, w.Modulus, w.Expansion);
    struct Case {
        int spanNumber;
        double factor;
    };
    for (const Case& sc : {Case{0, 1.0}, Case{1, 1.0}, Case{2, 0.6}, Case{3, 0.5}, Case{4, 0.46}, Case{7, 0.43}}) {
        SCOPED_TRACE(sc.spanNumber);
        c.SpanNumber = sc.spanNumber;
        ASSERT_EQ(CalculateStructure(project, services, 1, 1), TCalcResult::crOk);
        const TTower& t = c.Towers.GetItem(0);
        // Reduced stress after a break: σ³ + aσ² = c with the span's weight
        // term M and the compliance of wooden supports (0.001).
        const double m = std::pow(250.0, 3) * g.gamma1 * g.gamma1 / (24 * sigmaAverage * sigmaAverage);
        const double ac = w.Area * 0.001;
        const double reduced = StateRoot(-(1.5 * sc.factor + m) / ac, sigmaAverage * sigmaAverage * m / ac);
        EXPECT_NEAR(t.ReducedStress, reduced, 1e-4);
        const double sag = 7.0 * 80 / 250 + g.gamma1 * 80 * 170 / (2 * t.ReducedStress);
        EXPECT_NEAR(t.CalcBreakdownSag, sag, 1e-9);
        EXPECT_NEAR(t.CalcBreakdownClearance, 120 - sag - 100, 1e-9);
    }
    // Without a required breakdown clearance, or in the normal mode, none is calculated.
    ASSERT_EQ(CalculateStructure(project, services, 1, 2), TCalcResult::crOk);
    EXPECT_EQ(c.Towers.GetItem(1).CalcBreakdownClearance, 0);
    EXPECT_EQ(c.Towers.GetItem(1).CalcBreakdownSag, 0);
    c.Mode = TCrossingMode::cmNormal;
    ASSERT_EQ(CalculateStructure(project, services, 1, 1), TCalcResult::crOk);
    EXPECT_EQ(c.Towers.GetItem(0).CalcBreakdownClearance, 0);
}

// The insulator-string span model: with no strings (λ = 0, no weight), no wind,
// level supports and the crossing span as the equivalent span, it is the plain
// span, so both ways give one sag.
TEST_F(CrossingCalcTest, InsulatorModeAgreesWithThePlainSpanWithoutStrings) {
    project.Klimat.WindMax = project.Klimat.WindIce = 0;
    for (double span : {120.0, 250.0}) {  // minimum temperature and ice govern in turn
        SCOPED_TRACE(span);
        project.Crossings.Clear();
        for (TCrossingMode mode : {TCrossingMode::cmNormal, TCrossingMode::cmNormalWithInsulators}) {
            TIntersect& c = AddCrossing(MakeCrossing());
            c.Mode = mode;
            c.MeanStress = 11.5;  // the average-annual state never governs
            c.AttachRight = 25;   // level supports: the chord is not inclined
            c.CrossingSpan = c.EquivalentSpan = span;
            for (double temp : {-40.0, -5.0, 15.0, 40.0}) c.Towers.Add(MakeTower({.name = "T", .elevation = 90, .distance = span / 3, .ambient = temp}));
        }
        for (int j = 1; j <= 4; ++j) {
            ASSERT_EQ(CalculateStructure(project, services, 1, j), TCalcResult::crOk);
            ASSERT_EQ(CalculateStructure(project, services, 2, j), TCalcResult::crOk);
            const TTower& plain = project.Crossings.GetItem(0).Towers.GetItem(j - 1);
            const TTower& strings = project.Crossings.GetItem(1).Towers.GetItem(j - 1);
            EXPECT_NEAR(strings.GoverningStress, plain.GoverningStress, 1e-4);
            EXPECT_NEAR(strings.CalcSag, plain.CalcSag, 1e-3);
            EXPECT_EQ(strings.ReferenceTemp, plain.ReferenceTemp);
        }
        EXPECT_NEAR(project.Crossings.GetItem(1).CalcWireLength, project.Crossings.GetItem(0).CalcWireLength, 1e-6);
    }
}

TEST_F(CrossingCalcTest, InsulatorModeWithStrings) {
    TIntersect& c = AddCrossing(MakeCrossing());
    c.Mode = TCrossingMode::cmNormalWithInsulators;
    c.InsulatorLength = 1.2;
    c.InsulatorWeight = 40;
    c.Towers.Add(MakeTower({.name = "T", .elevation = 90, .distance = 100, .ambient = 15, .requiredBreakdown = 2}));
    ASSERT_EQ(CalculateStructure(project, services, 1, 1), TCalcResult::crOk);
    const TTower& t = c.Towers.GetItem(0);
    const StringSpanByHand hand(project.KlimatKoef);
    const double sigma = hand.StressFrom(hand.t0, hand.x0, 15, hand.g.gamma1);
    EXPECT_NEAR(t.GoverningStress, sigma, 1e-4);
    const double u = 100;
    EXPECT_NEAR(t.CalcSag, hand.Sag(u, hand.g.gamma1, sigma), 1e-4);
    EXPECT_NEAR(t.CalcClearance, 120 - t.CalcSag - 90, 1e-9);
    // The crossing results and the breakdown use the stresses of this model.
    EXPECT_TRUE(c.SupportStressesSet);
    EXPECT_GT(t.ReducedStress, 0);
    EXPECT_GT(t.CalcBreakdownSag, t.CalcSag - hand.dh * u / hand.l);
    EXPECT_TRUE(std::isfinite(c.CalcWireLength));
    EXPECT_GT(c.CalcWireLength, 250);
}

// ---------------------------------------------------------------------------
// Result codes and their messages.

struct CodeCase {
    const char* why;
    TCalcResult code;
    std::function<void(TProject&, TIntersect&, TWiresList&)> setUp;
    const char* english;
    const char* russian;
};

TEST_F(CrossingCalcTest, EveryResultCodeAndItsMessages) {
    const std::vector<CodeCase> cases = {
        {"clearance not met", TCalcResult::crOk,
         [](TProject&, TIntersect& c, TWiresList&) { c.Towers.GetItem(0).RequiredClearance = 50; },
         "The clearance is not provided for in crossing №7а, object \"Road A-1\".\r\n",
         "В пересечении №7ав сооружении \"Road A-1\" не обеспечен габарит.\r\n"},
        {"breakdown clearance not met", TCalcResult::crOk,
         [](TProject&, TIntersect& c, TWiresList&) {
             c.Mode = TCrossingMode::cmNormalAndBreakdown;
             c.Towers.GetItem(0).RequiredBreakdownClearance = 50;
         },
         "The clearance for breakdown mode is not provided for in crossing  №7а, object \"Road A-1\".\r\n",
         "В пересечении №7а в сооружении \"Road A-1\" не обеспечен аварийный габарит.\r\n"},
        {"a wire with no area", TCalcResult::crWireDataZero,
         [](TProject&, TIntersect&, TWiresList& wires) { wires.GetRecordPtr(0).Area = 0; },
         "The data for the wire for crossing №7а are incorrect.", "Неверны данные провода в  пересечении №7а"},
        {"a wire with no modulus", TCalcResult::crWireDataZero,
         [](TProject&, TIntersect&, TWiresList& wires) { wires.GetRecordPtr(0).Modulus = 0; },
         "The data for the wire for crossing №7а are incorrect.", "Неверны данные провода в  пересечении №7а"},
        {"no maximum stress", TCalcResult::crMaxStressNearZero,
         [](TProject&, TIntersect& c, TWiresList&) { c.MaxStress = 0.00009; },
         "Maximum tension in the wire for crossing №7а approaches zero.",
         "Максимальное напряжение в проводе по пересечению №7а близко к нулю."},
        {"no maximum tension", TCalcResult::crMaxStressNearZero,
         [](TProject&, TIntersect& c, TWiresList&) {
             c.UseTensions = 1;
             c.MaxTension = 0;
             c.MeanTension = 600;
         },
         "Maximum tension in the wire for crossing №7а approaches zero.",
         "Максимальное напряжение в проводе по пересечению №7а близко к нулю."},
        {"equal stresses", TCalcResult::crStressDifferenceNearZero,
         [](TProject&, TIntersect& c, TWiresList&) { c.MeanStress = 12.00005; },
         "The difference of maximum and average annual tension in the wires for crossing №7а approaches zero.",
         "Разность максимального и среднегодовых напряжений в проводах по пересечению №7а близка к нулю."},
        {"ice with wind at the minimum temperature", TCalcResult::crIceWindTempNotAboveMin,
         [](TProject& p, TIntersect&, TWiresList&) { p.Klimat.TempIceWind = p.Klimat.TempMin; },
         "Ice-and-wind temperature is lower than minimum temperature.",
         "Температура при гололёде с ветром ниже минимальной."},
        {"no average-annual stress", TCalcResult::crMeanStressNearZero,
         [](TProject&, TIntersect& c, TWiresList&) { c.MeanStress = 0; },
         "Average annual tension in the wire for crossing №7а approaches zero.",
         "Среднегодовое напряжение в проводе по пересечению №7а близко к нулю."},
        {"average-annual stress above the maximum, long span", TCalcResult::crCriticalSpansMismatch,
         [](TProject&, TIntersect& c, TWiresList&) { c.MeanStress = 13; },
         "Critical spans for crossing №7а do not correspond to equivalent span.",
         "По пересечению №7а обнаружено несоответствие критических пролетов приведенному."},
        {"equivalent span equal to the critical span of ice with wind", TCalcResult::crModeNotIdentified,
         [](TProject& p, TIntersect& c, TWiresList& wires) {
             // No wind, ice as heavy as the wire, an expansion of 2^-16 and a
             // temperature step of 32 K: the critical span is exactly 4σmax/p1.
             p.Klimat.WindMax = p.Klimat.WindIce = 0;
             p.Klimat.TempMin = -32;
             p.Klimat.TempIceWind = 0;
             TWireRecord& w = wires.GetRecordPtr(0);
             const double b = p.Klimat.IceThickness;
             w.Weight = 2.827433388230814 * b * (w.Diameter + b) / 1000;  // the ice load
             w.Area = 64;
             w.Expansion = 1.0 / 65536;
             const double l2 = 2 * 12 * std::sqrt(6.0 / 65536 * 32 / 3) / (w.Weight / 64);
             EXPECT_EQ(l2, 4 * 12 / w.Weight);
             c.EquivalentSpan = l2;
         },
         "The program failed to identify the necessary mode for crossing №7а",
         "Программа не может определить необходимого режима по пересечению №7а"},
        {"a wire gone slack after a break: 10 cm span, 1 m strings", TCalcResult::crReducedStressZero,
         [](TProject&, TIntersect& c, TWiresList&) {
             c.Mode = TCrossingMode::cmNormalAndBreakdown;
             c.CrossingSpan = 0.1;
             c.InsulatorLength = 1;
             TTower& t = c.Towers.GetItem(0);
             t.Distance = 0.05;
             t.RequiredBreakdownClearance = 1;
         },
         "Reduced tension for crossing №7а approaches zero.",
         "Редуцированное напряжение близко к нулю по пересечению №7а"},
    };
    for (const CodeCase& cc : cases) {
        SCOPED_TRACE(cc.why);
        project.Crossings.Clear();
        kvtest::SetClimate(project);
        services.catalogue.Clear();
        services.catalogue.Add(Ac70());
        TIntersect& c = AddCrossing(MakeCrossing("7а"));
        c.Towers.Add(MakeTower({.name = "Road A-1", .elevation = 96, .distance = 120, .ambient = 15, .required = 3}));
        cc.setUp(project, c, services.catalogue);
        const TTower before = c.Towers.GetItem(0);

        EXPECT_EQ(CalculateStructure(project, services, 1, 1), cc.code);
        const TTower& t = c.Towers.GetItem(0);
        // The wire reaches the main window's slot before its data are checked.
        EXPECT_EQ(services.wireSlot, services.catalogue.GetItem(0));
        if (cc.code != TCalcResult::crOk && cc.code != TCalcResult::crReducedStressZero) {
            // Early returns leave the results, except the abscissa (codes 2 to 7).
            EXPECT_EQ(t.CalcSag, before.CalcSag);
            EXPECT_EQ(t.CalcClearance, before.CalcClearance);
            EXPECT_EQ(t.GoverningStress, before.GoverningStress);
            EXPECT_EQ(t.SagAbscissa, cc.code == TCalcResult::crWireDataZero ? 0.0 : 120.0);
        }

        for (int language : {0, 1}) {
            LanguageIndex = language;
            const std::string expected = language == 0 ? cc.english : cc.russian;
            EXPECT_EQ(CalcResultMessage(cc.code, c, t), expected);
            const std::string question = language == 0 ? "Continue calculation?" : "Продолжать расчёт ?";
            for (plat::MsgResult answer : {plat::MsgResult::Yes, plat::MsgResult::No}) {
                plat::ScriptedServices dialogs;
                dialogs.Answer(answer);
                EXPECT_EQ(ConfirmCalcResult(cc.code, c, t), answer == plat::MsgResult::No);
                ASSERT_EQ(dialogs.Boxes().size(), 1u);
                const plat::MessageBoxRequest& box = dialogs.Boxes()[0];
                EXPECT_EQ(box.text, expected + "\r\n" + question);
                EXPECT_EQ(box.icon, plat::MsgIcon::Warning);
                EXPECT_EQ(box.buttons, plat::MsgButtons::YesNo);
                // The box's caption is the program's own text: in the program's language too.
                EXPECT_EQ(box.caption, language == 0 ? "Warning" : "Предупреждение");
            }
        }
        LanguageIndex = 0;
    }
}

TEST_F(CrossingCalcTest, NoMessageWhenBothClearancesAreMet) {
    TIntersect& c = AddCrossing(MakeCrossing());
    c.Mode = TCrossingMode::cmNormalAndBreakdown;
    c.Towers.Add(MakeTower({.name = "Road", .elevation = 96, .distance = 120, .ambient = 15, .required = 3, .requiredBreakdown = 1}));
    ASSERT_EQ(CalculateStructure(project, services, 1, 1), TCalcResult::crOk);
    plat::ScriptedServices dialogs;  // any box would fail: no answer is scripted
    EXPECT_FALSE(ConfirmCalcResult(TCalcResult::crOk, c, c.Towers.GetItem(0)));
    // A breakdown clearance not met in the normal mode is not reported.
    c.Mode = TCrossingMode::cmNormal;
    c.Towers.GetItem(0).RequiredBreakdownClearance = 100;
    EXPECT_FALSE(ConfirmCalcResult(TCalcResult::crOk, c, c.Towers.GetItem(0)));
    EXPECT_FALSE(ConfirmCalcResult(static_cast<TCalcResult>(9), c, c.Towers.GetItem(0)));
    EXPECT_TRUE(dialogs.Boxes().empty());
}

TEST_F(CrossingCalcTest, MissingWireIsReportedAndNothingIsCalculated) {
    TIntersect& c = AddCrossing(MakeCrossing());
    c.WireMark = "ac 70/11";  // marks match exactly, letter case included
    c.Towers.Add(MakeTower({.name = "Road", .elevation = 96, .distance = 120, .ambient = 15, .required = 3}));
    TTower& t = c.Towers.GetItem(0);
    t.CalcSag = 1.5;
    t.SagAbscissa = 2.5;
    project.GoverningLoad = 3.5;
    for (int language : {0, 1}) {
        LanguageIndex = language;
        plat::ScriptedServices dialogs;
        dialogs.Answer(plat::MsgResult::Ok);
        EXPECT_EQ(CalculateStructure(project, services, 1, 1), TCalcResult::crOk);
        ASSERT_EQ(dialogs.Boxes().size(), 1u);
        EXPECT_EQ(dialogs.Boxes()[0].text,
                  language == 0 ? "Input the data for this wire, cord, cable into the reference catalog and restart "
                                  "the program."
                                : "Введите данный провод, трос, кабель в справочник и перезагрузите программу");
        EXPECT_EQ(dialogs.Boxes()[0].icon, plat::MsgIcon::Error);
        EXPECT_EQ(dialogs.Boxes()[0].buttons, plat::MsgButtons::Ok);
        EXPECT_EQ(dialogs.Boxes()[0].caption, language == 0 ? "Error" : "Ошибка");
    }
    EXPECT_EQ(t.CalcSag, 1.5);
    EXPECT_EQ(t.SagAbscissa, 2.5);
    EXPECT_EQ(project.GoverningLoad, 3.5);
    EXPECT_EQ(c.CalcWireLength, 0);
    EXPECT_TRUE(services.wireSlot.Name.empty());
}

TEST_F(CrossingCalcTest, FaultsTheCodesDoNotScreenRaiseTheMathError) {
    struct Case {
        const char* why;
        std::function<void(TProject&, TIntersect&)> setUp;
    };
    const Case cases[] = {
        {"no wind and no ice: the critical span of ice with wind divides by zero",
         [](TProject& p, TIntersect&) { p.Klimat.WindMax = p.Klimat.WindIce = p.Klimat.IceThickness = 0; }},
        {"a span of 0", [](TProject&, TIntersect& c) { c.CrossingSpan = 0; }},
        {"a weightless wire", [](TProject&, TIntersect&) {}},
        {"insulator mode with no maximum stress",
         [](TProject&, TIntersect& c) {
             c.Mode = TCrossingMode::cmNormalWithInsulators;
             c.MaxStress = 0;
         }},
        {"average stress of the opposite sign", [](TProject&, TIntersect& c) { c.MeanStress = -12; }},
        {"a support material from a damaged file",
         [](TProject&, TIntersect& c) {
             c.Mode = TCrossingMode::cmNormalAndBreakdown;
             c.Material = static_cast<TSupportMaterial>(9);
         }},
    };
    for (const Case& fc : cases) {
        SCOPED_TRACE(fc.why);
        project.Crossings.Clear();
        kvtest::SetClimate(project);
        services.catalogue.Clear();
        TWireRecord w = Ac70();
        if (std::string(fc.why) == "a weightless wire") w.Weight = 0;
        services.catalogue.Add(w);
        TIntersect& c = AddCrossing(MakeCrossing());
        c.Towers.Add(MakeTower({.name = "Road", .elevation = 96, .distance = 120, .ambient = 15, .required = 3, .requiredBreakdown = 1}));
        fc.setUp(project, c);
        const std::string kind = std::string(fc.why).starts_with("a support material") ? "range" : "math";
        try {
            CalculateStructure(project, services, 1, 1);
            ADD_FAILURE() << "no error";
        } catch (const plat::EMathError&) {
            EXPECT_EQ(kind, "math");
        } catch (const plat::ERangeError&) {
            EXPECT_EQ(kind, "range");
        }
        const TTower& t = c.Towers.GetItem(0);
        for (double v : {t.CalcSag, t.CalcClearance, t.GoverningStress, t.CalcBreakdownSag, t.ReducedStress,
                         c.CalcWireLength, c.SupportStressLeft, project.GoverningLoad, project.ProjectGoverningStress,
                         project.LowestPointAbscissa})
            EXPECT_TRUE(std::isfinite(v));
    }
}

TEST_F(CrossingCalcTest, IndexesOutsideTheListsRaiseTheListError) {
    AddCrossing(MakeCrossing()).Towers.Add(MakeTower({.name = "Road", .elevation = 96, .distance = 120, .ambient = 15}));
    // One crossing with one structure: the call counts from 1, the error names the list's index from 0.
    const struct {
        int crossing, structure;
        const char* message;
    } cases[] = {{2, 1, "List index out of bounds (1)"},
                 {0, 1, "List index out of bounds (-1)"},
                 {1, 2, "List index out of bounds (1)"},
                 {1, 3, "List index out of bounds (2)"}};
    for (const auto& lc : cases) {
        SCOPED_TRACE(std::to_string(lc.crossing) + ", " + std::to_string(lc.structure));
        std::string message = "no error";
        try {
            CalculateStructure(project, services, lc.crossing, lc.structure);
        } catch (const plat::EListError& e) {
            message = e.what();
        }
        EXPECT_EQ(message, lc.message);
    }
}


// ---------------------------------------------------------------------------
// The stages of the calculation, each against the hand calculations above.

TEST_F(CrossingCalcTest, StageLoadsOfTheWire) {
    // AC 70/11 in the fixture's climate: the loads written out above.
    const Loads g = Ac70Loads();
    const calc::WireLoads ac70 = calc::LoadsOf(project.Klimat, project.KlimatKoef, Ac70());
    EXPECT_EQ(ac70.ice, 10);
    EXPECT_NEAR(ac70.windCoefficient, (7.62 - 0.15 * 25) / 4.5, 1e-15);  // 20.8 < v ≤ 25.3 m/s
    EXPECT_NEAR(ac70.gamma1, g.gamma1, 1e-15);
    EXPECT_NEAR(ac70.gamma3, g.gamma3, 1e-12);
    EXPECT_NEAR(ac70.p3, g.gamma3 * Ac70().Area, 1e-10);
    EXPECT_NEAR(ac70.gammaMax, g.gammaMax, 1e-12);

    // A thick wire under a strong wind, where the bare wire's wind governs:
    // its drag coefficient is 1.1 only with heavy ice (b ≥ 15 mm), a wind with
    // ice above 15 m/s and at most half the maximum wind, and d ≥ 20 mm.
    struct Case {
        double diameter, ice, windIce, drag;
    };
    for (const Case& c : {Case{20, 15, 16, 1.1}, Case{20, 15, 15, 1.2}, Case{20, 14.5, 16, 1.2},
                          Case{19.5, 15, 16, 1.2}}) {
        SCOPED_TRACE(testing::Message() << c.diameter << " mm, ice " << c.ice << " mm, " << c.windIce << " m/s");
        TProject p;
        kvtest::SetClimate(p);
        p.Klimat.IceThickness = c.ice;
        p.Klimat.WindMax = 60;  // αw = 0.7 above 34.8 m/s
        p.Klimat.WindIce = c.windIce;
        const TWireRecord w = kvtest::SteelAluminiumWire("thick", c.diameter, 200, 1.0);
        const double bare = 0.7 * c.drag * (60.0 * 60 / 16) * c.diameter * 1e-3;
        const double iced = 1.2 * (c.windIce * c.windIce / 16) * (c.diameter + 2 * c.ice) * 1e-3;
        const double p3 = w.Weight + 0.9 * std::numbers::pi * c.ice * (c.diameter + c.ice) * 1e-3;
        const calc::WireLoads loads = calc::LoadsOf(p.Klimat, p.KlimatKoef, w);
        EXPECT_NEAR(loads.gammaMax, std::max(std::hypot(w.Weight, bare), std::hypot(p3, iced)) / 200, 1e-14);
        EXPECT_GT(std::hypot(w.Weight, bare), std::hypot(p3, iced));  // the drag shows in γmax
    }
}

TEST_F(CrossingCalcTest, StageSupports) {
    struct Case {
        const char* why;
        double groundLeft, groundRight, distance;
        calc::Supports expected;
    };
    // Attachment points 20 m (left) and 18 m (right) above the ground, span 250 m.
    const Case cases[] = {
        {"left higher", 100, 95, 60, {.dh = 7, .hTop = 120, .u = 60, .leftHigher = true}},
        {"right higher", 95, 104, 60, {.dh = 7, .hTop = 122, .u = 190, .leftHigher = false}},
        {"level: the right support counts", 100, 102, 60, {.dh = 0, .hTop = 120, .u = 190, .leftHigher = false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::unique_ptr<TIntersect> crossing = MakeCrossing();
        crossing->GroundLeft = c.groundLeft;
        crossing->GroundRight = c.groundRight;
        const calc::Supports s = calc::SupportsAt(*crossing, c.distance);
        EXPECT_EQ(s.dh, c.expected.dh);
        EXPECT_EQ(s.hTop, c.expected.hTop);
        EXPECT_EQ(s.u, c.expected.u);
        EXPECT_EQ(s.leftHigher, c.expected.leftHigher);
        // The chord falls Δh·u/L at the structure.
        EXPECT_DOUBLE_EQ(calc::ChordDrop(s, 250), c.expected.dh * c.expected.u / 250);
    }
}

TEST_F(CrossingCalcTest, StageCriticalSpans) {
    const TKlimat& k = project.Klimat;
    const TWireRecord w = Ac70();
    const Loads g = Ac70Loads();
    auto spansOf = [&](double max, double mean) {
        return calc::CriticalSpansOf({max, mean}, w.Expansion, 1 / w.Modulus, k, g.gamma1, g.gammaMax);
    };
    // A critical span is the span at which the wire reaches the limits of two
    // states at once: carried through the state equation from one of them, it
    // meets the limit of the other.
    const auto found = spansOf(12, 8);
    ASSERT_TRUE(std::holds_alternative<calc::CriticalSpans>(found));
    const calc::CriticalSpans l = std::get<calc::CriticalSpans>(found);
    ASSERT_FALSE(l.l1Imaginary);
    ASSERT_FALSE(l.l3Imaginary);
    const WireState frost{12, k.TempMin, g.gamma1}, average{8, k.TempAverage, g.gamma1};
    EXPECT_NEAR(StressFrom(frost, k.TempAverage, g.gamma1, l.l1, w.Modulus, w.Expansion), 8, 1e-9);
    EXPECT_NEAR(StressFrom(frost, k.TempIceWind, g.gammaMax, l.l2, w.Modulus, w.Expansion), 12, 1e-9);
    EXPECT_NEAR(StressFrom(average, k.TempIceWind, g.gammaMax, l.l3, w.Modulus, w.Expansion), 12, 1e-9);

    // A low average-annual stress is never reached together with frost's: l1 is imaginary and kept at 0.
    const calc::CriticalSpans low = std::get<calc::CriticalSpans>(spansOf(12, 4));
    EXPECT_TRUE(low.l1Imaginary);
    EXPECT_EQ(low.l1, 0);
    EXPECT_EQ(low.l2, l.l2);  // l2 does not depend on the average-annual stress

    // The inputs the codes screen.
    EXPECT_EQ(std::get<TCalcResult>(spansOf(0.00009, 8)), TCalcResult::crMaxStressNearZero);
    EXPECT_EQ(std::get<TCalcResult>(spansOf(12, 12.00005)), TCalcResult::crStressDifferenceNearZero);
    EXPECT_EQ(std::get<TCalcResult>(spansOf(12, 0)), TCalcResult::crMeanStressNearZero);
    TKlimat noStep = k;
    noStep.TempIceWind = noStep.TempMin;
    EXPECT_EQ(std::get<TCalcResult>(
                  calc::CriticalSpansOf({12, 8}, w.Expansion, 1 / w.Modulus, noStep, g.gamma1, g.gammaMax)),
              TCalcResult::crIceWindTempNotAboveMin);
}

TEST_F(CrossingCalcTest, StageGoverningInitialState) {
    const TKlimat& k = project.Klimat;
    const TWireRecord w = Ac70();
    const Loads g = Ac70Loads();
    // The state chosen from the critical spans is the one that keeps the
    // stresses of the other two within their limits (found above by trying all three).
    struct Case {
        double leq, mean;
    };
    for (const Case& c : {Case{100, 8}, Case{200, 8}, Case{200, 4}, Case{400, 8}}) {
        SCOPED_TRACE(testing::Message() << c.leq << " m, σmean " << c.mean);
        const auto spans = calc::CriticalSpansOf({12, c.mean}, w.Expansion, 1 / w.Modulus, k, g.gamma1, g.gammaMax);
        const auto chosen = calc::InitialStateOfSpans(std::get<calc::CriticalSpans>(spans), c.leq, {12, c.mean}, k,
                                                      g.gamma1, g.gammaMax);
        ASSERT_TRUE(std::holds_alternative<calc::InitialState>(chosen));
        const calc::InitialState& s = std::get<calc::InitialState>(chosen);
        const WireState expected = GoverningState(12, c.mean, k, g, c.leq);
        EXPECT_EQ(s.sigma, expected.sigma);
        EXPECT_EQ(s.temp, expected.temp);
        EXPECT_NEAR(s.gamma, expected.gamma, 1e-15);
    }
    // Critical spans in an order the method does not admit, and an equivalent
    // span equal to l2, end the calculation.
    struct CodeCase {
        calc::CriticalSpans spans;
        double leq;
        TCalcResult code;
    };
    const CodeCase codes[] = {
        {{.l1 = 100, .l2 = 200, .l3 = 150}, 150, TCalcResult::crCriticalSpansMismatch},
        {{.l1 = 300, .l2 = 200, .l3 = 250}, 150, TCalcResult::crCriticalSpansMismatch},
        {{.l1 = 100, .l2 = 200, .l3 = 150}, 250, TCalcResult::crCriticalSpansMismatch},
        {{.l1 = 100, .l2 = 200, .l3 = 300}, 200, TCalcResult::crModeNotIdentified},
    };
    for (const CodeCase& c : codes) {
        SCOPED_TRACE(testing::Message() << c.spans.l1 << " " << c.spans.l2 << " " << c.spans.l3 << ", " << c.leq);
        const auto chosen = calc::InitialStateOfSpans(c.spans, c.leq, {12, 8}, k, g.gamma1, g.gammaMax);
        ASSERT_TRUE(std::holds_alternative<TCalcResult>(chosen));
        EXPECT_EQ(std::get<TCalcResult>(chosen), c.code);
    }
    // Descending spans admit ice with wind above l2.
    const auto descending =
        calc::InitialStateOfSpans({.l1 = 300, .l2 = 200, .l3 = 100}, 250, {12, 8}, k, g.gamma1, g.gammaMax);
    EXPECT_EQ(std::get<calc::InitialState>(descending).temp, k.TempIceWind);
}

TEST_F(CrossingCalcTest, StageStateSolution) {
    const TKlimat& k = project.Klimat;
    const TWireRecord w = Ac70();
    const Loads g = Ac70Loads();
    const double leq = 200, span = 250, u = 80, chordDrop = 7.0 * u / span;
    const WireState initial = GoverningState(12, 8, k, g, leq);
    // The structure at the temperature of ice with wind carries ice in its own state.
    const calc::ClimaticStates states = calc::StatesOf(k.TempIceWind, k, g.gamma1, g.gamma3);
    EXPECT_EQ(states.temp, (std::array<double, 4>{k.TempIceWind, k.TempIceWind, k.TempMax, k.TempAverage}));
    EXPECT_EQ(states.load, (std::array<double, 4>{g.gamma3, g.gamma3, g.gamma1, g.gamma1}));
    const calc::StateSolution solved =
        calc::SolveStatesOfSpan({initial.sigma, initial.temp, initial.gamma}, leq, w, states, span, u, chordDrop,
                                g.gamma1);
    for (std::size_t s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const double sigma = StressFrom(initial, states.temp[s], states.load[s], leq, w.Modulus, w.Expansion);
        EXPECT_NEAR(solved.sigma[s], sigma, 5e-5);
        EXPECT_NEAR(solved.sag[s], chordDrop + states.load[s] * u * (span - u) / (2 * solved.sigma[s]), 1e-12);
    }
    EXPECT_NEAR(solved.sigma20, StressFrom(initial, 20, g.gamma1, leq, w.Modulus, w.Expansion), 5e-5);

    // Which state governs the structure, by its temperature.
    EXPECT_EQ(calc::GoverningStateIndex(k.TempIceWind, k), 1u);
    EXPECT_EQ(calc::GoverningStateIndex(k.TempMax, k), 2u);
    EXPECT_EQ(calc::GoverningStateIndex(k.TempMin, k), 0u);
    EXPECT_EQ(calc::GoverningStateIndex(15, k), 0u);
}

TEST_F(CrossingCalcTest, StageStateSolutionWithInsulatorStrings) {
    // The span model with strings, written out as in InsulatorModeWithStrings,
    // for each of the four states of a structure at 15 °C.
    TIntersect& c = AddCrossing(MakeCrossing());
    c.Mode = TCrossingMode::cmNormalWithInsulators;
    c.InsulatorLength = 1.2;
    c.InsulatorWeight = 40;
    const TKlimat& k = project.Klimat;
    const StringSpanByHand hand(project.KlimatKoef);
    const double u = 100;

    const calc::WireLoads loads = calc::LoadsOf(k, project.KlimatKoef, hand.w);
    const calc::Supports supports = calc::SupportsAt(c, u);
    const double chordDrop = calc::ChordDrop(supports, hand.l);
    const calc::ClimaticStates states = calc::StatesOf(15, k, loads.gamma1, loads.gamma3);
    const calc::StateSolution solved =
        calc::SolveStatesWithInsulators(project.KlimatKoef, calc::InsulatorSpanInput(c, k, hand.w, loads, supports, 12),
                                        states, chordDrop, loads.gamma1);
    for (std::size_t s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const double gamma = states.load[s];
        const double sigma = hand.StressFrom(hand.t0, hand.x0, states.temp[s], gamma);
        EXPECT_NEAR(solved.sigma[s], sigma, 1e-4);
        EXPECT_NEAR(solved.sag[s], hand.Sag(u, gamma, sigma), 1e-4);
    }
    EXPECT_NEAR(solved.sigma20, hand.StressFrom(hand.t0, hand.x0, 20, hand.g.gamma1), 1e-4);
}

TEST_F(CrossingCalcTest, StageCrossingResults) {
    // The wire's length: L + p²L³/(24T²) + Δh²/L, by hand for 250 m, 0.276 daN/m, 700 daN, 7 m.
    EXPECT_NEAR(calc::WireLengthAt20(250, 0.276, 700, 7),
                250 + 0.276 * 0.276 * 15625000.0 / (24 * 490000.0) + 49.0 / 250, 1e-12);
    // The lowest point is the vertex of y = γx²/(2σ) through both supports:
    // the parabola falls by Δh from the higher support to the lower one.
    const double sigma = 9.5, gamma = 0.0035, span = 250;
    struct Case {
        calc::Supports supports;
        double leftMinusRight;  // height of the left support over the right one
    };
    for (const Case& c : {Case{{.dh = 7, .hTop = 120, .u = 60, .leftHigher = true}, 7},
                          Case{{.dh = 7, .hTop = 127, .u = 190, .leftHigher = false}, -7},
                          Case{{.dh = 0, .hTop = 120, .u = 190, .leftHigher = false}, 0}}) {
        SCOPED_TRACE(c.leftMinusRight);
        const double a = calc::LowestPointAbscissa(c.supports, span, sigma, gamma);
        auto y = [&](double x) { return gamma * (x - a) * (x - a) / (2 * sigma); };
        EXPECT_NEAR(y(0) - y(span), c.leftMinusRight, 1e-9);
    }
    // At a support x from the lowest point the stress is σ + γ·y(x).
    EXPECT_NEAR(calc::SupportStress(gamma, sigma, 110), sigma + gamma * gamma * 110 * 110 / (2 * sigma), 1e-12);
}

TEST_F(CrossingCalcTest, StageClearances) {
    const TKlimat& k = project.Klimat;
    // Sags of the four states: own (15 °C), ice with wind, maximum temperature, average.
    const std::array<double, 4> hotter = {3.0, 4.0, 5.0, 3.5}, icier = {3.0, 5.5, 5.0, 3.5};
    EXPECT_EQ(calc::LargerSeasonalSag(hotter, k).sag, 5.0);
    EXPECT_EQ(calc::LargerSeasonalSag(hotter, k).temp, k.TempMax);
    EXPECT_EQ(calc::LargerSeasonalSag(icier, k).sag, 5.5);
    EXPECT_EQ(calc::LargerSeasonalSag(icier, k).temp, k.TempIceWind);

    struct Case {
        TCrossingKind kind;
        std::size_t governing;
        double sag, temp, clearance;  // hTop 120, the structure's top at 110
    };
    const calc::SagAndTemp own{4.25, 15}, seasonal{5.5, -5};
    const Case cases[] = {
        {TCrossingKind::ckOvercrossing, 0, 4.25, 15, 120 - 4.25 - 110},
        {TCrossingKind::ckOvercrossing, 1, 5.5, -5, 120 - 5.5 - 110},
        {TCrossingKind::ckOvercrossing, 2, 5.5, -5, 120 - 5.5 - 110},
        {TCrossingKind::ckUndercrossing, 0, 4.25, 15, 110 + 4.25 - 120},
        {TCrossingKind::ckUndercrossing, 2, 4.25, 15, 110 + 4.25 - 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind) << ", state " << c.governing);
        const calc::SagAndTemp at = calc::ClearanceSag(c.kind, c.governing, own, seasonal);
        EXPECT_EQ(at.sag, c.sag);
        EXPECT_EQ(at.temp, c.temp);
        EXPECT_EQ(calc::Clearance(c.kind, 120, at.sag, 110), c.clearance);
    }
}

TEST_F(CrossingCalcTest, StageBreakCase) {
    // σ³ + aσ² = c after a break, with M = L³γ1²/(24σ3²), a = (λφ + M)/(A·C), c = σ3²M/(A·C).
    const TWireRecord w = Ac70();
    const double gamma1 = w.Weight / w.Area, sigmaAverage = 7.5, lambda = 1.5;
    struct Case {
        TSupportMaterial material;
        double compliance;
        int spanNumber;
        double factor;
    };
    const Case cases[] = {
        {TSupportMaterial::smConcrete, 0.0004, 1, 1.0},  {TSupportMaterial::smMetal, 1e-06, 2, 0.6},
        {TSupportMaterial::smWood, 0.001, 3, 0.5},       {TSupportMaterial::smWoodConcrete, 0.00225, 4, 0.46},
        {TSupportMaterial::smWood, 0.001, 5, 0.43},      {TSupportMaterial::smConcrete, 0.0004, 0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.material) << ", span " << c.spanNumber);
        std::unique_ptr<TIntersect> crossing = MakeCrossing();
        crossing->Material = c.material;
        crossing->SpanNumber = c.spanNumber;
        crossing->InsulatorLength = lambda;
        const double m = std::pow(250.0, 3) * gamma1 * gamma1 / (24 * sigmaAverage * sigmaAverage);
        const double ac = w.Area * c.compliance;
        const double expected = StateRoot(-(lambda * c.factor + m) / ac, sigmaAverage * sigmaAverage * m / ac);
        EXPECT_NEAR(calc::ReducedStressAfterBreak(*crossing, w.Area, gamma1, sigmaAverage), expected, 5e-5);
    }
}

}  // namespace
}  // namespace core
