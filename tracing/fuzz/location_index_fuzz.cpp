// Fuzzes the reader of a module's location index: the input is the file's bytes; the index is read and
// a spread of offsets, among them the input's own first words, looked up. A crash, leak, hang or read past
// the input is a finding.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tracing/debuginfo/location_index.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto index = tracing::LocationIndex::FromBytes(data, size);
    if (!index) return 0;
    std::size_t named = 0;
    tracing::IndexedLocation location;
    for (std::uint64_t offset : {0ull, 1ull, 0x10ull, 0x1000ull, 0x26380ull, 0xFFFFFFFFull, ~0ull})
        named += index->Find(offset, location) ? location.Unit.size() + location.SourceFile.size() : 0;
    for (std::size_t at = 0; at + 8 <= size && at < 512; at += 8) {
        std::uint64_t offset = 0;
        std::memcpy(&offset, data + at, 8);
        for (std::uint64_t near : {offset, offset - 1, offset + 1})
            named += index->Find(near, location) ? location.Procedure.size() : 0;
    }
    // Kept, so the lookups are not optimised away; libFuzzer reserves return values other than 0 and -1.
    static volatile std::size_t sink;
    sink = named;
    (void)sink;
    return 0;
}
