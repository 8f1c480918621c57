// Probe code: shape classes and an entry point.
#include "probe_shapes.h"

#include <algorithm>
#include <cstring>

namespace probe {

// Shape areas and an entry point that folds them, Helper and the other probe functions into one
// int. Scaled reaches the right Area through the virtual call, and probe_c_entry wraps the whole
// under a name dlsym can find.
double Circle::Area() const {
    return 3.14159 * radius * radius;
}

double Rectangle::Area() const {
    double a = width * height;
    if (a < 0)
        a = -a;
    return a;
}

int Shape::Scaled(int factor) const {
    // The fraction goes before the factor is applied: a circle of radius 2 has area 12.566, so
    // Scaled(2) gives 24, not 25.
    const int area = static_cast<int>(Area());
    return Clamp(area * factor, 0, 1000000);
}

namespace {

int Helper(int x) {
    int y = x * 3 + 1;
    // For x = 3, y starts at 10 and goes 10, 14, 6; a negative x skips the loop.
    for (int i = 0; i < x % 7; ++i)
        y ^= i << 2;
    return Clamp(y, -50, 5000);
}

}  // namespace

int EntryPoint(int seed) {
    Circle c(seed);
    Rectangle r(seed, seed + 1);
    int total = c.Scaled(2) + r.Scaled(3);
    total += Helper(seed);
    // Seed 0 starts from 27, which takes 111 steps.
    total += Collatz(seed + 27);
    total += static_cast<int>(Mix(seed));
    const int values[] = {seed, seed + 1, seed + 2};
    total += SumSquares(values, 3);
    total += static_cast<int>(RunTable(seed));
    return total;
}

}  // namespace probe

extern "C" int probe_c_entry(int x) {
    return probe::EntryPoint(x) + 1;
}

#ifdef PROBE_PASSWORD
// The module's own answer when the library asks for its debug-data password:
// a length byte, then the characters.
extern "C" __attribute__((visibility("default"))) void TelvanLog_PasswordRequestEvent(unsigned char* buffer,
                                                                                    int maxLength) {
    const std::size_t length = std::min(std::strlen(PROBE_PASSWORD), static_cast<std::size_t>(maxLength));
    buffer[0] = static_cast<unsigned char>(length);
    std::memcpy(buffer + 1, PROBE_PASSWORD, length);
}
#endif
