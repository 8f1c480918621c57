// Per-module shared blocks: named byte blocks that copies of the library in
// other modules of the same process read. They live in a registry inside the
// process (nothing outlives a crashed process) and keep their stored layout:
// a 32-bit total size (of what follows plus these 4 bytes), then the content.
// The name is the process id as 8 and the module's base address as 16
// upper-case hexadecimal digits.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tracing {

std::string SharedBlockName(pid_t pid, const void* moduleHandle);

// Creates the block with contentSize zero bytes; an existing block keeps its
// stored size and bytes. Returns the content (without the size prefix).
std::vector<std::uint8_t> CreateSharedBlock(const std::string& name, std::size_t contentSize);
// Replaces the block with this content.
void WriteSharedBlock(const std::string& name, const std::vector<std::uint8_t>& content);
// Open only: the content of an existing block, nullopt when there is none.
std::optional<std::vector<std::uint8_t>> OpenSharedBlock(const std::string& name);
// The whole stored image (size prefix and content), for checks of the layout.
std::optional<std::vector<std::uint8_t>> SharedBlockImage(const std::string& name);
void CloseSharedBlock(const std::string& name);

}  // namespace tracing
