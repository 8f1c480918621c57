// Mechanics of a wire hanging in a span: height, diameter and wind-speed
// coefficients, specific loads, the state-change equation, the sag of a span
// with insulator strings, the largest combined load and the wire length.
// Units: m, mm, mm2, m/s, °C, daN/m, daN/(m·mm2), daN/mm2. Where the arithmetic
// would give an infinity or NaN, plat::EMathError is raised instead.
#pragma once

#include "core/climate.h"

namespace core {

// The height selector of the coefficient routines: 0 picks Height1, any other
// value Height2.
double WindHeightCoefficient(const TKlimatKoef& coefficients, int selector);
double IceHeightCoefficient(const TKlimatKoef& coefficients, int selector);
double IceDiameterCoefficient(const TKlimatKoef& coefficients, int selector, double diameter);
double WindSpeedCoefficient(double speed);

// The positive root σ of σ − B / σ² = A (B ≥ 0), by bisection to 5e-5.
double SolveStateEquation(double a, double b);

// Loads per metre p1 … p7 (daN/m) and specific loads g1 … g7 (daN/(m·mm2)):
// 1 weight, 2 ice, 3 weight and ice, 4 wind on the bare wire, 5 wind on the iced
// wire, 6 weight and wind, 7 weight, ice and wind.
struct TSpecificLoads {
    double p1 = 0, p2 = 0, p3 = 0, p4 = 0, p5 = 0, p6 = 0, p7 = 0;
    double g1 = 0, g2 = 0, g3 = 0, g4 = 0, g5 = 0, g6 = 0, g7 = 0;
};

// Fills loads and returns the larger of g6 and g7.
double SpecificLoads(int selector, const TKlimatKoef& coefficients, double weight, double ice, double diameter,
                     double area, double windCoefficient, double dragCoefficient, double windMax, double windIce,
                     TSpecificLoads& loads);

// The larger of the weight-and-wind and the weight-ice-and-wind specific loads
// with a drag coefficient of 1.1 and without the wind factor. `ice` is the
// ice thickness already corrected for height and diameter.
double MaxCombinedLoad(const TKlimatKoef& coefficients, double ice, double p3, double p1, double windIce,
                       double windMax, double area, double diameter, double windCoefficient);

// One climatic state of a span with insulator strings at its ends.
struct TSagInput {
    double WindCoefficient = 0;   // αw of the maximum wind
    double Alpha = 0;             // thermal expansion coefficient, 1/°C
    double Gamma1 = 0;            // specific weight load
    double P1 = 0;                // weight load, daN/m
    double P3 = 0;                // weight and ice load, daN/m
    double Span = 0;              // L, m
    double InsulatorLength = 0;   // λ, m
    double InsulatorWeight = 0;   // G, kg taken as daN
    double Area = 0;              // A, mm2
    double Diameter = 0;          // d, mm
    double Beta = 0;              // 1 / E
    double HeightDifference = 0;  // Δh ≥ 0 of the supports, m
    double GammaState = 0;        // specific load of the state
    double Sigma0 = 0;            // maximum permissible stress
    double TempMin = 0;
    double TempIceWind = 0;
    double Abscissa = 0;          // u, from the higher support, m
    double WindMax = 0;
    double WindIce = 0;
    double Ice = 0;               // corrected ice thickness, mm
    double TempState = 0;         // temperature of the state
};

// The initial state of the state-change equation: stress σ0 at temperature T0
// under the load term X0.
struct TInitialState {
    double T0 = 0;
    double X0 = 0;
    bool IceWithWind = false;  // the ice-with-wind state governs
};

// Load term X(γ) of the state equation for a span with insulator strings.
double SpanLoadTerm(const TSagInput& in, double gamma);
// Chooses between the minimum-temperature and the ice-with-wind initial states.
TInitialState GoverningInitialState(const TKlimatKoef& coefficients, const TSagInput& in);
// The stress of the state (solved with the state's own load term).
double StateStress(const TKlimatKoef& coefficients, const TSagInput& in);
// The sag below the chord at the abscissa for the state.
double SagAtPoint(const TKlimatKoef& coefficients, const TSagInput& in);

// L + p² · L³ / (24 · T²).
double WireLength(double span, double weight, double tension);

}  // namespace core
