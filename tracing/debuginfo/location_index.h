// A module's locations written out once, at build time: for each address range of its code, the unit,
// procedure, line, line offset and source file that the DWARF source names there. A report reads the file
// where it lies (mapped) and finds an address by two binary searches, instead of libdw reading the unit
// headers, abbreviations and line programs of a large library the first time a process names its code.
//
// The file: a header (magic, version, the build-id of the module it describes, the counts), then a
// sparse table of every 512th range start, the starts of all ranges and the end of the last, one
// record per range (string offsets of unit, procedure and source file, line, line offset; a range with
// no location has no unit), and the strings, each ended by a zero byte. Offsets count from the module's
// base (the address its ELF header is loaded at). Fields are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tracing/util/mapped_file.h"

namespace tracing {

// What the index keeps of a location: the DWARF source's names of an address, without the address.
struct IndexedLocation {
    std::string Unit;
    std::string Procedure;
    std::string SourceFile;
    std::int32_t LineNo = 0;
    std::int32_t ProcLineOffset = 0;
    bool operator==(const IndexedLocation&) const = default;
};

// One range of the module's code and what is named there; named false for code the debug data names
// nothing at (its location is then ignored).
struct IndexedRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // one past the last byte
    bool named = false;
    IndexedLocation location;
};

// The file's bytes for the module of BUILD_ID (its raw bytes): RANGES sorted by start and not
// overlapping; gaps between them are written as ranges with no location. Throws std::invalid_argument
// for unsorted or overlapping ranges or a build-id longer than the header holds.
std::string LocationIndexBytes(std::string_view buildId, const std::vector<IndexedRange>& ranges);

class LocationIndex {
public:
    // Maps FILE when it is an index of this version for BUILD_ID; null otherwise.
    static std::unique_ptr<LocationIndex> Open(const std::string& file, std::string_view buildId);
    // Reads an index held in memory (which must outlive it); null when the bytes are not one. Nothing
    // beyond the header is checked in advance: each lookup checks what it reads.
    static std::unique_ptr<LocationIndex> FromBytes(const std::uint8_t* data, std::size_t size);

    LocationIndex(const LocationIndex&) = delete;
    LocationIndex& operator=(const LocationIndex&) = delete;

    // The location at OFFSET from the module's base; false when the index names nothing there or what it
    // would read is damaged.
    bool Find(std::uint64_t offset, IndexedLocation& location) const;
    std::string_view BuildId() const { return buildId_; }

private:
    LocationIndex() = default;
    bool ReadHeader();
    bool String(std::uint32_t offset, std::string& out) const;

    MappedFile file_;  // when the index maps a file
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::string_view buildId_;
    std::uint64_t count_ = 0;
    std::uint32_t step_ = 0;
    std::size_t sparseAt_ = 0, startsAt_ = 0, recordsAt_ = 0, stringsAt_ = 0;
    std::uint64_t sparseCount_ = 0, stringsSize_ = 0;
};

}  // namespace tracing
