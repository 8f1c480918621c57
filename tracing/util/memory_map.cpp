/*
 * Turns the text of a maps file into address ranges, protection bits and names. ForEachMapping
 * reads line by line into a fixed stack buffer, has ParseMapsLine take each line apart and passes
 * the result to the visitor; lines that do not parse are skipped. Names are views into that
 * buffer, so they last only for the visit, and ReadMemoryRegions copies them into strings to keep
 * them.
 */
#include "tracing/util/memory_map.h"

#include <sys/mman.h>

#include <charconv>
#include <cstdio>
#include <cstring>

namespace tracing {

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

// Read field by field: the start-up reads the file several times, and sscanf's format interpretation cost
// more than the rest.
bool ParseMapsLine(std::string_view text, MapsLine& mapping) {
    const char* const line = text.data();
    const char* const stop = line + text.size();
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
    // Nothing is stored until both addresses and the permissions are found, so a false return
    // leaves mapping untouched.
    mapping.start = start;
    mapping.end = end;
    mapping.prot = 0;
    mapping.name = {};
    if (perms[0] == 'r') mapping.prot |= PROT_READ;
    if (p - perms > 1 && perms[1] == 'w') mapping.prot |= PROT_WRITE;
    if (p - perms > 2 && perms[2] == 'x') mapping.prot |= PROT_EXEC;
    // Offset, device and inode; the name follows, when the line has one.
    for (int field = 0; field < 3; ++field) {
        while (p != stop && Blank(*p)) ++p;
        if (p == stop) return true;
        while (p != stop && !Blank(*p)) ++p;
    }
    while (p != stop && Blank(*p)) ++p;
    // Only the end is trimmed, so a blank within a path stays part of the name.
    const char* nameEnd = stop;
    while (nameEnd != p && (nameEnd[-1] == '\n' || nameEnd[-1] == ' ')) --nameEnd;
    mapping.name = std::string_view(p, static_cast<std::size_t>(nameEnd - p));
    return true;
}

bool ForEachMapping(const std::function<bool(const MapsLine&)>& visit, const std::string& mapsFile) {
    FILE* maps = std::fopen(mapsFile.c_str(), "re");
    if (maps == nullptr) return false;
    char line[512];
    while (std::fgets(line, sizeof line, maps) != nullptr) {
        // A line that does not fit the buffer arrives without its newline. Its rest must be read
        // away, or it would be parsed as a line of its own.
        const bool complete = std::strchr(line, '\n') != nullptr;
        MapsLine mapping;
        if (ParseMapsLine(line, mapping) && !visit(mapping)) break;
        // A line longer than the buffer: skip its rest.
        if (!complete)
            while (std::fgets(line, sizeof line, maps) != nullptr && std::strchr(line, '\n') == nullptr) {
            }
    }
    std::fclose(maps);
    return true;
}

std::vector<MemoryRegion> ReadMemoryRegions(const std::string& mapsFile) {
    std::vector<MemoryRegion> result;
    ForEachMapping(
        [&](const MapsLine& m) {
            result.push_back({m.start, m.end, m.prot, std::string(m.name)});
            return true;
        },
        mapsFile);
    return result;
}

}  // namespace tracing
