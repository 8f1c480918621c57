// The crossing calculation: for one structure of one crossing, the wire's state
// in the governing climatic state, its sag at the structure, the clearance to
// it and the clearance after a wire break; for the first structure also the
// wire length and the stresses at the supports. Result codes name the input
// faults the calculation screens; other floating-point faults raise
// plat::EMathError, so no infinity or NaN reaches a result.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "core/crossing.h"
#include "core/crossing_services.h"
#include "core/wire_mechanics.h"
#include "core/wires.h"

namespace core {

enum class TCalcResult : std::int32_t {
    crOk = 0,                        // calculated (also after the missing-wire message)
    crWireDataZero = 1,              // area times modulus is 0
    crMaxStressNearZero = 2,         // maximum permissible stress below 1e-4
    crStressDifferenceNearZero = 3,  // maximum and average-annual stresses (nearly) equal
    crIceWindTempNotAboveMin = 4,    // ice-with-wind temperature not above the minimum
    crMeanStressNearZero = 5,        // average-annual permissible stress below 1e-4
    crCriticalSpansMismatch = 6,     // the critical spans do not fit the equivalent span
    crModeNotIdentified = 7,         // no governing initial state
    crReducedStressZero = 8,         // the wire goes slack after a break
};

// Calculates structure j of crossing i (both counted from 1) and stores the
// results in the structure, the crossing (for j = 1) and the project. A wire
// that is not in the catalogue is reported in an error box and gives crOk with
// nothing calculated. An index outside the lists raises plat::EListError.
TCalcResult CalculateStructure(TProject& project, ICrossingServices& services, int i, int j);

// The message of a result code for a crossing and a structure, in the interface
// language; "" when there is nothing to report (code 0 with both clearances met).
std::string CalcResultMessage(TCalcResult code, const TIntersect& crossing, const TTower& tower);

// Shows the message of the code with the question whether to go on (Yes/No);
// true means that the calculation of this crossing is to stop. Without a
// message nothing is shown and the result is false.
bool ConfirmCalcResult(TCalcResult code, const TIntersect& crossing, const TTower& tower);

}  // namespace core

// ---------------------------------------------------------------------------
// The stages of the calculation, each a function of values that returns
// values: the permissible stresses and the wire's loads, the supports, the
// critical spans and the governing initial state, the stresses and sags of
// the four climatic states, the crossing's own results, the clearance, and the
// wire's state after a break in an adjacent span. CalculateStructure runs them
// in turn and stores what they return; they are declared here so that each can
// be checked on its own. Units as in wire_mechanics.h.

