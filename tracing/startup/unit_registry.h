// The ordered registry of units that a program's main runs: each unit has a
// name, an initialisation and a finalisation. Initialisations run in
// registration order, finalisations in reverse. C++ has no unit table whose
// order the library could read or rewrite, so the program states the order
// here: the leak tracker first, then the tracing library, then its own units.
//
// The registry also says when the start-up has ended (the last initialisation
// ran) and when the shut-down begins (before the first finalisation); the
// tracing library reads both, and can move units to the very end of the
// shut-down (the leak tracker's report must come after everything else).
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tracing {

struct TUnit {
    std::string Name;
    std::function<void()> Initialize;
    std::function<void()> Finalize;
};

class TUnitRegistry {
public:
    void Add(TUnit unit);
    // Runs the initialisations in order. An exception escaping one is caught
    // here, reported once through the library (when it is active), and ends
    // the start-up: the units initialised so far are finalised in reverse and
    // the result is false.
    bool Initialize();
    // Runs the finalisations of the initialised units, last first; an exception
    // escaping one is reported and the next finalisation runs.
    void Finalize();
    // Places the finalisations of the named units (those present, in this
    // order) at the end of the shut-down: the first named finalises last.
    void ReorderFinalization(const std::vector<std::string>& names);
    bool Contains(const std::string& name) const;
    // The names in finalisation order (for checks).
    std::vector<std::string> FinalizationOrder() const;
    bool Initialized() const { return initialized_ > 0; }

private:
    static constexpr std::size_t kMaxLastUnits = 8;
    bool IsLast(std::size_t index) const;

    std::vector<TUnit> units_;
    // Indices of the units finalised after all others, the last one first. A
    // fixed array, and a shut-down that allocates nothing: the last
    // finalisation may be the leak tracker's report, which must not find the
    // registry's own blocks among the leaks.
    std::array<std::size_t, kMaxLastUnits> last_{};
    std::size_t lastCount_ = 0;
    std::size_t initialized_ = 0;
};

// The program's registry (process-wide).
TUnitRegistry& ProgramUnits();

// Unit start-up: raised while initialisations run, lowered after the last.
bool InsideUnitStartup();
// Unit shut-down: raised when the first finalisation runs.
bool InsideUnitShutdown();
// An exception was caught only by the registry's start-up or shut-down handler
// (it has been reported).
bool CaughtOnlyByUnitHandler();
void ResetUnitFlags();

}  // namespace tracing
