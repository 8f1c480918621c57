// The crossing calculation of one structure, in the engineering method for
// overhead lines: the loads on the wire from its weight, ice and wind; the
// method of critical states, which finds the climatic state that governs the
// wire's tension over the equivalent span; the state-change equation of the
// wire, which carries the stress of that state to the states the structure is
// checked in; the sag of the parabola between supports at different heights;
// and the stress that remains in the span after a wire breaks in the next one.
// Each stage is a function of values (declared in crossing_calc.h).
// CalculateStructure runs them in turn and stores each stage's results before
// the next one runs: a fault raised by a later stage leaves them written.
#include "core/crossing_calc.h"

#include <array>
#include <cmath>
#include <string>
#include <variant>

#include "core/localization.h"
#include "core/wire_mechanics.h"
#include "platform/base/exceptions.h"
#include "platform/base/services.h"

namespace core {

namespace calc {

using plat::CheckedDivide;
using plat::CheckedSqrt;
using plat::CheckFinite;

namespace {

// Longitudinal compliance of a support, by its material.
double SupportCompliance(TSupportMaterial material) {
    switch (material) {
        case TSupportMaterial::smConcrete: return 0.0004;
        case TSupportMaterial::smMetal: return 1e-06;
        case TSupportMaterial::smWood: return 0.001;
        case TSupportMaterial::smWoodConcrete: return 0.00225;
    }
    // A project file can carry any 16-bit number here.
    throw plat::ERangeError("Support material " + std::to_string(static_cast<int>(material)) + " is out of range");
}

// How much of a break reaches the crossing span, by the number of the span
// from the anchor support.
double SpanNumberFactor(int spanNumber) {
    if (spanNumber <= 1) return 1.0;
    if (spanNumber == 2) return 0.6;
    if (spanNumber == 3) return 0.5;
    if (spanNumber == 4) return 0.46;
    return 0.43;
}

}  // namespace

PermissibleStresses PermissibleStressesOf(const TIntersect& crossing, double area) {
    PermissibleStresses s{crossing.MaxStress, crossing.MeanStress};
    if (crossing.UseTensions != 0) {
        s.max = crossing.MaxTension / area;
        s.mean = crossing.MeanTension / area;
    }
    CheckFinite(s.max);
    CheckFinite(s.mean);
    return s;
}

// Loads per metre of the usual design practice (SpecificLoads): the weight of
// a cylindrical ice coat of thickness b, and the wind pressure v²/16 daN/m² on
// the projected area of the bare or iced wire; a specific load is a load per
// metre over the cross-section. The drag coefficient of the bare wire drops
// from 1.2 to 1.1 for a thick wire under heavy ice and strong wind.
WireLoads LoadsOf(const TKlimat& klimat, const TKlimatKoef& coefficients, const TWireRecord& wire) {
    const double d = wire.Diameter, area = wire.Area, p1 = wire.Weight;
    const double ki = IceHeightCoefficient(coefficients, 0);
    const double kd = IceDiameterCoefficient(coefficients, 0, d);
    WireLoads out;
    out.ice = CheckFinite(klimat.IceThickness * ki * kd);
    out.gamma1 = CheckedDivide(p1, area);
    const double drag =
        (0.5 * klimat.WindMax >= klimat.WindIce && klimat.WindIce > 15 && out.ice >= 15 && d >= 20) ? 1.1 : 1.2;
    out.windCoefficient = WindSpeedCoefficient(klimat.WindMax);
    TSpecificLoads loads;
    out.gammaMax = SpecificLoads(0, coefficients, p1, out.ice, d, area, out.windCoefficient, drag, klimat.WindMax,
                                 klimat.WindIce, loads);
    out.p3 = loads.p3;
    out.gamma3 = loads.g3;
    return out;
}

Supports SupportsAt(const TIntersect& crossing, double distance) {
    const double hLeft = crossing.GroundLeft + crossing.AttachLeft;
    const double hRight = crossing.GroundRight + crossing.AttachRight;
    Supports s;
    s.leftHigher = hRight < hLeft;
    if (s.leftHigher) {
        s.dh = hLeft - hRight;
        s.hTop = hLeft;
        s.u = distance;
    } else {
        s.dh = hRight - hLeft;
        s.hTop = hRight;
        s.u = crossing.CrossingSpan - distance;
    }
    CheckFinite(s.u);
    return s;
}

ClimaticStates StatesOf(double ambientTemp, const TKlimat& klimat, double gamma1, double gamma3) {
    return {{ambientTemp, klimat.TempIceWind, klimat.TempMax, klimat.TempAverage},
            {ambientTemp == klimat.TempIceWind ? gamma3 : gamma1, gamma3, gamma1, gamma1}};
}

std::size_t GoverningStateIndex(double ambientTemp, const TKlimat& klimat) {
    return ambientTemp == klimat.TempIceWind ? 1 : ambientTemp == klimat.TempMax ? 2 : 0;
}

// The critical spans of the method of critical states: the span at which the
// wire reaches the limits of two design states a and b at once. The
// state-change equation from a to b, solved for the span, gives
// l = (2σb / γ1) · √(6(β(σb − σa) + α(tb − ta)) / ((γb / γ1)² − (σb γa / (σa γ1))²)),
// here for minimum and average-annual temperature, minimum temperature and
// ice with wind, and average-annual temperature and ice with wind.
OrCode<CriticalSpans> CriticalSpansOf(const PermissibleStresses& stresses, double alpha, double beta,
                                      const TKlimat& klimat, double gamma1, double gammaMax) {
    const double sigmaMax = stresses.max, sigmaMean = stresses.mean;
    if (sigmaMax < kNearZero) return TCalcResult::crMaxStressNearZero;
    if (std::fabs(sigmaMax - sigmaMean) < kNearZero) return TCalcResult::crStressDifferenceNearZero;

    CriticalSpans l;
    const double ratioMean = sigmaMean / sigmaMax;
    double r = CheckedDivide(6 * (beta * (sigmaMean - sigmaMax) + alpha * (klimat.TempAverage - klimat.TempMin)),
                             1 - ratioMean * ratioMean);
    if (r < 0)
        l.l1Imaginary = true;
    else
        l.l1 = CheckedDivide(2 * sigmaMean * CheckedSqrt(r), gamma1);

    r = 6 * alpha * (klimat.TempIceWind - klimat.TempMin);
    if (r <= 0) return TCalcResult::crIceWindTempNotAboveMin;
    const double loadRatio = CheckedDivide(gammaMax, gamma1);
    r = CheckedDivide(r, loadRatio * loadRatio - 1);
    l.l2 = CheckedDivide(2 * sigmaMax * CheckedSqrt(r), gamma1);

    r = 6 * (beta * (sigmaMax - sigmaMean) + alpha * (klimat.TempIceWind - klimat.TempAverage));
    if (sigmaMean < kNearZero) return TCalcResult::crMeanStressNearZero;
    const double stressRatio = sigmaMax / sigmaMean;
    r = CheckedDivide(r, loadRatio * loadRatio - stressRatio * stressRatio);
    if (r < 0)
        l.l3Imaginary = true;
    else
        l.l3 = CheckedDivide(2 * sigmaMax * CheckedSqrt(r), gamma1);
    CheckFinite(l.l1);
    CheckFinite(l.l3);
    return l;
}

// The governing initial state by the method of critical states: the
// equivalent span against the critical spans picks the average-annual, the
// minimum-temperature or the ice-with-wind state, provided that the critical
// spans lie in one of the orders the method admits.
OrCode<InitialState> InitialStateOfSpans(const CriticalSpans& spans, double equivalentSpan,
                                         const PermissibleStresses& stresses, const TKlimat& klimat, double gamma1,
                                         double gammaMax) {
    const double l1 = spans.l1, l2 = spans.l2, l3 = spans.l3, leq = equivalentSpan;
    const bool ascending = l1 < l2 && l2 < l3;
    const bool descending = l1 > l2 && l2 > l3;
    if ((l1 < leq && leq < l2) || (l2 < leq && leq < l3)) {
        if (!(ascending || (l1 < l2 && spans.l3Imaginary) || (l2 < l3 && spans.l1Imaginary)))
            return TCalcResult::crCriticalSpansMismatch;
        return InitialState{stresses.mean, klimat.TempAverage, gamma1};
    }
    if (leq < l2) {
        if (!(ascending || descending || (l1 > l2 && spans.l3Imaginary) || (l1 < l2 && spans.l3Imaginary)))
            return TCalcResult::crCriticalSpansMismatch;
        return InitialState{stresses.max, klimat.TempMin, gamma1};
    }
    if (leq > l2) {
        if (!(ascending || descending || (l1 > l2 && spans.l3Imaginary) || (l2 < l3 && spans.l1Imaginary)))
            return TCalcResult::crCriticalSpansMismatch;
        return InitialState{stresses.max, klimat.TempIceWind, gammaMax};
    }
    return TCalcResult::crModeNotIdentified;
}

// The chord of an inclined span falls Δh · u / L at the structure.
double ChordDrop(const Supports& supports, double span) { return CheckedDivide(supports.dh * supports.u, span); }

// The sag of a parabola hanging from a chord, γ · u · (L − u) / (2σ), below the
// chord's own drop.
double DropAt(double chordDrop, double gamma, double u, double span, double sigma) {
    return CheckFinite(chordDrop + CheckedDivide(gamma * u * (span - u), 2 * sigma));
}

// The state-change equation of a wire over the equivalent span:
// σ − γ²L²E / (24σ²) = σ0 − γ0²L²E / (24σ0²) − αE(t − t0), solved for σ in each
// state from the governing initial state (σ0, t0, γ0).
StateSolution SolveStatesOfSpan(const InitialState& initial, double equivalentSpan, const TWireRecord& wire,
                                const ClimaticStates& states, double span, double u, double chordDrop,
                                double gamma1) {
    const double leq = equivalentSpan, em = wire.Modulus, alpha = wire.Expansion;
    const double sigma0 = initial.sigma, t0 = initial.temp, gamma0 = initial.gamma;
    const double x0 = CheckFinite(gamma0 * gamma0 * leq * leq * em);
    const double start = sigma0 - CheckedDivide(x0, 24 * sigma0 * sigma0);
    StateSolution out;
    for (std::size_t k = 0; k < 4; ++k) {
        const double load = states.load[k];
        out.sigma[k] = SolveStateEquation(CheckFinite(start - alpha * em * (states.temp[k] - t0)),
                                          CheckFinite(load * load * leq * leq * em / 24));
        out.sag[k] = DropAt(chordDrop, load, u, span, out.sigma[k]);
    }
    out.sigma20 = SolveStateEquation(CheckFinite(start - alpha * em * (20 - t0)),
                                     CheckFinite(gamma1 * gamma1 * leq * leq * em / 24));
    return out;
}

TSagInput InsulatorSpanInput(const TIntersect& crossing, const TKlimat& klimat, const TWireRecord& wire,
                             const WireLoads& loads, const Supports& supports, double sigmaMax) {
    TSagInput in;
    in.WindCoefficient = loads.windCoefficient;
    in.Alpha = wire.Expansion;
    in.Gamma1 = loads.gamma1;
    in.P1 = wire.Weight;
    in.P3 = loads.p3;
    in.Span = crossing.CrossingSpan;
    in.InsulatorLength = crossing.InsulatorLength;
    in.InsulatorWeight = crossing.InsulatorWeight;
    in.Area = wire.Area;
    in.Diameter = wire.Diameter;
    in.Beta = 1 / wire.Modulus;
    in.HeightDifference = supports.dh;
    in.Sigma0 = sigmaMax;
    in.TempMin = klimat.TempMin;
    in.TempIceWind = klimat.TempIceWind;
    in.Abscissa = supports.u;
    in.WindMax = klimat.WindMax;
    in.WindIce = klimat.WindIce;
    in.Ice = loads.ice;
    return in;
}

// The span with insulator strings at its ends (SagAtPoint, StateStress): the
// state-change equation with the strings' length and weight in its load term;
// each state is solved from the initial state that governs the model (minimum
// temperature or ice with wind), and so is the state at +20 °C.
StateSolution SolveStatesWithInsulators(const TKlimatKoef& coefficients, TSagInput in, const ClimaticStates& states,
                                        double chordDrop, double gamma1) {
    StateSolution out;
    for (std::size_t k = 0; k < 4; ++k) {
        in.GammaState = states.load[k];
        in.TempState = states.temp[k];
        out.sag[k] = CheckFinite(chordDrop + SagAtPoint(coefficients, in));
        out.sigma[k] = StateStress(coefficients, in);
    }
    in.GammaState = gamma1;
    in.TempState = 20;
    out.sigma20 = StateStress(coefficients, in);
    return out;
}

// The length of a parabolic wire, L + p²L³ / (24T²) (WireLength), with Δh² / L
// added for the incline of the chord. The chord itself is only about Δh² / (2L)
// longer than the span (√(L² + Δh²) − L); the larger term is the one reported.
double WireLengthAt20(double span, double weight, double tension, double dh) {
    return CheckFinite(WireLength(span, weight, tension) + CheckedDivide(dh * dh, span));
}

// The vertex of the parabola y = γx² / (2σ) through two supports Δh apart:
// L/2 + σΔh / (γL) from the higher support, i.e. nearer the lower one.
double LowestPointAbscissa(const Supports& supports, double span, double sigma, double gamma) {
    const double shift = CheckedDivide(sigma * supports.dh, gamma * span);
    return CheckFinite(supports.leftHigher ? span / 2 + shift : span / 2 - shift);
}

// The stress at a support exceeds the stress at the lowest point by γ times
// the support's height above that point, y(x) = γx² / (2σ) on the parabola:
// σ + γ²x² / (2σ), here under the largest combined load at the maximum stress.
double SupportStress(double gC, double sigmaMax, double x) {
    const double k = CheckedDivide(gC, 2 * sigmaMax);
    return CheckFinite(gC * k * x * x + sigmaMax);
}

SagAndTemp LargerSeasonalSag(const std::array<double, 4>& sag, const TKlimat& klimat) {
    if (sag[1] < sag[2]) return {sag[2], klimat.TempMax};
    return {sag[1], klimat.TempIceWind};
}

// A wire over a structure is checked at its lowest, which at a seasonal
// temperature is the larger of the two seasonal sags; a wire under a
// structure at the structure's own temperature.
SagAndTemp ClearanceSag(TCrossingKind kind, std::size_t governing, SagAndTemp own, SagAndTemp largerSeasonal) {
    if (kind == TCrossingKind::ckOvercrossing && governing != 0) return largerSeasonal;
    return own;
}

// The wire hangs `sag` below the higher support: over the structure the
// clearance is what remains above its top, under it what remains below the
// structure.
double Clearance(TCrossingKind kind, double hTop, double sag, double elevation) {
    if (kind == TCrossingKind::ckOvercrossing) return CheckFinite(hTop - sag - elevation);
    return CheckFinite(elevation + sag - hTop);
}

// After a break in the next span the insulator string swings and the supports
// bend, which lets the wire of the crossing span slacken until its stress σ
// meets the state-change equation of the reduced span: σ³ + aσ² = c with
// M = L³γ1² / (24σ3²), a = (λφ + M) / (A·C) and c = σ3²M / (A·C), where σ3 is the
// stress at the average annual temperature, λ the string's length, φ the share
// of the break that reaches this span and C the support's compliance.
double ReducedStressAfterBreak(const TIntersect& crossing, double area, double gamma1, double sigmaAverage) {
    const double span = crossing.CrossingSpan;
    const double m = CheckedDivide(span * span * span * gamma1 * gamma1, 24 * sigmaAverage * sigmaAverage);
    const double compliance = area * SupportCompliance(crossing.Material);
    const double a = CheckedDivide(crossing.InsulatorLength * SpanNumberFactor(crossing.SpanNumber) + m, compliance);
    const double c = CheckedDivide(sigmaAverage * sigmaAverage * m, compliance);
    return SolveStateEquation(-a, c);
}

OrCode<SpanStates> SolveStates(const TIntersect& crossing, const TKlimat& klimat, const TKlimatKoef& coefficients,
                               const TWireRecord& wire, const PermissibleStresses& permissible,
                               const WireLoads& loads, const Supports& supports, const ClimaticStates& states) {
    const double span = crossing.CrossingSpan;
    if (crossing.Mode == TCrossingMode::cmNormalWithInsulators) {
        const TSagInput in = InsulatorSpanInput(crossing, klimat, wire, loads, supports, permissible.max);
        const double chordDrop = ChordDrop(supports, span);
        return SpanStates{SolveStatesWithInsulators(coefficients, in, states, chordDrop, loads.gamma1), chordDrop, 0};
    }
    const OrCode<CriticalSpans> spans =
        CriticalSpansOf(permissible, wire.Expansion, 1 / wire.Modulus, klimat, loads.gamma1, loads.gammaMax);
    if (const TCalcResult* code = std::get_if<TCalcResult>(&spans)) return *code;
    const CriticalSpans& l = std::get<CriticalSpans>(spans);
    const OrCode<InitialState> initial =
        InitialStateOfSpans(l, crossing.EquivalentSpan, permissible, klimat, loads.gamma1, loads.gammaMax);
    if (const TCalcResult* code = std::get_if<TCalcResult>(&initial)) return *code;
    const double chordDrop = ChordDrop(supports, span);
    return SpanStates{SolveStatesOfSpan(std::get<InitialState>(initial), crossing.EquivalentSpan, wire, states, span,
                                        supports.u, chordDrop, loads.gamma1),
                      chordDrop, l.l2};
}

}  // namespace calc

TCalcResult CalculateStructure(TProject& project, ICrossingServices& services, int i, int j) {
    using namespace calc;
    const TKlimat& klimat = project.Klimat;
    TIntersect& crossing = project.Crossings.GetItem(i - 1);
    TTower& tower = crossing.Towers.GetItem(j - 1);
    const TWireRecord wire = services.WiresCatalogue().FindWire(crossing.WireMark);
    if (wire.Name.empty()) {
        plat::ShowMessage(GetText("Input_wire"), TextOf("Error;Ошибка"), plat::MsgIcon::Error, plat::MsgButtons::Ok);
        return TCalcResult::crOk;
    }
    services.CurrentWire() = wire;
    if (wire.Area * wire.Modulus == 0) return TCalcResult::crWireDataZero;

    // Loads and supports.
    const PermissibleStresses permissible = PermissibleStressesOf(crossing, wire.Area);
    const WireLoads loads = LoadsOf(klimat, project.KlimatKoef, wire);
    const Supports supports = SupportsAt(crossing, tower.Distance);
    tower.SagAbscissa = supports.u;
    const double span = crossing.CrossingSpan, equivalent = crossing.EquivalentSpan, u = supports.u;
    const ClimaticStates states = StatesOf(tower.AmbientTemp, klimat, loads.gamma1, loads.gamma3);

    // The four states solved.
    const OrCode<SpanStates> solved = SolveStates(crossing, klimat, project.KlimatKoef, wire, permissible, loads,
                                                  supports, states);
    if (const TCalcResult* code = std::get_if<TCalcResult>(&solved)) return *code;
    const auto& [solution, chordDrop, l2] = std::get<SpanStates>(solved);

    // The governing state of the structure.
    const std::size_t s = GoverningStateIndex(tower.AmbientTemp, klimat);
    project.GoverningLoad = states.load[s];
    project.ProjectGoverningStress = solution.sigma[s];
    tower.GoverningStress = solution.sigma[s];
    tower.CalcSag = solution.sag[s];

    // The crossing's own results come with its first structure.
    if (j == 1) {
        crossing.CalcWireLength = WireLengthAt20(span, wire.Weight, solution.sigma20 * wire.Area, supports.dh);
        const double gC = MaxCombinedLoad(project.KlimatKoef, loads.ice, loads.p3, wire.Weight, klimat.WindIce,
                                          klimat.WindMax, wire.Area, wire.Diameter, loads.windCoefficient);
        crossing.SupportStressesSet = false;
        if (equivalent >= l2) {
            crossing.SupportStressesSet = true;
            const double a = LowestPointAbscissa(supports, span, solution.sigma[s], states.load[s]);
            project.LowestPointAbscissa = a;
            crossing.SupportStressLeft = SupportStress(gC, permissible.max, a);
            crossing.SupportStressRight = SupportStress(gC, permissible.max, span - a);
        }
    }

    // Clearances.
    const SagAndTemp checkedAt = ClearanceSag(crossing.Kind, s, {tower.CalcSag, tower.AmbientTemp},
                                              LargerSeasonalSag(solution.sag, klimat));
    tower.CalcSag = checkedAt.sag;
    tower.ReferenceTemp = checkedAt.temp;
    tower.CalcClearance = Clearance(crossing.Kind, supports.hTop, tower.CalcSag, tower.Elevation);

    // The break case.
    if (tower.RequiredBreakdownClearance == 0) {
        tower.CalcBreakdownClearance = 0;
        tower.CalcBreakdownSag = 0;
    }
    if (crossing.Mode == TCrossingMode::cmNormal || tower.RequiredBreakdownClearance == 0) {
        tower.CalcBreakdownClearance = 0;
        return TCalcResult::crOk;
    }
    tower.ReducedStress = ReducedStressAfterBreak(crossing, wire.Area, loads.gamma1, solution.sigma[3]);
    // The solver's bisection never ends on exactly 0: a root it cannot tell from
    // zero (a wire gone slack) is reported instead of a sag of kilometres.
    if (tower.ReducedStress < kNearZero) return TCalcResult::crReducedStressZero;
    tower.CalcBreakdownSag = DropAt(chordDrop, loads.gamma1, u, span, tower.ReducedStress);
    // After a break the wire hangs below the structure's top whatever the kind of crossing.
    tower.CalcBreakdownClearance =
        Clearance(TCrossingKind::ckOvercrossing, supports.hTop, tower.CalcBreakdownSag, tower.Elevation);
    return TCalcResult::crOk;
}

std::string CalcResultMessage(TCalcResult code, const TIntersect& crossing, const TTower& tower) {
    const bool english = IsEnglish();
    const std::string& n = crossing.Name;
    const std::string& name = tower.Name;
    switch (code) {
        case TCalcResult::crOk:
            if (tower.RequiredClearance > tower.CalcClearance) {
                return english ? "The clearance is not provided for in crossing №" + n + ", object \"" + name +
                                     "\".\r\n"
                               : "В пересечении №" + n + "в сооружении \"" + name + "\" не обеспечен габарит.\r\n";
            }
            if (crossing.Mode != TCrossingMode::cmNormal && tower.RequiredBreakdownClearance != 0 &&
                tower.RequiredBreakdownClearance > tower.CalcBreakdownClearance) {
                return english ? "The clearance for breakdown mode is not provided for in crossing  №" + n +
                                     ", object \"" + name + "\".\r\n"
                               : "В пересечении №" + n + " в сооружении \"" + name +
                                     "\" не обеспечен аварийный габарит.\r\n";
            }
            return "";
        case TCalcResult::crWireDataZero:
            return english ? "The data for the wire for crossing №" + n + " are incorrect."
                           : "Неверны данные провода в  пересечении №" + n;
        case TCalcResult::crMaxStressNearZero:
            return english ? "Maximum tension in the wire for crossing №" + n + " approaches zero."
                           : "Максимальное напряжение в проводе по пересечению №" + n + " близко к нулю.";
        case TCalcResult::crStressDifferenceNearZero:
            return english ? "The difference of maximum and average annual tension in the wires for crossing №" + n +
                                 " approaches zero."
                           : "Разность максимального и среднегодовых напряжений в проводах по пересечению №" + n +
                                 " близка к нулю.";
        case TCalcResult::crIceWindTempNotAboveMin:
            return english ? "Ice-and-wind temperature is lower than minimum temperature."
                           : "Температура при гололёде с ветром ниже минимальной.";
        case TCalcResult::crMeanStressNearZero:
            return english ? "Average annual tension in the wire for crossing №" + n + " approaches zero."
                           : "Среднегодовое напряжение в проводе по пересечению №" + n + " близко к нулю.";
        case TCalcResult::crCriticalSpansMismatch:
            return english ? "Critical spans for crossing №" + n + " do not correspond to equivalent span."
                           : "По пересечению №" + n + " обнаружено несоответствие критических пролетов приведенному.";
        case TCalcResult::crModeNotIdentified:
            return english ? "The program failed to identify the necessary mode for crossing №" + n
                           : "Программа не может определить необходимого режима по пересечению №" + n;
        case TCalcResult::crReducedStressZero:
            return english ? "Reduced tension for crossing №" + n + " approaches zero."
                           : "Редуцированное напряжение близко к нулю по пересечению №" + n;
    }
    return "";
}

bool ConfirmCalcResult(TCalcResult code, const TIntersect& crossing, const TTower& tower) {
    const std::string message = CalcResultMessage(code, crossing, tower);
    if (message.empty()) return false;
    const plat::MsgResult answer = plat::ShowMessage(message + "\r\n" + GetText("Continue_calculation"),
                                                     TextOf("Warning;Предупреждение"),
                                                     plat::MsgIcon::Warning, plat::MsgButtons::YesNo);
    return answer != plat::MsgResult::Yes;
}

}  // namespace core
