// The process's mappings as the kernel lists them in a maps file (normally /proc/self/maps), one line a
// mapping: "start-end perms offset device inode   name".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tracing {

// A mapping of the process as the maps file lists it.
struct MemoryRegion {
    std::uintptr_t start, end;
    int prot;          // PROT_READ | PROT_WRITE | PROT_EXEC bits
    std::string name;  // file path, "[heap]", "[stack]"..., or empty
};

// One line of a maps file as read: the name is a view into the line (empty when the line has none).
struct MapsLine {
    std::uintptr_t start = 0, end = 0;
    int prot = 0;
    std::string_view name;
};

// Reads a maps line; false for a line of another shape.
bool ParseMapsLine(std::string_view line, MapsLine& mapping);

// Calls `visit` for each mapping of the maps file, in the file's order, until it returns false. False when
// the file cannot be opened. Read with stdio into a buffer on the stack, not with streams, so that it
// works from code that runs early or on a small stack; a name longer than the buffer holds is cut short.
bool ForEachMapping(const std::function<bool(const MapsLine&)>& visit, const std::string& mapsFile = "/proc/self/maps");

// Every mapping of the maps file; none when it cannot be read.
std::vector<MemoryRegion> ReadMemoryRegions(const std::string& mapsFile = "/proc/self/maps");

}  // namespace tracing
