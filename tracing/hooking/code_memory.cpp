// Safe reads through process_vm_readv, protections from /proc/self/maps, and
// code writes under a temporarily lifted protection.
#include "tracing/hooking/code_memory.h"

#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace tracing {

namespace {

std::uintptr_t PageSize() {
    static const std::uintptr_t size = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    return size;
}

using Mapping = MemoryRegion;

std::optional<int> ProtectionIn(const std::vector<Mapping>& maps, std::uintptr_t address) {
    for (const Mapping& m : maps)
        if (address >= m.start && address < m.end) return m.prot;
    return std::nullopt;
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
        unsigned long start = 0, end = 0;
        char perms[5] = {};
        int nameAt = 0;
        if (std::sscanf(line, "%lx-%lx %4s %*s %*s %*s %n", &start, &end, perms, &nameAt) < 3) continue;
        MemoryRegion region{start, end, 0, {}};
        if (perms[0] == 'r') region.prot |= PROT_READ;
        if (perms[1] == 'w') region.prot |= PROT_WRITE;
        if (perms[2] == 'x') region.prot |= PROT_EXEC;
        if (nameAt > 0) {
            region.name = line + nameAt;
            while (!region.name.empty() && (region.name.back() == '\n' || region.name.back() == ' '))
                region.name.pop_back();
        }
        const bool complete = std::strchr(line, '\n') != nullptr;
        result.push_back(std::move(region));
        // A line longer than the buffer: skip its rest.
        if (!complete)
            while (std::fgets(line, sizeof line, maps) != nullptr && std::strchr(line, '\n') == nullptr) {
            }
    }
    std::fclose(maps);
    return result;
}

std::size_t ReadMemory(const void* address, void* out, std::size_t size) {
    if (size == 0) return 0;
    // One remote element per page: a partial transfer then stops exactly at the
    // first unreadable page.
    const std::uintptr_t page = PageSize();
    std::size_t done = 0;
    auto from = reinterpret_cast<std::uintptr_t>(address);
    auto* to = static_cast<char*>(out);
    while (done < size) {
        constexpr int kBatch = 16;
        iovec local[kBatch], remote[kBatch];
        int count = 0;
        std::size_t batchBytes = 0;
        while (count < kBatch && done + batchBytes < size) {
            const std::uintptr_t at = from + done + batchBytes;
            std::size_t chunk = page - (at & (page - 1));
            if (chunk > size - done - batchBytes) chunk = size - done - batchBytes;
            local[count] = {to + done + batchBytes, chunk};
            remote[count] = {reinterpret_cast<void*>(at), chunk};
            batchBytes += chunk;
            ++count;
        }
        const ssize_t got = process_vm_readv(getpid(), local, count, remote, count, 0);
        if (got <= 0) return done;
        done += static_cast<std::size_t>(got);
        if (static_cast<std::size_t>(got) < batchBytes) return done;
    }
    return done;
}

bool WriteCodeBytes(void* address, const void* source, std::size_t size) {
    if (size == 0) return true;
    const std::uintptr_t page = PageSize();
    const auto start = reinterpret_cast<std::uintptr_t>(address);
    const std::uintptr_t first = start & ~(page - 1);
    const std::uintptr_t last = (start + size - 1) & ~(page - 1);
    const std::vector<Mapping> maps = ReadMemoryRegions();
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

const void* SkipImportJump(const void* address) {
    std::uint8_t code[16];
    const std::size_t got = ReadMemory(address, code, sizeof code);
    std::size_t at = 0;
    if (got >= 4 && code[0] == 0xF3 && code[1] == 0x0F && code[2] == 0x1E && code[3] == 0xFA) at = 4;  // ENDBR64
    if (at < got && code[at] == 0xF2) ++at;                                                             // BND
    if (at + 6 > got || code[at] != 0xFF || code[at + 1] != 0x25) return address;
    std::int32_t rel;
    std::memcpy(&rel, code + at + 2, 4);
    const auto cell = reinterpret_cast<std::uintptr_t>(address) + at + 6 + static_cast<std::intptr_t>(rel);
    const void* target = nullptr;
    if (ReadMemory(reinterpret_cast<const void*>(cell), &target, sizeof target) != sizeof target) return address;
    return target;
}

}  // namespace tracing
