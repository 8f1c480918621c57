// Fuzzes the reader of a debug file's ".debug_aranges" section: the input is the section's bytes; the
// ranges are read and a spread of addresses, among them the input's own first words, looked up. A crash,
// leak, hang or read past the input is a finding.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tracing/debuginfo/address_ranges.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto ranges = tracing::UnitAddressRanges::Read(data, size);
    std::uint64_t unitSum = 0;
    for (std::uint64_t address : {0ull, 1ull, 0x1000ull, 0x26380ull, 0xFFFFFFFFull, ~0ull})
        if (const auto unit = ranges.UnitOf(address)) unitSum += *unit;
    for (std::size_t at = 0; at + 8 <= size && at < 256; at += 8) {
        std::uint64_t address = 0;
        std::memcpy(&address, data + at, 8);
        for (std::uint64_t near : {address, address - 1, address + 1})
            if (const auto unit = ranges.UnitOf(near)) unitSum += *unit;
    }
    // Kept, so the lookups are not optimised away; libFuzzer reserves return values other than 0 and -1.
    static volatile std::uint64_t sink;
    sink = unitSum;
    (void)sink;
    return 0;
}
