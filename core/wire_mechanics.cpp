#include "core/wire_mechanics.h"

#include <algorithm>
#include <cmath>

#include "platform/base/exceptions.h"

namespace core {

namespace {

using plat::CheckedDivide;
using plat::CheckedSqrt;
using plat::CheckFinite;

int SelectedHeight(const TKlimatKoef& coefficients, int selector) {
    return selector == 0 ? coefficients.Height1 : coefficients.Height2;
}

// Wind height coefficient: values at the table heights and the slope of each
// interval, per terrain type. The slopes are the table's own figures, so every
// interval is evaluated exactly as value-at-lower-point + offset · slope.
constexpr int kWindHeights[] = {15, 20, 40, 60, 80, 100, 150, 200, 250, 300, 350};
constexpr double kWindValues[3][11] = {
    {1.00, 1.25, 1.50, 1.70, 1.85, 2.00, 2.25, 2.45, 2.65, 2.75, 2.75},
    {0.65, 0.85, 1.10, 1.30, 1.45, 1.60, 1.90, 2.10, 2.30, 2.50, 2.75},
    {0.40, 0.55, 0.80, 1.00, 1.15, 1.25, 1.55, 1.80, 2.00, 2.20, 2.35},
};
constexpr double kWindSlopes[3][10] = {
    {0.05, 0.0125, 0.01, 0.0075, 0.0075, 0.005, 0.004, 0.004, 0.002, 0.0},
    {0.04, 0.0125, 0.01, 0.0075, 0.0075, 0.006, 0.004, 0.004, 0.004, 0.005},
    {0.03, 0.0125, 0.01, 0.0075, 0.005, 0.006, 0.005, 0.004, 0.004, 0.003},
};

}  // namespace

double WindHeightCoefficient(const TKlimatKoef& coefficients, int selector) {
    int terrain = coefficients.Terrain;
    if (terrain < 1 || terrain > 3) return 1.0;
    const double* values = kWindValues[terrain - 1];
    const double* slopes = kWindSlopes[terrain - 1];
    int h = SelectedHeight(coefficients, selector);
    if (h <= kWindHeights[0]) return values[0];
    if (h >= kWindHeights[10]) return values[10];
    int i = 0;
    while (h >= kWindHeights[i + 1]) ++i;
    return values[i] + (h - kWindHeights[i]) * slopes[i];
}

double IceHeightCoefficient(const TKlimatKoef& coefficients, int selector) {
    int h = SelectedHeight(coefficients, selector);
    if (h <= 25) return 1.0;
    if (h < 30) return 1 + (h - 25) * 0.08;
    if (h < 50) return 1.4 + (h - 30) * 0.01;
    if (h < 70) return 1.6 + (h - 50) * 0.01;
    if (h < 100) return 1.8 + (h - 70) * 0.007;
    return 2.0;
}

double IceDiameterCoefficient(const TKlimatKoef& coefficients, int selector, double d) {
    if (SelectedHeight(coefficients, selector) < 25) return 1.0;
    if (d < 10) return 1.0;
    if (d < 20) return 1 - (d - 10) * 0.01;
    if (d < 30) return 0.9 - (d - 20) * 0.01;
    if (d < 50) return 0.8 - (d - 30) * 0.005;
    if (d < 70) return 0.7 - (d - 50) * 0.005;
    return 0.6;
}

double WindSpeedCoefficient(double v) {
    if (v <= 20.8) return 1.0;
    if (v <= 25.3) return (7.62 - 0.15 * v) / 4.5;
    if (v <= 29.6) return (6.19 - 0.1 * v) / 4.3;
    if (v <= 34.8) return (5.31 - 0.05 * v) / 5.2;
    return 0.7;
}

double SolveStateEquation(double a, double b) {
    CheckFinite(a);
    CheckFinite(b);
    double lower = 0;
    double upper;
    if (a >= 0) {
        upper = std::max(a + 1, b + 1);
    } else {
        // The cube root is formed through a logarithm: no positive root exists
        // for B = 0 (σ would be A < 0), and none is sought for a negative B.
        if (b == 0) throw plat::EZeroDivide();
        if (b < 0) throw plat::EInvalidOp();
        upper = std::exp(std::log(b) / 3) + 1;
    }
    double mid = (lower + upper) / 2;
    while (upper - lower > 5e-5) {
        mid = (lower + upper) / 2;
        // Very large bounds cannot be halved down to the tolerance: stop when
        // the midpoint no longer moves.
        if (mid == lower || mid == upper) break;
        if (mid - b / (mid * mid) - a > 0)
            upper = mid;
        else
            lower = mid;
    }
    return mid;
}

double SpecificLoads(int selector, const TKlimatKoef& coefficients, double p1, double b, double d, double area,
                     double windCoefficient, double drag, double windMax, double windIce, TSpecificLoads& loads) {
    double kw = WindHeightCoefficient(coefficients, selector);
    loads.p1 = p1;
    loads.p2 = CheckFinite(2.827433388230814 * b * (d + b) / 1000 * coefficients.IceFactor());
    loads.p3 = CheckFinite(p1 + loads.p2);
    loads.p4 = CheckFinite(windCoefficient * drag * windMax * windMax * d * 0.001 / 16 * kw * coefficients.WindFactor());
    loads.p5 = CheckFinite(WindSpeedCoefficient(windIce) * 1.2 * windIce * windIce * (d + 2 * b) * 0.001 / 16 * kw *
                           coefficients.WindFactor());
    loads.p6 = CheckFinite(std::sqrt(p1 * p1 + loads.p4 * loads.p4));
    loads.p7 = CheckFinite(std::sqrt(loads.p3 * loads.p3 + loads.p5 * loads.p5));
    loads.g1 = CheckedDivide(loads.p1, area);
    loads.g2 = CheckedDivide(loads.p2, area);
    loads.g3 = CheckedDivide(loads.p3, area);
    loads.g4 = CheckedDivide(loads.p4, area);
    loads.g5 = CheckedDivide(loads.p5, area);
    loads.g6 = CheckedDivide(loads.p6, area);
    loads.g7 = CheckedDivide(loads.p7, area);
    return loads.g6 >= loads.g7 ? loads.g6 : loads.g7;
}

double MaxCombinedLoad(const TKlimatKoef& coefficients, double b, double p3, double p1, double windIce,
                       double windMax, double area, double d, double windCoefficient) {
    double kw = WindHeightCoefficient(coefficients, 0);
    double w1 = windCoefficient * 6.875 * windMax * windMax * d / 100000 * kw;
    double w2 = 6.875 * windIce * windIce * (2 * b + d) / 100000;
    double gA = CheckedDivide(CheckFinite(std::sqrt(p1 * p1 + w1 * w1)), area);
    double gB = CheckedDivide(CheckFinite(std::sqrt(p3 * p3 + w2 * w2)), area);
    return gA >= gB ? gA : gB;
}

namespace {

struct SpanGeometry {
    double c;        // cosine of the chord's slope
    double reduced;  // span between the insulator strings, L − 2λ
};

SpanGeometry Geometry(const TSagInput& in) {
    double phi = std::atan(CheckedDivide(in.HeightDifference, in.Span));
    return {std::cos(phi), in.Span - 2 * in.InsulatorLength};
}

double LoadTerm(const TSagInput& in, const SpanGeometry& g, double gamma) {
    double lambda = in.InsulatorLength;
    double weight = in.InsulatorWeight;
    double c = g.c;
    double lr = g.reduced;
    double x = lr * (lr + 6 * lambda * c) * gamma * gamma +
               12 * lambda * gamma * CheckedDivide(weight, in.Area) * c * c +
               CheckedDivide(8 * lambda * weight * weight * c * c * c, lr * in.Area * in.Area);
    return CheckFinite(x);
}

// Right-hand side of the state equation, σ0 − X0/(24βσ0²) − α(t − t0)/β.
double StateA(const TSagInput& in, double x0, double t0, double t) {
    double s0 = in.Sigma0;
    return CheckFinite(s0 - CheckedDivide(x0, 24 * in.Beta * s0 * s0) - CheckedDivide(in.Alpha * (t - t0), in.Beta));
}

double MaxLoad(const TKlimatKoef& coefficients, const TSagInput& in) {
    return MaxCombinedLoad(coefficients, in.Ice, in.P3, in.P1, in.WindIce, in.WindMax, in.Area, in.Diameter,
                           in.WindCoefficient);
}

}  // namespace

double SpanLoadTerm(const TSagInput& in, double gamma) { return LoadTerm(in, Geometry(in), gamma); }

// Method of critical states: the wire at σ0 in the minimum-temperature state is
// carried to the ice-with-wind temperature and load; when its stress there would
// exceed σ0, the ice-with-wind state is the one that reaches σ0 first.
TInitialState GoverningInitialState(const TKlimatKoef& coefficients, const TSagInput& in) {
    SpanGeometry g = Geometry(in);
    double x1 = LoadTerm(in, g, in.Gamma1);
    double xmax = LoadTerm(in, g, MaxLoad(coefficients, in));
    double stressIceWind = SolveStateEquation(StateA(in, x1, in.TempMin, in.TempIceWind),
                                              CheckedDivide(xmax, 24 * in.Beta));
    if (stressIceWind > in.Sigma0) return {in.TempIceWind, xmax, true};
    return {in.TempMin, x1, false};
}

double StateStress(const TKlimatKoef& coefficients, const TSagInput& in) {
    TInitialState initial = GoverningInitialState(coefficients, in);
    // Each state is solved with its own load term (an iced wire carries its ice).
    double xs = SpanLoadTerm(in, in.GammaState);
    return SolveStateEquation(StateA(in, initial.X0, initial.T0, in.TempState), CheckedDivide(xs, 24 * in.Beta));
}

double SagAtPoint(const TKlimatKoef& coefficients, const TSagInput& in) {
    SpanGeometry g = Geometry(in);
    double sigma = StateStress(coefficients, in);
    double lambda = in.InsulatorLength;
    double e = in.Abscissa - lambda * g.c;
    double sag = CheckedDivide(in.GammaState * (e * (g.reduced - e) + lambda * g.reduced * g.c),
                               2 * sigma * g.c * g.c) +
                 CheckedDivide(lambda * in.InsulatorWeight, 2 * sigma * in.Area);
    return CheckFinite(sag);
}

double WireLength(double span, double weight, double tension) {
    return CheckFinite(span + CheckedDivide(weight * weight * span * span * span, 24 * tension * tension));
}

}  // namespace core
