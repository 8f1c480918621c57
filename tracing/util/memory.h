// Memory questions the exception processing asks about addresses that may be
// damaged or unmapped, answered without ever faulting: every read goes through
// process_vm_readv on the own process, which reports an unreadable page as a
// short count instead of a signal.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tracing {

// The size of a memory page.
std::uintptr_t PageSize();
// Copies size bytes from address; false (nothing promised about out) when any is unreadable.
bool SafeReadMemory(const void* address, void* out, std::size_t size);
// Copies the readable start of the range: the number of bytes copied, which stops
// at the first unreadable page.
std::size_t ReadMemoryPrefix(const void* address, void* out, std::size_t size);
// The number of readable bytes from address, counted in whole pages while fewer
// than size bytes are covered: 0 when any page of the range cannot be read,
// else at least size (the range rounded up to its last page's end).
std::size_t ReadableRangeSize(const void* address, std::size_t size);
bool IsMemoryReadable(const void* address, std::size_t size);

// When the code at address is an indirect jump through a memory cell (FF 25: a
// PLT stub's rip-relative form, also behind endbr64 and a bnd prefix), and both
// the code and the cell are readable, the address the cell holds; else address.
const void* SkipImportJump(const void* address);

}  // namespace tracing