namespace core::calc {

// A stage's value, or the result code that ends the calculation of the structure.
template <class T>
using OrCode = std::variant<T, TCalcResult>;

// Stresses below this are taken as zero.
inline constexpr double kNearZero = 1e-4;

// The maximum and the average-annual permissible stresses σmax and σmean, daN/mm2.
struct PermissibleStresses {
    double max = 0;
    double mean = 0;
};
// The crossing's stresses, or its tensions over the wire's area.
PermissibleStresses PermissibleStressesOf(const TIntersect& crossing, double area);

// The loads on the wire in the project's climate.
struct WireLoads {
    double ice = 0;              // b: ice thickness corrected for height and diameter, mm
    double windCoefficient = 0;  // αw: unevenness of the maximum wind over the span
    double p3 = 0;               // weight and ice, daN/m
    double gamma1 = 0;           // γ1: weight, daN/(m·mm2)
    double gamma3 = 0;           // γ3: weight and ice
    double gammaMax = 0;         // γmax: the larger of weight with wind and weight, ice and wind
};
WireLoads LoadsOf(const TKlimat& klimat, const TKlimatKoef& coefficients, const TWireRecord& wire);

// The attachment points of the wire, seen from the structure.
struct Supports {
    double dh = 0;            // Δh ≥ 0: height difference of the attachment points, m
    double hTop = 0;          // height of the higher attachment point, m
    double u = 0;             // the structure's distance from the higher support, m
    bool leftHigher = false;  // the left support is the higher one (level supports: the right one counts)
};
Supports SupportsAt(const TIntersect& crossing, double distance);

// The four climatic states of a structure: 0 its own temperature, 1 ice with
// wind, 2 maximum temperature, 3 average annual temperature.
struct ClimaticStates {
    std::array<double, 4> temp{};  // °C
    std::array<double, 4> load{};  // specific load
};
ClimaticStates StatesOf(double ambientTemp, const TKlimat& klimat, double gamma1, double gamma3);
// The state that governs the structure: 1 at the temperature of ice with wind,
// 2 at the maximum temperature, 0 at any other.
std::size_t GoverningStateIndex(double ambientTemp, const TKlimat& klimat);

// The critical spans l1 (minimum and average-annual temperature), l2 (minimum
// temperature and ice with wind) and l3 (average-annual temperature and ice
// with wind); an imaginary one keeps the value 0.
struct CriticalSpans {
    double l1 = 0, l2 = 0, l3 = 0;
    bool l1Imaginary = false, l3Imaginary = false;
};
OrCode<CriticalSpans> CriticalSpansOf(const PermissibleStresses& stresses, double alpha, double beta,
                                      const TKlimat& klimat, double gamma1, double gammaMax);

// The initial state of the state-change equation: stress, temperature and specific load.
struct InitialState {
    double sigma = 0, temp = 0, gamma = 0;
};
OrCode<InitialState> InitialStateOfSpans(const CriticalSpans& spans, double equivalentSpan,
                                         const PermissibleStresses& stresses, const TKlimat& klimat, double gamma1,
                                         double gammaMax);

// The stresses of the four states and the wire's drop below the higher support
// at the structure in each, with the stress at +20 °C under the weight alone.
struct StateSolution {
    std::array<double, 4> sigma{};
    std::array<double, 4> sag{};
    double sigma20 = 0;
};
// The drop of the chord between the supports at the structure.
double ChordDrop(const Supports& supports, double span);
// The wire's drop below the higher support at abscissa u, for stress sigma under load gamma.
double DropAt(double chordDrop, double gamma, double u, double span, double sigma);
// A plain span, from the initial state over the equivalent span.
StateSolution SolveStatesOfSpan(const InitialState& initial, double equivalentSpan, const TWireRecord& wire,
                                const ClimaticStates& states, double span, double u, double chordDrop,
                                double gamma1);
// A span with insulator strings at its ends: the model's input with the
// maximum stress as its permissible stress (the state and its load are filled
// per state).
TSagInput InsulatorSpanInput(const TIntersect& crossing, const TKlimat& klimat, const TWireRecord& wire,
                             const WireLoads& loads, const Supports& supports, double sigmaMax);
StateSolution SolveStatesWithInsulators(const TKlimatKoef& coefficients, TSagInput in, const ClimaticStates& states,
                                        double chordDrop, double gamma1);

// The state solution of the crossing's mode: with insulator strings by their
// model; otherwise from the critical spans and the governing initial state,
// which may end the calculation with a result code. Also the chord's drop at
// the structure and the critical span l2, which stays 0 with insulator strings,
// where the critical spans are not formed.
struct SpanStates {
    StateSolution solution;
    double chordDrop = 0;
    double l2 = 0;
};
OrCode<SpanStates> SolveStates(const TIntersect& crossing, const TKlimat& klimat, const TKlimatKoef& coefficients,
                               const TWireRecord& wire, const PermissibleStresses& permissible,
                               const WireLoads& loads, const Supports& supports, const ClimaticStates& states);

// The length of the wire in the span at +20 °C under a tension (daN), with the incline of the chord.
double WireLengthAt20(double span, double weight, double tension, double dh);
// The abscissa of the wire's lowest point from the left support.
double LowestPointAbscissa(const Supports& supports, double span, double sigma, double gamma);
// The stress at a support x metres from the lowest point under the load gC, the lowest point at sigmaMax.
double SupportStress(double gC, double sigmaMax, double x);

// A sag and the temperature it belongs to.
struct SagAndTemp {
    double sag = 0, temp = 0;
};
// The larger of the sags with ice and wind and at the maximum temperature.
SagAndTemp LargerSeasonalSag(const std::array<double, 4>& sag, const TKlimat& klimat);
// The sag the clearance is measured at: the larger seasonal one over a
// structure whose temperature is a seasonal one, else the structure's own.
SagAndTemp ClearanceSag(TCrossingKind kind, std::size_t governing, SagAndTemp own, SagAndTemp largerSeasonal);
// The vertical clearance between the wire and the structure.
double Clearance(TCrossingKind kind, double hTop, double sag, double elevation);

// The reduced stress of the wire in the crossing span after a break in an adjacent span.
double ReducedStressAfterBreak(const TIntersect& crossing, double area, double gamma1, double sigmaAverage);

}  // namespace core::calc
