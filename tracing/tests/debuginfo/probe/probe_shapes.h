// Probe code for the debug-information tests: classes in a namespace, an
// inlined helper from a header, a template.
#pragma once

namespace probe {

struct Shape {
    virtual ~Shape() = default;
    virtual double Area() const = 0;
    int Scaled(int factor) const;
};

struct Circle : Shape {
    explicit Circle(double r) : radius(r) {}
    double Area() const override;
    double radius;
};

struct Rectangle : Shape {
    Rectangle(double w, double h) : width(w), height(h) {}
    double Area() const override;
    double width, height;
};

inline __attribute__((always_inline)) int Clamp(int value, int low, int high) {
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

template <class T>
T SumSquares(const T* values, int count) {
    T total = 0;
    for (int i = 0; i < count; ++i)
        total += values[i] * values[i];
    return total;
}

int EntryPoint(int seed);
int Collatz(long n);
double Mix(int seed);
long RunTable(long seed);

}  // namespace probe
