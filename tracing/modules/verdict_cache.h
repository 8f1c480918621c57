// The recent-verdict cache of the handled decision: the verdicts for the last
// ten (class, raise address, handler context) keys, so that an exception raised
// again at the same place is decided without a new walk of the handlers.
#pragma once

#include <cstdint>
#include <typeinfo>

namespace tracing {

// What the handled decision found.
struct TVerdict {
    bool Handled = false;
    std::int32_t HandlerCount = 0;    // handlers found
    bool ThreadStart = false;         // the thread wrapper's handler was among them
    std::uint8_t FirstHandlerKind = 0;
    bool operator==(const TVerdict&) const = default;
};

inline constexpr int kVerdictCacheSize = 10;

// The key's class is the object's class (from its vtable), none for nullptr.
// False, and nothing stored, when the object's class cannot be read. The
// handler context is the caller's mark of the raising thread's handler state.
bool LookupVerdict(const void* object, const void* address, std::uintptr_t handlerContext, TVerdict& verdict);
void RememberVerdict(const void* object, const void* address, std::uintptr_t handlerContext, const TVerdict& verdict);
// The same keyed by the class itself: a thrown value that is not a polymorphic
// object carries its type only in the throw (nullptr for no class).
bool LookupVerdictOfType(const std::type_info* type, const void* address, std::uintptr_t handlerContext,
                         TVerdict& verdict);
void RememberVerdictOfType(const std::type_info* type, const void* address, std::uintptr_t handlerContext,
                           const TVerdict& verdict);
// Number of entries held, and emptying the cache.
int VerdictCount();
void ClearVerdicts();

}  // namespace tracing
