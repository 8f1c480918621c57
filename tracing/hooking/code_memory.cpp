// Code writes under a temporarily lifted protection, the protections taken from
// the process's maps file.
#include "tracing/hooking/code_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <vector>

#include "tracing/util/memory.h"  // PageSize

namespace tracing {

namespace {

using Mapping = MemoryRegion;

std::optional<int> ProtectionIn(const std::vector<Mapping>& maps, std::uintptr_t address) {
    for (const Mapping& m : maps)
        if (address >= m.start && address < m.end) return m.prot;
    return std::nullopt;
}

}  // namespace

// Asks for nothing when the size is zero, so the maps are not read for an empty write.
bool WriteCodeBytes(void* address, const void* source, std::size_t size) {
    if (size == 0) return true;
    return WriteCodeBytes(address, source, size, ReadMemoryRegions());
}

bool WriteCodeBytes(void* address, const void* source, std::size_t size, const std::vector<MemoryRegion>& maps) {
    if (size == 0) return true;
    const std::uintptr_t page = PageSize();
    const auto start = reinterpret_cast<std::uintptr_t>(address);
    // Rounds the first and the last written byte down to their pages. With 4096-byte pages, 5
    // bytes at 0x1FFE end at 0x2002, so first is 0x1000 and last is 0x2000, and both pages must be
    // lifted.
    const std::uintptr_t first = start & ~(page - 1);
    const std::uintptr_t last = (start + size - 1) & ~(page - 1);
    std::vector<std::pair<std::uintptr_t, int>> pages;
    // Looks up every page before any protection changes, so an unmapped page ends the call with
    // nothing to undo.
    for (std::uintptr_t p = first; p <= last; p += page) {
        const auto prot = ProtectionIn(maps, p);
        if (!prot) return false;
        pages.emplace_back(p, *prot);
    }
    std::size_t lifted = 0;
    bool ok = true;
    for (const auto& [p, prot] : pages) {
        // Adds access rather than replacing it, because this very code may run from the page.
        // Pages that are already writable skip mprotect but still count, which keeps lifted equal
        // to the number of leading entries of pages that were handled.
        if ((prot & PROT_WRITE) == 0 &&
            mprotect(reinterpret_cast<void*>(p), page, prot | PROT_WRITE | PROT_READ) != 0) {
            ok = false;
            break;
        }
        ++lifted;
    }
    if (ok) std::memcpy(address, source, size);
    // Runs after a failed lift too: only the pages before the failing one are put back.
    for (std::size_t i = 0; i < lifted; ++i)
        if ((pages[i].second & PROT_WRITE) == 0)
            mprotect(reinterpret_cast<void*>(pages[i].first), page, pages[i].second);
    if (ok) __builtin___clear_cache(static_cast<char*>(address), static_cast<char*>(address) + size);
    return ok;
}

bool WriteJumpAt(void* at, const void* target) {
    // The processor counts the displacement from the end of the 5-byte jump: at 0x1000, a target
    // of 0x1100 gives 0xFB.
    const std::int64_t displacement = reinterpret_cast<std::intptr_t>(target) - (reinterpret_cast<std::intptr_t>(at) + 5);
    if (!FitsRel32(displacement)) return false;
    std::uint8_t jump[5] = {0xE9};
    const auto rel = static_cast<std::int32_t>(displacement);
    std::memcpy(jump + 1, &rel, 4);
    return WriteCodeBytes(at, jump, sizeof jump);
}

}  // namespace tracing
