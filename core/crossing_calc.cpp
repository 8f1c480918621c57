#include "core/crossing_calc.h"

#include <array>
#include <cmath>

#include "core/localization.h"
#include "core/wire_mechanics.h"
#include "platform/base/exceptions.h"
#include "platform/base/services.h"

namespace core {

namespace {

using plat::CheckedDivide;
using plat::CheckedSqrt;
using plat::CheckFinite;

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

// Stresses below this are taken as zero.
constexpr double kNearZero = 1e-4;

}  // namespace

TCalcResult CalculateStructure(TProject& project, ICrossingServices& services, int i, int j) {
    const TKlimat& klimat = project.Klimat;
    const TKlimatKoef& koef = project.KlimatKoef;

    const double ki = IceHeightCoefficient(koef, 0);
    double l1 = 0, l2 = 0, l3 = 0;
    bool l1Imaginary = false, l3Imaginary = false;

    TIntersect& crossing = project.Crossings.GetItem(i - 1);
    TTower& tower = crossing.Towers.GetItem(j - 1);
    const TWireRecord wire = services.WiresCatalogue().FindWire(crossing.WireMark);
    if (wire.Name.empty()) {
        plat::ShowMessage(GetText("Input_wire"), TextOf("Error;Ошибка"), plat::MsgIcon::Error, plat::MsgButtons::Ok);
        return TCalcResult::crOk;
    }
    services.CurrentWire() = wire;

    const double d = wire.Diameter, area = wire.Area, p1 = wire.Weight, modulus = wire.Modulus,
                 alpha = wire.Expansion;
    if (area * modulus == 0) return TCalcResult::crWireDataZero;
    const double beta = 1 / modulus;
    const double span = crossing.CrossingSpan, equivalent = crossing.EquivalentSpan;

    double sigmaMax = crossing.MaxStress, sigmaMean = crossing.MeanStress;
    if (crossing.UseTensions != 0) {
        sigmaMax = crossing.MaxTension / area;
        sigmaMean = crossing.MeanTension / area;
    }
    CheckFinite(sigmaMax);
    CheckFinite(sigmaMean);

    const double kd = IceDiameterCoefficient(koef, 0, d);
    const double ice = CheckFinite(klimat.IceThickness * ki * kd);
    const double gamma1 = CheckedDivide(p1, area);

    const double drag =
        (0.5 * klimat.WindMax >= klimat.WindIce && klimat.WindIce > 15 && ice >= 15 && d >= 20) ? 1.1 : 1.2;
    const double windCoefficient = WindSpeedCoefficient(klimat.WindMax);

    TSpecificLoads loads;
    const double gammaMax =
        SpecificLoads(0, koef, p1, ice, d, area, windCoefficient, drag, klimat.WindMax, klimat.WindIce, loads);
    const double p3 = loads.p3, gamma3 = loads.g3;

    // Supports: the structure's abscissa is measured from the higher one.
    const double hLeft = crossing.GroundLeft + crossing.AttachLeft;
    const double hRight = crossing.GroundRight + crossing.AttachRight;
    double dh, hTop, u;
    if (hRight < hLeft) {
        dh = hLeft - hRight;
        hTop = hLeft;
        u = tower.Distance;
    } else {
        dh = hRight - hLeft;
        hTop = hRight;
        u = span - tower.Distance;
    }
    tower.SagAbscissa = CheckFinite(u);

    // The four climatic states: the structure's own, ice with wind, maximum
    // temperature and average annual temperature.
    const std::array<double, 4> temp = {tower.AmbientTemp, klimat.TempIceWind, klimat.TempMax, klimat.TempAverage};
    const std::array<double, 4> load = {tower.AmbientTemp == klimat.TempIceWind ? gamma3 : gamma1, gamma3, gamma1,
                                        gamma1};
    std::array<double, 4> sigma{}, sag{};
    // The chord below the higher support at the structure (formed where the
    // states are solved, after the checks of the result codes).
    double chordDrop = 0;

    // The initial state from which the stress at +20 °C is solved.
    double sigma20 = 0;
    const bool withInsulators = crossing.Mode == TCrossingMode::cmNormalWithInsulators;
    if (withInsulators) {
        // A span with insulator strings at its ends: each state is solved by the
        // insulator-string model from its own initial state (minimum temperature
        // or ice with wind, whichever governs).
        TSagInput in;
        in.WindCoefficient = windCoefficient;
        in.Alpha = alpha;
        in.Gamma1 = gamma1;
        in.P1 = p1;
        in.P3 = p3;
        in.Span = span;
        in.InsulatorLength = crossing.InsulatorLength;
        in.InsulatorWeight = crossing.InsulatorWeight;
        in.Area = area;
        in.Diameter = d;
        in.Beta = beta;
        in.HeightDifference = dh;
        in.Sigma0 = sigmaMax;
        in.TempMin = klimat.TempMin;
        in.TempIceWind = klimat.TempIceWind;
        in.Abscissa = u;
        in.WindMax = klimat.WindMax;
        in.WindIce = klimat.WindIce;
        in.Ice = ice;
        chordDrop = CheckedDivide(dh * u, span);
        for (std::size_t k = 0; k < 4; ++k) {
            in.GammaState = load[k];
            in.TempState = temp[k];
            sag[k] = CheckFinite(chordDrop + SagAtPoint(koef, in));
            sigma[k] = StateStress(koef, in);
        }
        in.GammaState = gamma1;
        in.TempState = 20;
        sigma20 = StateStress(koef, in);
    } else {
        // Critical spans.
        if (sigmaMax < kNearZero) return TCalcResult::crMaxStressNearZero;
        if (std::fabs(sigmaMax - sigmaMean) < kNearZero) return TCalcResult::crStressDifferenceNearZero;

        const double ratioMean = sigmaMean / sigmaMax;
        double r = CheckedDivide(6 * (beta * (sigmaMean - sigmaMax) + alpha * (klimat.TempAverage - klimat.TempMin)),
                                 1 - ratioMean * ratioMean);
        if (r < 0)
            l1Imaginary = true;
        else
            l1 = CheckedDivide(2 * sigmaMean * CheckedSqrt(r), gamma1);

        r = 6 * alpha * (klimat.TempIceWind - klimat.TempMin);
        if (r <= 0) return TCalcResult::crIceWindTempNotAboveMin;
        const double loadRatio = CheckedDivide(gammaMax, gamma1);
        r = CheckedDivide(r, loadRatio * loadRatio - 1);
        l2 = CheckedDivide(2 * sigmaMax * CheckedSqrt(r), gamma1);

        r = 6 * (beta * (sigmaMax - sigmaMean) + alpha * (klimat.TempIceWind - klimat.TempAverage));
        if (sigmaMean < kNearZero) return TCalcResult::crMeanStressNearZero;
        const double stressRatio = sigmaMax / sigmaMean;
        r = CheckedDivide(r, loadRatio * loadRatio - stressRatio * stressRatio);
        if (r < 0)
            l3Imaginary = true;
        else
            l3 = CheckedDivide(2 * sigmaMax * CheckedSqrt(r), gamma1);
        CheckFinite(l1);
        CheckFinite(l3);

        // The governing initial state; an imaginary span compares as 0.
        const double leq = equivalent;
        double sigma0, t0, gamma0;
        const bool ascending = l1 < l2 && l2 < l3;
        const bool descending = l1 > l2 && l2 > l3;
        if ((l1 < leq && leq < l2) || (l2 < leq && leq < l3)) {
            if (!(ascending || (l1 < l2 && l3Imaginary) || (l2 < l3 && l1Imaginary)))
                return TCalcResult::crCriticalSpansMismatch;
            sigma0 = sigmaMean, t0 = klimat.TempAverage, gamma0 = gamma1;
        } else if (leq < l2) {
            if (!(ascending || descending || (l1 > l2 && l3Imaginary) || (l1 < l2 && l3Imaginary)))
                return TCalcResult::crCriticalSpansMismatch;
            sigma0 = sigmaMax, t0 = klimat.TempMin, gamma0 = gamma1;
        } else if (leq > l2) {
            if (!(ascending || descending || (l1 > l2 && l3Imaginary) || (l2 < l3 && l1Imaginary)))
                return TCalcResult::crCriticalSpansMismatch;
            sigma0 = sigmaMax, t0 = klimat.TempIceWind, gamma0 = gammaMax;
        } else {
            return TCalcResult::crModeNotIdentified;
        }

        chordDrop = CheckedDivide(dh * u, span);
        const double em = modulus;
        const double x0 = CheckFinite(gamma0 * gamma0 * leq * leq * em);
        const double initial = sigma0 - CheckedDivide(x0, 24 * sigma0 * sigma0);
        for (std::size_t k = 0; k < 4; ++k) {
            sigma[k] = SolveStateEquation(CheckFinite(initial - alpha * em * (temp[k] - t0)),
                                          CheckFinite(load[k] * load[k] * leq * leq * em / 24));
            sag[k] = CheckFinite(chordDrop + CheckedDivide(load[k] * u * (span - u), 2 * sigma[k]));
        }
        sigma20 = SolveStateEquation(CheckFinite(initial - alpha * em * (20 - t0)),
                                     CheckFinite(gamma1 * gamma1 * leq * leq * em / 24));
    }

    // The governing state of the structure.
    const std::size_t s = tower.AmbientTemp == klimat.TempIceWind ? 1 : tower.AmbientTemp == klimat.TempMax ? 2 : 0;
    project.GoverningLoad = load[s];
    project.ProjectGoverningStress = sigma[s];
    tower.GoverningStress = sigma[s];
    tower.CalcSag = sag[s];
    // The larger of the two seasonal sags.
    const bool summerBigger = sag[1] < sag[2];
    const double sagBig = summerBigger ? sag[2] : sag[1];
    const double tempBig = summerBigger ? klimat.TempMax : klimat.TempIceWind;

    if (j == 1) {
        crossing.CalcWireLength =
            CheckFinite(WireLength(span, p1, sigma20 * area) + CheckedDivide(dh * dh, span));
        const double gC =
            MaxCombinedLoad(koef, ice, p3, p1, klimat.WindIce, klimat.WindMax, area, d, windCoefficient);
        crossing.SupportStressesSet = false;
        if (equivalent >= l2) {
            crossing.SupportStressesSet = true;
            const double shift = CheckedDivide(sigma[s] * dh, load[s] * span);
            const double a = CheckFinite(hRight < hLeft ? span / 2 + shift : span / 2 - shift);
            project.LowestPointAbscissa = a;
            const double c = span - a;
            const double k = CheckedDivide(gC, 2 * sigmaMax);
            crossing.SupportStressLeft = CheckFinite(gC * k * a * a + sigmaMax);
            crossing.SupportStressRight = CheckFinite(gC * k * c * c + sigmaMax);
        }
    }

    // Clearance.
    if (crossing.Kind == TCrossingKind::ckOvercrossing) {
        if (s != 0) {
            tower.CalcSag = sagBig;
            tower.ReferenceTemp = tempBig;
        } else {
            tower.ReferenceTemp = tower.AmbientTemp;
        }
        tower.CalcClearance = CheckFinite(hTop - tower.CalcSag - tower.Elevation);
    } else {
        tower.ReferenceTemp = tower.AmbientTemp;
        tower.CalcClearance = CheckFinite(tower.Elevation + tower.CalcSag - hTop);
    }

    // Clearance after a wire break in an adjacent span.
    if (tower.RequiredBreakdownClearance == 0) {
        tower.CalcBreakdownClearance = 0;
        tower.CalcBreakdownSag = 0;
    }
    if (crossing.Mode == TCrossingMode::cmNormal || tower.RequiredBreakdownClearance == 0) {
        tower.CalcBreakdownClearance = 0;
        return TCalcResult::crOk;
    }
    const double sigmaAverage = sigma[3];
    const double m = CheckedDivide(span * span * span * gamma1 * gamma1, 24 * sigmaAverage * sigmaAverage);
    const double compliance = area * SupportCompliance(crossing.Material);
    const double a = CheckedDivide(crossing.InsulatorLength * SpanNumberFactor(crossing.SpanNumber) + m, compliance);
    const double c = CheckedDivide(sigmaAverage * sigmaAverage * m, compliance);
    tower.ReducedStress = SolveStateEquation(-a, c);
    // The solver's bisection never ends on exactly 0: a root it cannot tell from
    // zero (a wire gone slack) is reported instead of a sag of kilometres.
    if (tower.ReducedStress < kNearZero) return TCalcResult::crReducedStressZero;
    tower.CalcBreakdownSag =
        CheckFinite(chordDrop + CheckedDivide(gamma1 * u * (span - u), 2 * tower.ReducedStress));
    tower.CalcBreakdownClearance = CheckFinite(hTop - tower.CalcBreakdownSag - tower.Elevation);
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
