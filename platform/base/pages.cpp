#include "platform/base/pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace plat {

void PrefaultPages(void* p, std::size_t bytes, PageGrain grain) noexcept {
    // One call costs about a tenth of a fault, and a tenth of that again when the pages are there already.
    static const std::size_t kPage = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    if (p == nullptr) return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kPage - 1) & ~(kPage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kPage - 1);
    if (end <= begin) return;
    // Only hints: where the system declines them (no large pages; before Linux 5.14 no populating) the
    // pages fault one by one, as without them.
#ifdef MADV_HUGEPAGE
    if (grain == PageGrain::Large) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)grain;
#endif
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

}  // namespace plat
