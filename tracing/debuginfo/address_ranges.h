// The address ranges of a module's compile units as its ".debug_aranges" section lists them: the DWARF
// source finds the unit of an address here, by one binary search, before it asks libdw, whose own table
// of the same section costs milliseconds to build for a large library (it reads every unit's header).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tracing {

struct UnitAddressRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;   // one past the last byte
    std::uint64_t unit = 0;  // the unit header's offset in .debug_info
};

class UnitAddressRanges {
public:
    // The section's ranges; none at all when a set is cut short or its length is not DWARF's (the caller
    // then asks libdw). A set of another version, address or segment size is left out, and so are the
    // addresses it covers.
    static UnitAddressRanges Read(const std::uint8_t* data, std::size_t size);

    // The unit whose range holds the address; nullopt when none does or more than one does.
    std::optional<std::uint64_t> UnitOf(std::uint64_t address) const;
    bool Empty() const { return ranges_.empty(); }

private:
    std::vector<UnitAddressRange> ranges_;  // sorted by start
    std::vector<std::uint64_t> endsBefore_;  // the largest end of the ranges before each one
};

}  // namespace tracing
