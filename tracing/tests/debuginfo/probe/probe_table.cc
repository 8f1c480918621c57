// Probe code: a table of small procedures with loops and branches, so that the
// line table has a few thousand addresses to sample.
#include "probe_shapes.h"

namespace probe {

// Twelve variations on one pattern: mix the argument with a constant, loop n times over a branch
// chosen by masked bits, clamp, then take off a Collatz step count if the result is large enough.
// RunTable chains them, each result being the next one's argument, while the seed alone sets the
// loop counts. Clamp is always inlined, so each loop body also holds code that belongs to lines of
// the header.
class Table {
public:
    static long Step0(long x, int n);
    static long Step1(long x, int n);
    static long Step2(long x, int n);
    static long Step3(long x, int n);
    static long Step4(long x, int n);
    static long Step5(long x, int n);
    static long Step6(long x, int n);
    static long Step7(long x, int n);
    static long Step8(long x, int n);
    static long Step9(long x, int n);
    static long Step10(long x, int n);
    static long Step11(long x, int n);
};

// Step0(3, 3) starts at 6, goes 30, 151, 89, then loses Collatz(91) = 92 and returns -3.
long Table::Step0(long x, int n) {
    long acc = x + 3;
    for (int k = 0; k < n; ++k) {
        if ((acc & 1) == 0)
            acc = acc * 5 + k;
        else
            acc = (acc >> 1) + (k * 7);
        // From here on acc lies in -1000 to 2000, so the next pass multiplies a small number.
        acc = Clamp(static_cast<int>(acc), -1000, 2000);
    }
    // Only a positive acc gets here, so the remainder is not negative and Collatz receives 2 to
    // 98.
    if (acc > 0)
        acc -= Collatz(acc % 97 + 2);
    return acc;
}

long Table::Step1(long x, int n) {
    long acc = x ^ 4;
    for (int k = 0; k < n; ++k) {
        // Tests bit 1 alone: Step1(5, 1) starts at 1, where that bit is clear, and returns 6.
        if ((acc & 2) == 0)
            acc = acc * 6 + k;
        else
            acc = (acc >> 1) ^ (k * 8);
        acc = Clamp(static_cast<int>(acc), -2000, 3000);
    }
    if (acc > 50)
        acc -= Collatz(acc % 97 + 3);
    return acc;
}

long Table::Step2(long x, int n) {
    long acc = x - 5;
    for (int k = 0; k < n; ++k) {
        // Takes the multiplying branch only for multiples of 4; Step2(6, 1) starts at 1, halves it
        // and returns 0.
        if ((acc & 3) == 0)
            acc = acc * 7 + k;
        else
            acc = (acc >> 1) - (k * 9);
        acc = Clamp(static_cast<int>(acc), -3000, 4000);
    }
    if (acc > 100)
        acc -= Collatz(acc % 97 + 4);
    return acc;
}

long Table::Step3(long x, int n) {
    // The OR sets bits 1 and 2, so the first pass always finds bit 2 set and halves: Step3(0, 1)
    // goes from 6 to 3.
    long acc = x | 6;
    for (int k = 0; k < n; ++k) {
        if ((acc & 4) == 0)
            acc = acc * 8 + k;
        else
            acc = (acc >> 1) | (k * 10);
        acc = Clamp(static_cast<int>(acc), -4000, 5000);
    }
    if (acc > 150)
        acc -= Collatz(acc % 97 + 5);
    return acc;
}

long Table::Step4(long x, int n) {
    long acc = x + 7;
    for (int k = 0; k < n; ++k) {
        // Bits 0 and 2 must both be clear to multiply: 10 passes the test, so Step4(3, 1) returns
        // 90.
        if ((acc & 5) == 0)
            acc = acc * 9 + k;
        else
            acc = (acc >> 1) + (k * 11);
        acc = Clamp(static_cast<int>(acc), -5000, 6000);
    }
    if (acc > 200)
        acc -= Collatz(acc % 97 + 6);
    return acc;
}

long Table::Step5(long x, int n) {
    long acc = x ^ 8;
    for (int k = 0; k < n; ++k) {
        // Bits 1 and 2 are tested: Step5(90, 1) starts at 82, which has bit 1 set, and returns 41.
        if ((acc & 6) == 0)
            acc = acc * 10 + k;
        else
            acc = (acc >> 1) ^ (k * 12);
        acc = Clamp(static_cast<int>(acc), -6000, 7000);
    }
    if (acc > 250)
        acc -= Collatz(acc % 97 + 7);
    return acc;
}

long Table::Step6(long x, int n) {
    long acc = x - 9;
    for (int k = 0; k < n; ++k) {
        if ((acc & 7) == 0)
            acc = acc * 11 + k;
        else
            acc = (acc >> 1) - (k * 13);
        acc = Clamp(static_cast<int>(acc), -7000, 8000);
    }
    // Step6(41, 1) reaches 32 * 11 = 352, above the limit, and so loses Collatz(69) = 14 to return
    // 338.
    if (acc > 300)
        acc -= Collatz(acc % 97 + 8);
    return acc;
}

long Table::Step7(long x, int n) {
    // The OR sets bit 3, the one tested below, so the first pass always halves: 338 becomes 346,
    // then 173.
    long acc = x | 10;
    for (int k = 0; k < n; ++k) {
        if ((acc & 8) == 0)
            acc = acc * 12 + k;
        else
            acc = (acc >> 1) | (k * 14);
        acc = Clamp(static_cast<int>(acc), -8000, 9000);
    }
    if (acc > 350)
        acc -= Collatz(acc % 97 + 9);
    return acc;
}

long Table::Step8(long x, int n) {
    long acc = x + 11;
    for (int k = 0; k < n; ++k) {
        // Needs bits 0 and 3 clear: Step8(173, 1) starts at 184, which has bit 3 set, and returns
        // 92.
        if ((acc & 9) == 0)
            acc = acc * 13 + k;
        else
            acc = (acc >> 1) + (k * 15);
        acc = Clamp(static_cast<int>(acc), -9000, 10000);
    }
    if (acc > 400)
        acc -= Collatz(acc % 97 + 10);
    return acc;
}

long Table::Step9(long x, int n) {
    long acc = x ^ 12;
    for (int k = 0; k < n; ++k) {
        if ((acc & 10) == 0)
            acc = acc * 14 + k;
        else
            acc = (acc >> 1) ^ (k * 16);
        acc = Clamp(static_cast<int>(acc), -10000, 11000);
    }
    // Step9(92, 1) reaches 80 * 14 = 1120; 1120 % 97 + 11 is 64, six halvings from 1, so 1114 is
    // returned.
    if (acc > 450)
        acc -= Collatz(acc % 97 + 11);
    return acc;
}

long Table::Step10(long x, int n) {
    long acc = x - 13;
    for (int k = 0; k < n; ++k) {
        if ((acc & 11) == 0)
            acc = acc * 15 + k;
        else
            acc = (acc >> 1) - (k * 17);
        acc = Clamp(static_cast<int>(acc), -11000, 12000);
    }
    // Step10(1114, 1) arrives with 550, which is over 500, and loses Collatz(77) = 22 to return
    // 528.
    if (acc > 500)
        acc -= Collatz(acc % 97 + 12);
    return acc;
}

long Table::Step11(long x, int n) {
    // Bits 2 and 3 are set here, so the first pass halves: 528 becomes 542, then 271.
    long acc = x | 14;
    for (int k = 0; k < n; ++k) {
        if ((acc & 12) == 0)
            acc = acc * 16 + k;
        else
            acc = (acc >> 1) | (k * 18);
        acc = Clamp(static_cast<int>(acc), -12000, 13000);
    }
    if (acc > 550)
        acc -= Collatz(acc % 97 + 13);
    return acc;
}

// The moduli run from 4 to 15, so the loop counts differ between steps: seed 14 gives 2, 4, 2, 0
// and so on. Seed 1 runs each loop once and returns 271. A seed of zero or less runs no loop, yet
// the code around the loops still changes v.
long RunTable(long seed) {
    long v = seed;
    v = Table::Step0(v, static_cast<int>(seed % 4));
    v = Table::Step1(v, static_cast<int>(seed % 5));
    v = Table::Step2(v, static_cast<int>(seed % 6));
    v = Table::Step3(v, static_cast<int>(seed % 7));
    v = Table::Step4(v, static_cast<int>(seed % 8));
    v = Table::Step5(v, static_cast<int>(seed % 9));
    v = Table::Step6(v, static_cast<int>(seed % 10));
    v = Table::Step7(v, static_cast<int>(seed % 11));
    v = Table::Step8(v, static_cast<int>(seed % 12));
    v = Table::Step9(v, static_cast<int>(seed % 13));
    v = Table::Step10(v, static_cast<int>(seed % 14));
    v = Table::Step11(v, static_cast<int>(seed % 15));
    return v;
}

}  // namespace probe
