// Probe code: loops and branches spread over many lines.
#include <cmath>

#include "probe_shapes.h"

namespace probe {

// Arithmetic loops whose results the probe's entry point adds to its total; Collatz ends at 1 or
// after 1000 steps, so n = 0 gives 1000.
int Collatz(long n) {
    int steps = 0;
    while (n != 1 && steps < 1000) {
        if (n % 2 == 0)
            n /= 2;
        else
            n = 3 * n + 1;
        ++steps;
    }
    return steps;
}

static double Wave(double x) {
    double s = std::sin(x);
    double c = std::cos(x);
    return s * s - c * c / 2;
}

double Mix(int seed) {
    double total = 0;
    // Seed 7 gives 5 passes; seed -4 gives a bound of -1 and none.
    for (int i = 0; i < seed % 5 + 3; ++i) {
        total += Wave(i * 0.5);
        if (total > 10)
            total -= Clamp(static_cast<int>(total), 0, 9);
    }
    const double values[] = {1.5, 2.5, total};
    total += SumSquares(values, 3);
    return total;
}

}  // namespace probe
