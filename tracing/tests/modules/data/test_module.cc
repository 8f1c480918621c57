// A small shared library the module tests load with dlopen. Built with hidden
// visibility, so its classes are copies of the test program's same-named
// classes (their own type information), and only what is marked is exported:
// plain, weak, indirect and C++ functions, plus data that is no function.
// (Named .cc so that the test program's source glob leaves it to its own target.)
#include <cstdio>
#include <stdexcept>

#define EXPORT __attribute__((visibility("default")))

namespace probe {

// The same names as in the test program.
class ProbeError : public std::runtime_error {
public:
    explicit ProbeError(const char* text) : std::runtime_error(text) {}
    ~ProbeError() override;
};
ProbeError::~ProbeError() = default;

class Mixin {
public:
    virtual ~Mixin();
    int tag = 7;
};
Mixin::~Mixin() = default;

class DerivedProbeError : public Mixin, public ProbeError {
public:
    DerivedProbeError() : ProbeError("from the module") {}
    ~DerivedProbeError() override;
};
DerivedProbeError::~DerivedProbeError() = default;

class EAbort : public std::exception {
public:
    ~EAbort() override;
};
EAbort::~EAbort() = default;

}  // namespace probe

namespace tmod {

EXPORT int Compute(int value) { return value * 3 + 1; }
EXPORT double Compute(double value, const char* tag) { return tag ? value * 2 : value; }

}  // namespace tmod

extern "C" {

EXPORT int tm_data[4] = {1, 2, 3, 4};

EXPORT int tm_plain(int x) { return x + tm_data[0]; }
EXPORT __attribute__((weak)) int tm_weak(int x) { return x - 1; }

EXPORT int tm_ifunc_impl_a(int x) { return x * 10; }
EXPORT int tm_ifunc_impl_b(int x) { return x * 20 + tm_data[1]; }
// The resolver picks the second implementation.
using IntFunction = int (*)(int);
IntFunction tm_ifunc_resolver() { return &tm_ifunc_impl_b; }
EXPORT int tm_ifunc(int) __attribute__((ifunc("tm_ifunc_resolver")));

EXPORT int tm_calls_puts(const char* text) { return std::puts(text); }

// Objects made in the module, as void* to their most derived object.
EXPORT void* tm_make_derived_error() { return dynamic_cast<void*>(new probe::DerivedProbeError()); }
EXPORT void tm_free_derived_error(void* object) { delete static_cast<probe::DerivedProbeError*>(object); }
EXPORT void* tm_make_abort() { return new probe::EAbort(); }
EXPORT void tm_free_abort(void* object) { delete static_cast<probe::EAbort*>(object); }

}
