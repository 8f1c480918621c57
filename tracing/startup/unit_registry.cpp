// The unit registry (see unit_registry.h).
#include "tracing/startup/unit_registry.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <typeinfo>

#include "tracing/exceptions/exception_abi.h"
#include "tracing/exceptions/raise_hooks.h"
#include "tracing/pipeline/pipeline.h"

namespace tracing {

namespace {

// Runs the units' initialisations in registration order and their finalisations in reverse, with
// chosen units held back to the end. The counter initialized_ ties the two passes together: only
// units whose initialisation completed are finalised. An exception escaping a unit is caught here
// and passed to ExceptionManager if the library is active. The process-wide flags show the current
// phase to other code.
std::atomic<bool> gStartup{false};
std::atomic<bool> gShutdown{false};
std::atomic<bool> gCaughtOnly{false};

// Reports the exception being caught by the registry's own handler once: the
// handled decision at the raise saw the registry's catch and kept quiet.
void ReportCaughtByRegistry() {
    // Set even when the library is inactive, and kept until ResetUnitFlags.
    gCaughtOnly.store(true);
    if (!LibraryActive()) return;
    const TCaughtException caught = CurrentCaughtException();
    const TLastException last = LastException();
    // The recorded address is used only if it belongs to this very exception object; otherwise
    // none is passed.
    ExceptionManager(caught.object, caught.type, last.object == caught.object ? last.address : nullptr, 0, nullptr);
}

}  // namespace

void TUnitRegistry::Add(TUnit unit) { units_.push_back(std::move(unit)); }

bool TUnitRegistry::Initialize() {
    gStartup.store(true);
    gShutdown.store(false);
    // The counter moves on only after a unit succeeds. If B throws among A, B and C, it stays at 1
    // and only A is finalised.
    for (; initialized_ < units_.size(); ++initialized_) {
        try {
            if (units_[initialized_].Initialize) units_[initialized_].Initialize();
        } catch (...) {
            ReportCaughtByRegistry();
            gStartup.store(false);
            Finalize();
            return false;
        }
    }
    gStartup.store(false);
    return true;
}

bool TUnitRegistry::Contains(const std::string& name) const {
    return std::any_of(units_.begin(), units_.end(), [&](const TUnit& u) { return u.Name == name; });
}

bool TUnitRegistry::IsLast(std::size_t index) const {
    // Only the first lastCount_ slots count; the unused ones hold 0 and would otherwise match the
    // first unit.
    return std::find(last_.begin(), last_.begin() + lastCount_, index) != last_.begin() + lastCount_;
}

// For units A, B and C with C and A named in that order, the result is B, A, C.
std::vector<std::string> TUnitRegistry::FinalizationOrder() const {
    std::vector<std::string> order;
    for (std::size_t i = initialized_; i-- > 0;)
        if (!IsLast(i)) order.push_back(units_[i].Name);
    for (std::size_t k = lastCount_; k-- > 0;)
        if (last_[k] < initialized_) order.push_back(units_[last_[k]].Name);
    return order;
}

void TUnitRegistry::Finalize() {
    gShutdown.store(true);
    auto finalize = [](TUnit& unit) {
        if (!unit.Finalize) return;
        try {
            unit.Finalize();
        } catch (...) {
            ReportCaughtByRegistry();
        }
    };
    // The order of FinalizationOrder, without building it.
    for (std::size_t i = initialized_; i-- > 0;)
        if (!IsLast(i)) finalize(units_[i]);
    for (std::size_t k = lastCount_; k-- > 0;)
        if (last_[k] < initialized_) finalize(units_[last_[k]]);
    // A second call then finalises nothing, and a later Initialize starts again from the first
    // unit.
    initialized_ = 0;
}

// Each call replaces the earlier choice. Unknown names and repeats are passed over, and so is
// whatever exceeds kMaxLastUnits.
void TUnitRegistry::ReorderFinalization(const std::vector<std::string>& names) {
    lastCount_ = 0;
    for (const std::string& name : names)
        for (std::size_t i = 0; i < units_.size() && lastCount_ < kMaxLastUnits; ++i)
            if (units_[i].Name == name && !IsLast(i)) last_[lastCount_++] = i;
}

TUnitRegistry& ProgramUnits() {
    // Built on first use, so static objects elsewhere can register units before main.
    static TUnitRegistry registry;
    return registry;
}

bool InsideUnitStartup() { return gStartup.load(); }
bool InsideUnitShutdown() { return gShutdown.load(); }
bool CaughtOnlyByUnitHandler() { return gCaughtOnly.load(); }
void ResetUnitFlags() {
    gStartup.store(false);
    gShutdown.store(false);
    gCaughtOnly.store(false);
}

}  // namespace tracing
