// Writing the process's own code and read-only tables: the page protection is
// lifted for the time of the write and put back. (Fault-free reads and
// SkipImportJump are the general helpers' tracing/util/memory.h.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tracing/util/memory_map.h"  // MemoryRegion, ReadMemoryRegions

namespace tracing {

// Writes `size` bytes over code or read-only data at `address`: the pages get
// write access in addition to what they have (so running code stays
// executable), the bytes are copied, the previous protection is put back and
// the instruction cache is synchronised. False when a page is not mapped or
// its protection cannot be changed; nothing is written then.
bool WriteCodeBytes(void* address, const void* source, std::size_t size);
// The same with the protections taken from `regions` (ReadMemoryRegions of a
// moment when no other thread changes them), for a caller that writes several
// places in a row: /proc/self/maps is read once, not for each write.
bool WriteCodeBytes(void* address, const void* source, std::size_t size, const std::vector<MemoryRegion>& regions);

// Writes a 5-byte relative jump (E9 rel32) at `at`; false when `target` is
// beyond the reach of a 32-bit displacement or the write fails.
bool WriteJumpAt(void* at, const void* target);

// True when `displacement` fits a signed 32-bit field.
constexpr bool FitsRel32(std::int64_t displacement) {
    return displacement >= INT32_MIN && displacement <= INT32_MAX;
}

}  // namespace tracing
