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

std::atomic<bool> gStartup{false};
std::atomic<bool> gShutdown{false};
std::atomic<bool> gCaughtOnly{false};

// Reports the exception being caught by the registry's own handler once: the
// handled decision at the raise saw the registry's catch and kept quiet.
void ReportCaughtByRegistry() {
    gCaughtOnly.store(true);
    if (!LibraryActive()) return;
    const TCaughtException caught = CurrentCaughtException();
    const TLastException last = LastException();
    ExceptionManager(caught.object, caught.type, last.object == caught.object ? last.address : nullptr, 0, nullptr);
}

}  // namespace

void TUnitRegistry::Add(TUnit unit) { units_.push_back(std::move(unit)); }

bool TUnitRegistry::Initialize() {
    gStartup.store(true);
    gShutdown.store(false);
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

std::vector<std::string> TUnitRegistry::FinalizationOrder() const {
    std::vector<std::string> order;
    for (std::size_t i = initialized_; i-- > 0;)
        if (std::find(lastNames_.begin(), lastNames_.end(), units_[i].Name) == lastNames_.end())
            order.push_back(units_[i].Name);
    // The named units after all others: the first named finalises last.
    for (auto it = lastNames_.rbegin(); it != lastNames_.rend(); ++it)
        for (std::size_t i = 0; i < initialized_; ++i)
            if (units_[i].Name == *it) order.push_back(*it);
    return order;
}

void TUnitRegistry::Finalize() {
    gShutdown.store(true);
    for (const std::string& name : FinalizationOrder()) {
        auto unit = std::find_if(units_.begin(), units_.end(), [&](const TUnit& u) { return u.Name == name; });
        if (unit == units_.end() || !unit->Finalize) continue;
        try {
            unit->Finalize();
        } catch (...) {
            ReportCaughtByRegistry();
        }
    }
    initialized_ = 0;
}

void TUnitRegistry::ReorderFinalization(const std::vector<std::string>& names) {
    lastNames_.clear();
    for (const std::string& name : names)
        if (Contains(name)) lastNames_.push_back(name);
}

TUnitRegistry& ProgramUnits() {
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
