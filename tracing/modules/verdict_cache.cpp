// The recent-verdict cache (a fixed array: storing never allocates) and the
// processing's code range.
#include "tracing/modules/verdict_cache.h"

#include <array>
#include <mutex>

#include "tracing/modules/processing_code.h"
#include "tracing/modules/rtti.h"

// Bounds of the processing's code section, defined by the linker. Weak: a
// program without the section links too and gets an empty range.
extern "C" {
// Verdicts sit in one process-wide array behind a mutex, oldest at index 0 and newest at count -
// 1, and a lookup scans them for an exact match of class, address and handler context. The
// object-keyed calls turn the object into its class with KeyClass and pass on to the type-keyed
// calls, which take the lock. The range queries share nothing with the cache and use only the
// section bounds declared here.
extern const char __start_tracing_processing[] __attribute__((weak));
extern const char __stop_tracing_processing[] __attribute__((weak));
}

namespace tracing {

namespace {

// The class is compared by pointer, so the same class with its own type_info in another module
// makes a separate key.
struct Entry {
    const std::type_info* type;
    const void* address;
    std::uintptr_t handlerContext;
    TVerdict verdict;
};

// The mutex is not recursive: code holding it must not call a function here that takes it. Only
// the first count entries are live.
struct Cache {
    std::mutex lock;
    std::array<Entry, kVerdictCacheSize> entries{};
    int count = 0;
};

Cache& TheCache() {
    static Cache cache;
    return cache;
}

// The key class of an object: none for nullptr; false when it cannot be read.
bool KeyClass(const void* object, const std::type_info*& type) {
    type = nullptr;
    // A null object still succeeds, so it shares its entries with type-keyed calls made with a
    // null type.
    if (!object) return true;
    type = ObjectClassOf(object);
    return type != nullptr;
}

}  // namespace

TRACING_PROCESSING_CODE bool LookupVerdictOfType(const std::type_info* type, const void* address,
                                                 std::uintptr_t handlerContext, TVerdict& verdict) {
    Cache& cache = TheCache();
    std::lock_guard guard(cache.lock);
    for (int i = 0; i < cache.count; ++i) {
        const Entry& e = cache.entries[i];
        if (e.type == type && e.address == address && e.handlerContext == handlerContext) {
            verdict = e.verdict;
            return true;
        }
    }
    return false;
}

TRACING_PROCESSING_CODE void RememberVerdictOfType(const std::type_info* type, const void* address,
                                                   std::uintptr_t handlerContext, const TVerdict& verdict) {
    Cache& cache = TheCache();
    std::lock_guard guard(cache.lock);
    // With 10 held, entries 1 to 9 move to 0 to 8 and the new one lands at index 9. A lookup hit
    // does not reorder, so age since storing decides what goes.
    if (cache.count == kVerdictCacheSize) {
        // The oldest goes; the others move down one place.
        for (int i = 1; i < kVerdictCacheSize; ++i) cache.entries[i - 1] = cache.entries[i];
        --cache.count;
    }
    cache.entries[cache.count++] = Entry{type, address, handlerContext, verdict};
}

TRACING_PROCESSING_CODE bool LookupVerdict(const void* object, const void* address, std::uintptr_t handlerContext,
                                           TVerdict& verdict) {
    const std::type_info* type;
    return KeyClass(object, type) && LookupVerdictOfType(type, address, handlerContext, verdict);
}

TRACING_PROCESSING_CODE void RememberVerdict(const void* object, const void* address, std::uintptr_t handlerContext,
                                             const TVerdict& verdict) {
    const std::type_info* type;
    if (KeyClass(object, type)) RememberVerdictOfType(type, address, handlerContext, verdict);
}

int VerdictCount() {
    Cache& cache = TheCache();
    std::lock_guard guard(cache.lock);
    return cache.count;
}

void ClearVerdicts() {
    Cache& cache = TheCache();
    std::lock_guard guard(cache.lock);
    cache.count = 0;
}

CodeRange ProcessingCodeRange() {
    // Weak symbols left undefined have a null address; the empty range then makes IsProcessingCode
    // false for every address.
    if (!__start_tracing_processing || !__stop_tracing_processing) return {};
    return {__start_tracing_processing, __stop_tracing_processing};
}

bool IsProcessingCode(const void* address) {
    const CodeRange range = ProcessingCodeRange();
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    return range.start && at >= reinterpret_cast<std::uintptr_t>(range.start) &&
           at < reinterpret_cast<std::uintptr_t>(range.end);
}

}  // namespace tracing
