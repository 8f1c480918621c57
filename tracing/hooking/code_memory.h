// Reading and writing the process's own code and tables safely: reads never
// fault (they stop at the first unreadable byte), writes lift the page
// protection for the time of the write and put it back.
//
// ReadMemory and SkipImportJump are the small pieces of the general helpers
// the hooking needs; they are meant to be folded with the helpers' own
// versions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tracing {

// Copies up to `size` bytes from `address` into `out` and returns how many
// could be read: the count stops at the first byte that is not mapped readable.
std::size_t ReadMemory(const void* address, void* out, std::size_t size);

// A mapping of the process as /proc/self/maps lists it.
struct MemoryRegion {
    std::uintptr_t start, end;
    int prot;          // PROT_READ | PROT_WRITE | PROT_EXEC bits
    std::string name;  // file path, "[heap]", "[stack]"..., or empty
};
std::vector<MemoryRegion> ReadMemoryRegions();

// Writes `size` bytes over code or read-only data at `address`: the pages get
// write access in addition to what they have (so running code stays
// executable), the bytes are copied, the previous protection is put back and
// the instruction cache is synchronised. False when a page is not mapped or
// its protection cannot be changed; nothing is written then.
bool WriteCodeBytes(void* address, const void* source, std::size_t size);

// Writes a 5-byte relative jump (E9 rel32) at `at`; false when `target` is
// beyond the reach of a 32-bit displacement or the write fails.
bool WriteJumpAt(void* at, const void* target);

// When the code at `address` is an indirect jump through a memory cell (an
// import or PLT stub: FF 25 rel32, also after BND (F2) and ENDBR64 (F3 0F 1E FA)),
// and both the code and the cell are readable, the address the cell holds;
// otherwise `address` itself.
const void* SkipImportJump(const void* address);

// True when `displacement` fits a signed 32-bit field.
constexpr bool FitsRel32(std::int64_t displacement) {
    return displacement >= INT32_MIN && displacement <= INT32_MAX;
}

}  // namespace tracing
