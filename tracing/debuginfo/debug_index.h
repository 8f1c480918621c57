// The lookup index of a module's debug data, written after linking beside the library data block (the
// ELF section ".VnINDEX"; tracing_make_debug_block --index). The block's debug part is then packed in
// pieces, each starting afresh at a unit's header (zlib full flushes: the part stays one ordinary zlib
// stream that any reader inflates whole), and the index says where each piece starts, packed and plain,
// and where each unit lies, sorted by code offset. A module with an index is read at its load without its
// debug part (nothing is inflated, nothing of megabytes is read); a lookup finds its unit in the index, in
// the module's file mapped into memory, and inflates the one piece that holds it.
//
// Index layout (all integers 32-bit little-endian):
//   magic "VnIX", format 1, the debug part's offset in the block section and its packed size, the part's
//   last 4 bytes (its Adler-32: the index names the part it was made for), D (the debug data's size),
//   the piece count N, the unit count U, the run count R; then N pieces {plain offset in the part's content
//   (its 4-byte D first), packed offset in the part}; then the U units' header offsets in the debug data,
//   in the data's order; then R runs {first code offset, unit (0xFFFFFFFF: none)} sorted by offset: the
//   unit the sequential walk of the units chooses for each code offset, worked out when the index is
//   written, so that a lookup is one binary search whatever the order of the units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tracing/util/mapped_file.h"

namespace tracing {

inline constexpr const char* kDebugIndexSectionName = ".VnINDEX";
inline constexpr std::uint32_t kDebugIndexMagic = 0x58496E56;  // "VnIX"
inline constexpr std::uint32_t kDebugIndexFormat = 1;
// A piece ends at the first unit header after this many plain bytes.
inline constexpr std::size_t kDebugPieceBytes = 32 * 1024;

// Where a unit of debug data lies: its header's offset in the data and its code range.
struct DebugUnitPlace {
    std::uint32_t headerAt = 0;
    std::uint32_t start = 0;
    std::uint32_t size = 0;
};
// The units of debug data at the library's version, in their order; EDataBlockError when it breaks off.
std::vector<DebugUnitPlace> DebugUnitPlaces(const std::uint8_t* data, std::size_t size);

// The debug part of a section block (4 bytes D, then the debug data) packed in pieces, with its index.
// partAt is where the part will start in the section.
struct PackedDebugPart {
    std::vector<std::uint8_t> packed;
    std::vector<std::uint8_t> index;
};
PackedDebugPart PackDebugPart(const std::vector<std::uint8_t>& debugData, std::uint32_t partAt);

// The index of a module file, with the file mapped into memory.
class TDebugDataIndex {
public:
    // The index of the file (its sections' places in the file, from the section headers) when it belongs
    // to the data block section; nullptr otherwise.
    static std::shared_ptr<TDebugDataIndex> Open(const std::string& fileName, std::uint64_t blockOffset,
                                                 std::uint64_t blockSize, std::uint64_t indexOffset,
                                                 std::uint64_t indexSize);
    ~TDebugDataIndex();
    TDebugDataIndex(const TDebugDataIndex&) = delete;
    TDebugDataIndex& operator=(const TDebugDataIndex&) = delete;

    // Where the debug part starts in the block section: the bytes before it are the block's head.
    std::uint32_t PartAt() const { return partAt_; }
    // The block section's head (its bytes before the debug part).
    const std::uint8_t* BlockHead() const { return block_; }

    // The unit that holds the code offset as the sequential walk of the units chooses it: the first one
    // holding it, or the last of those after it (starting inside its range) that also hold it (the
    // innermost); false when none does.
    bool FindUnit(std::uint64_t offset, std::uint32_t& unit) const;
    // The piece that holds the unit's header, and the header's offset in the piece's plain bytes.
    void PieceOfUnit(std::uint32_t unit, std::uint32_t& piece, std::size_t& headerAt) const;
    // The piece's plain bytes; EDataBlockError when its packed bytes are damaged.
    std::vector<std::uint8_t> InflatePiece(std::uint32_t piece) const;

private:
    TDebugDataIndex() = default;
    std::uint32_t U32(const std::uint8_t* p) const;
    std::uint32_t UnitField(std::uint32_t unit, int field) const;

    MappedFile file_;
    const std::uint8_t* block_ = nullptr;  // the block section
    const std::uint8_t* index_ = nullptr;  // the index section
    std::uint32_t partAt_ = 0, partSize_ = 0, debugSize_ = 0, pieces_ = 0, units_ = 0, runs_ = 0;
};

}  // namespace tracing
