// Reading ".debug_aranges" (DWARF 2 to 5: every version keeps the set format of version 2).
#include "tracing/debuginfo/address_ranges.h"

#include <algorithm>

namespace tracing {

namespace {

// Little-endian fields of the section, each read only inside [at, end).
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    // A field that would cross end leaves at and value untouched. The room is tested as end - at,
    // once at > end is ruled out, so nothing overflows; width must not exceed 8.
    bool Read(std::size_t& at, std::size_t width, std::uint64_t& value, std::size_t end) const {
        if (end > size_ || at > end || end - at < width) return false;
        value = 0;
        for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t(data_[at + i]) << (8 * i);
        at += width;
        return true;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

}  // namespace

// Damage in one set also discards the ranges gathered from earlier sets, so the result is never a
// silently shortened list.
UnitAddressRanges UnitAddressRanges::Read(const std::uint8_t* data, std::size_t size) {
    UnitAddressRanges out;
    if (data == nullptr) return out;
    const Reader r(data, size);
    for (std::size_t at = 0; at < size;) {
        const std::size_t setStart = at;
        std::uint64_t length = 0, version = 0, unit = 0, addressSize = 0, segmentSize = 0;
        std::size_t offsetSize = 4;
        if (!r.Read(at, 4, length, size)) return {};
        // The escape for 64-bit DWARF: the real length follows in 8 bytes, and the unit offset
        // widens to 8 as well.
        if (length == 0xFFFFFFFFu) {
            offsetSize = 8;
            if (!r.Read(at, 8, length, size)) return {};
        } else if (length >= 0xFFFFFFF0u) {
            return {};
        }
        // Compared with what is left, so that setEnd can neither wrap nor pass the section.
        if (length > size - at) return {};
        const std::size_t setEnd = at + static_cast<std::size_t>(length);
        if (!r.Read(at, 2, version, setEnd) || !r.Read(at, offsetSize, unit, setEnd) ||
            !r.Read(at, 1, addressSize, setEnd) || !r.Read(at, 1, segmentSize, setEnd))
            return {};
        if (version == 2 && (addressSize == 4 || addressSize == 8) && segmentSize == 0) {
            // The pairs start at a multiple of their size from the set's start.
            const std::size_t pair = 2 * static_cast<std::size_t>(addressSize);
            // A 32-bit set has a 12-byte header; with 8-byte addresses a pair is 16 bytes, so
            // reading resumes at setStart + 16. If this passes setEnd, the next Read fails and the
            // set adds nothing.
            at = setStart + (at - setStart + pair - 1) / pair * pair;
            for (std::uint64_t start = 0, bytes = 0; r.Read(at, addressSize, start, setEnd);) {
                if (!r.Read(at, addressSize, bytes, setEnd)) return {};
                if (start == 0 && bytes == 0) break;
                // Empty ranges and those whose end would wrap past 64 bits are dropped.
                if (bytes != 0 && start + bytes > start) out.ranges_.push_back({start, start + bytes, unit});
            }
        }
        // Skips padding after the terminator and the whole body of an unsupported set.
        at = setEnd;
    }
    std::sort(out.ranges_.begin(), out.ranges_.end(),
              [](const UnitAddressRange& a, const UnitAddressRange& b) { return a.start < b.start; });
    out.endsBefore_.reserve(out.ranges_.size());
    // For [0x10,0x50), [0x20,0x30), [0x40,0x60) the entries become 0, 0x50, 0x50: a range's own
    // end is not counted.
    std::uint64_t largest = 0;
    for (const UnitAddressRange& range : out.ranges_) {
        out.endsBefore_.push_back(largest);
        largest = std::max(largest, range.end);
    }
    return out;
}

std::optional<std::uint64_t> UnitAddressRanges::UnitOf(std::uint64_t address) const {
    // The last range starting at or before the address.
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), address,
                               [](std::uint64_t a, const UnitAddressRange& range) { return a < range.start; });
    if (it == ranges_.begin()) return std::nullopt;
    --it;
    const std::size_t index = static_cast<std::size_t>(it - ranges_.begin());
    if (address >= it->end) return std::nullopt;
    // An earlier range reaching over the address as well: two units claim it, and libdw decides.
    if (endsBefore_[index] > address) {
        // With those ranges, 0x45 lies in the third and also in the first; the answer stands only
        // if both name the same unit.
        for (std::size_t i = index; i-- > 0;)
            if (ranges_[i].end > address && ranges_[i].unit != it->unit) return std::nullopt;
    }
    return it->unit;
}

}  // namespace tracing
