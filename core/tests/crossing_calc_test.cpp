#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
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
    // Residual of the state equation of a span with strings (load term X(γ) over
    // the wire between the strings), from the initial state at σmax.
    const TWireRecord w = Ac70();
    const Loads g = Ac70Loads();
    const double l = 250, lambda = 1.2, weight = 40, dh = 7;
    const double cs = std::cos(std::atan(dh / l)), lr = l - 2 * lambda;
    auto x = [&](double gamma) {
        return lr * (lr + 6 * lambda * cs) * gamma * gamma + 12 * lambda * gamma * (weight / w.Area) * cs * cs +
               8 * lambda * weight * weight * cs * cs * cs / (lr * w.Area * w.Area);
    };
    const double e = w.Modulus, alpha = w.Expansion;
    auto stressFrom = [&](double t0, double x0, double temp, double gamma) {
        return StateRoot(12 - x0 * e / (24 * 144) - alpha * e * (temp - t0), x(gamma) * e / 24);
    };
    const double gC = MaxCombinedLoad(project.KlimatKoef, 10, w.Weight + 0.9 * std::numbers::pi * 10 * 21.4e-3,
                                      w.Weight, 12.5, 25, w.Area, w.Diameter, WindSpeedCoefficient(25));
    // Ice with wind governs when the wire, at σmax in frost, would exceed σmax there.
    const bool iceGoverns = stressFrom(-40, x(g.gamma1), -5, gC) > 12;
    const double sigma = iceGoverns ? stressFrom(-5, x(gC), 15, g.gamma1) : stressFrom(-40, x(g.gamma1), 15, g.gamma1);
    EXPECT_NEAR(t.GoverningStress, sigma, 1e-4);
    const double u = 100, ec = u - lambda * cs;
    const double sag = dh * u / l + g.gamma1 * (ec * (lr - ec) + lambda * lr * cs) / (2 * sigma * cs * cs) +
                       lambda * weight / (2 * sigma * w.Area);
    EXPECT_NEAR(t.CalcSag, sag, 1e-4);
    EXPECT_NEAR(t.CalcClearance, 120 - t.CalcSag - 90, 1e-9);
    // The crossing results and the breakdown use the stresses of this model.
    EXPECT_TRUE(c.SupportStressesSet);
    EXPECT_GT(t.ReducedStress, 0);
    EXPECT_GT(t.CalcBreakdownSag, t.CalcSag - dh * u / l);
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

}  // namespace
}  // namespace core
