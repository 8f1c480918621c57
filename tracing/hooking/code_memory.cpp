// Protections from /proc/self/maps, and code writes under a temporarily lifted
// protection.
#include "tracing/hooking/code_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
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

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// One line of the maps file, "start-end perms offset device inode   name", read field by field: the
// start-up reads the file several times, and sscanf's format interpretation cost more than the rest.
bool ParseMapsLine(const char* line, MemoryRegion& region) {
    const char* const stop = line + std::strlen(line);
    unsigned long start = 0, end = 0;
    auto [afterStart, startError] = std::from_chars(line, stop, start, 16);
    if (startError != std::errc() || afterStart == stop || *afterStart != '-') return false;
    auto [afterEnd, endError] = std::from_chars(afterStart + 1, stop, end, 16);
    if (endError != std::errc()) return false;
    const char* p = afterEnd;
    while (p != stop && Blank(*p)) ++p;
    const char* perms = p;
    while (p != stop && !Blank(*p)) ++p;
    if (p == perms) return false;
    region.start = start;
    region.end = end;
    region.prot = 0;
    if (perms[0] == 'r') region.prot |= PROT_READ;
    if (p - perms > 1 && perms[1] == 'w') region.prot |= PROT_WRITE;
    if (p - perms > 2 && perms[2] == 'x') region.prot |= PROT_EXEC;
    // Offset, device and inode; the name follows, when the line has one.
    for (int field = 0; field < 3; ++field) {
        while (p != stop && Blank(*p)) ++p;
        if (p == stop) return true;
        while (p != stop && !Blank(*p)) ++p;
    }
    while (p != stop && Blank(*p)) ++p;
    const char* nameEnd = stop;
    while (nameEnd != p && (nameEnd[-1] == '\n' || nameEnd[-1] == ' ')) --nameEnd;
    region.name.assign(p, nameEnd);
    return true;
}

}  // namespace

// Read with stdio, not streams, so that it works from code that runs early or
// on a small stack.
std::vector<MemoryRegion> ReadMemoryRegions() {
    std::vector<MemoryRegion> result;
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (maps == nullptr) return result;
    char line[512];
    while (std::fgets(line, sizeof line, maps) != nullptr) {
        const bool complete = std::strchr(line, '\n') != nullptr;
        MemoryRegion region{0, 0, 0, {}};
        if (!ParseMapsLine(line, region)) continue;
        result.push_back(std::move(region));
        // A line longer than the buffer: skip its rest.
        if (!complete)
            while (std::fgets(line, sizeof line, maps) != nullptr && std::strchr(line, '\n') == nullptr) {
            }
    }
    std::fclose(maps);
    return result;
}

bool WriteCodeBytes(void* address, const void* source, std::size_t size) {
    if (size == 0) return true;
    return WriteCodeBytes(address, source, size, ReadMemoryRegions());
}

bool WriteCodeBytes(void* address, const void* source, std::size_t size, const std::vector<MemoryRegion>& maps) {
    if (size == 0) return true;
    const std::uintptr_t page = PageSize();
    const auto start = reinterpret_cast<std::uintptr_t>(address);
    const std::uintptr_t first = start & ~(page - 1);
    const std::uintptr_t last = (start + size - 1) & ~(page - 1);
    std::vector<std::pair<std::uintptr_t, int>> pages;
    for (std::uintptr_t p = first; p <= last; p += page) {
        const auto prot = ProtectionIn(maps, p);
        if (!prot) return false;
        pages.emplace_back(p, *prot);
    }
    std::size_t lifted = 0;
    bool ok = true;
    for (const auto& [p, prot] : pages) {
        if ((prot & PROT_WRITE) == 0 &&
            mprotect(reinterpret_cast<void*>(p), page, prot | PROT_WRITE | PROT_READ) != 0) {
            ok = false;
            break;
        }
        ++lifted;
    }
    if (ok) std::memcpy(address, source, size);
    for (std::size_t i = 0; i < lifted; ++i)
        if ((pages[i].second & PROT_WRITE) == 0)
            mprotect(reinterpret_cast<void*>(pages[i].first), page, pages[i].second);
    if (ok) __builtin___clear_cache(static_cast<char*>(address), static_cast<char*>(address) + size);
    return ok;
}

bool WriteJumpAt(void* at, const void* target) {
    const std::int64_t displacement = reinterpret_cast<std::intptr_t>(target) - (reinterpret_cast<std::intptr_t>(at) + 5);
    if (!FitsRel32(displacement)) return false;
    std::uint8_t jump[5] = {0xE9};
    const auto rel = static_cast<std::int32_t>(displacement);
    std::memcpy(jump + 1, &rel, 4);
    return WriteCodeBytes(at, jump, sizeof jump);
}

}  // namespace tracing
