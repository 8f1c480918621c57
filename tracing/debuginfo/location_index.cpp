// Writing and reading a module's location index (see location_index.h for the file's layout).
#include "tracing/debuginfo/location_index.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <unordered_map>

namespace tracing {

namespace {

// Builds and reads a compact binary index that maps code offsets to unit, procedure, source file
// and line. The writer turns sorted ranges into a gapless sequence, then lays out a header, a
// sparse table, the full table of starts, fixed-size records and a pool of zero-terminated
// strings. The reader works directly on those bytes, either supplied by the caller or mapped from
// a file. Its header check must succeed before a lookup, because it sets the table positions and
// counts on which lookups rely. A lookup narrows to a block through the sparse table, searches the
// starts within it, then decodes one record.
constexpr char kMagic[8] = {'K', 'V', 'L', 'O', 'C', 'I', 'D', 'X'};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kBuildIdRoom = 64;
// magic, version, build-id size, build-id, range count, strings size, sparse step, spare
constexpr std::size_t kHeaderSize = 8 + 4 + 4 + kBuildIdRoom + 8 + 8 + 4 + 4;
constexpr std::uint32_t kSparseStep = 512;  // a block of starts is one page of the file
constexpr std::size_t kRecordSize = 5 * 4;
// Marks a record that names nothing. It also caps the string pool, so no real string offset can
// equal it.
constexpr std::uint32_t kNoUnit = std::numeric_limits<std::uint32_t>::max();

template <class T>
void Put(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));  // the machines this runs on are little-endian
    out.append(bytes, sizeof(T));
}

// Copies the bytes out instead of casting the pointer, since the address need not be aligned for
// T.
template <class T>
T Get(const std::uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

}  // namespace

// Ranges are half-open and must come sorted, non-empty and without overlap; anything else throws.
// Touching ranges are fine.
std::string LocationIndexBytes(std::string_view buildId, const std::vector<IndexedRange>& ranges) {
    if (buildId.size() > kBuildIdRoom) throw std::invalid_argument("location index: build-id too long");
    // The ranges with the gaps between them filled by ranges that name nothing.
    std::vector<const IndexedRange*> all;
    std::vector<IndexedRange> gaps;
    // The list built below keeps pointers into this vector, so it must never reallocate. There is
    // at most one gap before each range, so this capacity is enough.
    gaps.reserve(ranges.size());
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (ranges[i].end <= ranges[i].start) throw std::invalid_argument("location index: empty range");
        if (i > 0 && ranges[i].start < ranges[i - 1].end)
            throw std::invalid_argument("location index: ranges unsorted or overlapping");
        // Ranges 10..20 and 30..40 get an unnamed range 20..30 between them. Each range then ends
        // where the next starts, which is why only starts need storing.
        if (i > 0 && ranges[i].start > ranges[i - 1].end) {
            gaps.push_back(IndexedRange{ranges[i - 1].end, ranges[i].start, false, {}});
            all.push_back(&gaps.back());
        }
        all.push_back(&ranges[i]);
    }
    const std::uint64_t count = all.size();

    std::string strings;
    std::unordered_map<std::string, std::uint32_t> stringOffsets;
    // Stores each distinct text once and returns its byte offset in the pool. If "ab" is the first
    // text it gets offset 0 and takes three bytes with its terminator, so the next new text gets
    // offset 3.
    auto stringOf = [&](const std::string& text) {
        auto [it, added] = stringOffsets.emplace(text, static_cast<std::uint32_t>(strings.size()));
        if (added) {
            strings.append(text);
            strings.push_back('\0');
            if (strings.size() >= kNoUnit) throw std::invalid_argument("location index: strings too large");
        }
        return it->second;
    };
    std::string records;
    records.reserve(count * kRecordSize);
    for (const IndexedRange* range : all) {
        const IndexedLocation& l = range->location;
        // For an unnamed range only the marker matters: a lookup stops at it and never reads the
        // zeros written in the other fields.
        Put<std::uint32_t>(records, range->named ? stringOf(l.Unit) : kNoUnit);
        Put<std::uint32_t>(records, range->named ? stringOf(l.Procedure) : 0);
        Put<std::uint32_t>(records, range->named ? stringOf(l.SourceFile) : 0);
        Put<std::int32_t>(records, range->named ? l.LineNo : 0);
        Put<std::int32_t>(records, range->named ? l.ProcLineOffset : 0);
    }

    std::string out(kMagic, sizeof kMagic);
    Put<std::uint32_t>(out, kVersion);
    Put<std::uint32_t>(out, static_cast<std::uint32_t>(buildId.size()));
    out.append(buildId);
    // Pads the build-id to its full room so that the fields after it stay at fixed positions,
    // whatever the id's length.
    out.append(kBuildIdRoom - buildId.size(), '\0');
    Put<std::uint64_t>(out, count);
    Put<std::uint64_t>(out, strings.size());
    Put<std::uint32_t>(out, kSparseStep);
    Put<std::uint32_t>(out, 0);
    // The starts, and after them the end of the last range; the sparse table holds every step-th of them.
    std::vector<std::uint64_t> starts;
    starts.reserve(count + 1);
    for (const IndexedRange* range : all) starts.push_back(range->start);
    // The extra entry bounds the last range. With no ranges it is 0, so both tables still hold one
    // entry and the size check on reading still adds up.
    starts.push_back(all.empty() ? 0 : all.back()->end);
    for (std::size_t i = 0; i < starts.size(); i += kSparseStep) Put<std::uint64_t>(out, starts[i]);
    for (std::uint64_t start : starts) Put<std::uint64_t>(out, start);
    out += records;
    out += strings;
    return out;
}

// Takes no copy: the caller's bytes must outlive the index. Unlike opening by file name, this
// accepts whatever build-id the header holds.
std::unique_ptr<LocationIndex> LocationIndex::FromBytes(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<LocationIndex> index(new LocationIndex);
    index->data_ = data;
    index->size_ = size;
    if (data == nullptr || !index->ReadHeader()) return nullptr;
    return index;
}

std::unique_ptr<LocationIndex> LocationIndex::Open(const std::string& file, std::string_view buildId) {
    std::unique_ptr<LocationIndex> index(new LocationIndex);
    index->file_ = MappedFile(file);
    index->data_ = index->file_.Data();
    index->size_ = index->file_.Size();
    // The header must be read before the comparison, as that is what fills the stored build-id. A
    // mismatch gives null, so an index made for another build is not used.
    if (index->file_.Empty() || !index->ReadHeader() || index->buildId_ != buildId) return nullptr;
    return index;
}

// Returns false on the first thing that does not fit, and sets the table positions only once the
// sizes add up exactly.
bool LocationIndex::ReadHeader() {
    if (size_ < kHeaderSize || std::memcmp(data_, kMagic, sizeof kMagic) != 0) return false;
    if (Get<std::uint32_t>(data_ + 8) != kVersion) return false;
    const std::uint32_t idSize = Get<std::uint32_t>(data_ + 12);
    if (idSize > kBuildIdRoom) return false;
    // A view into the data, not a copy, so it is valid only as long as those bytes are.
    buildId_ = std::string_view(reinterpret_cast<const char*>(data_ + 16), idSize);
    std::size_t at = 16 + kBuildIdRoom;
    count_ = Get<std::uint64_t>(data_ + at);
    stringsSize_ = Get<std::uint64_t>(data_ + at + 8);
    step_ = Get<std::uint32_t>(data_ + at + 16);
    // The step is taken from the file and divides the count below, so zero has to be refused
    // first.
    if (step_ == 0) return false;
    // Each part's size, checked against the file's before any is multiplied out.
    const std::size_t room = size_ - kHeaderSize;
    // Each range needs at least 28 bytes, 8 for its start and 20 for its record. Bounding the
    // count this way keeps the products below from wrapping round and passing the size check by
    // accident.
    if (count_ > room / (8 + kRecordSize) || stringsSize_ > room) return false;
    // With 1300 ranges and a step of 512 there are 1301 starts, and entries 0, 512 and 1024 are
    // sampled: 1300 / 512 + 1 = 3.
    sparseCount_ = count_ / step_ + 1;  // of the count + 1 starts
    const std::uint64_t needed = sparseCount_ * 8 + (count_ + 1) * 8 + count_ * kRecordSize + stringsSize_;
    // Demands an exact match, so both a truncated file and one with trailing bytes are refused.
    if (needed != room) return false;
    sparseAt_ = kHeaderSize;
    startsAt_ = sparseAt_ + static_cast<std::size_t>(sparseCount_) * 8;
    recordsAt_ = startsAt_ + static_cast<std::size_t>(count_ + 1) * 8;
    stringsAt_ = recordsAt_ + static_cast<std::size_t>(count_) * kRecordSize;
    return true;
}

bool LocationIndex::String(std::uint32_t offset, std::string& out) const {
    if (offset >= stringsSize_) return false;
    const auto* start = data_ + stringsAt_ + offset;
    // The search for the terminator is limited to the rest of the pool, so an unterminated last
    // string fails instead of running past the data.
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(start, 0, stringsSize_ - offset));
    if (end == nullptr) return false;
    out.assign(reinterpret_cast<const char*>(start), static_cast<std::size_t>(end - start));
    return true;
}

// Returns false for an offset outside the indexed span, in an unnamed gap, or with an unreadable
// string; the caller's location is then left unchanged.
bool LocationIndex::Find(std::uint64_t offset, IndexedLocation& location) const {
    if (count_ == 0) return false;
    auto start = [&](std::uint64_t i) { return Get<std::uint64_t>(data_ + startsAt_ + i * 8); };
    // The entry at the count is the end of the last range, so an offset equal to it is already
    // outside.
    if (offset < start(0) || offset >= start(count_)) return false;
    // The block: the last sparse entry at or before the offset; then the last start in it at or before it.
    // A damaged file gives a wrong range, never a read outside it: every index stays in its table.
    std::uint64_t low = 0, high = sparseCount_ - 1;
    while (low < high) {
        // Rounds up: with low 0 and high 1 it picks 1. Rounding down would pick 0 again, and
        // setting low to it would loop forever.
        const std::uint64_t middle = high - (high - low) / 2;
        if (Get<std::uint64_t>(data_ + sparseAt_ + middle * 8) <= offset)
            low = middle;
        else
            high = middle - 1;
    }
    std::uint64_t first = low * step_;
    // The last block may be short: with 1300 ranges, block 2 covers 1024 to 1299, not 1535.
    std::uint64_t last = std::min<std::uint64_t>(first + step_, count_) - 1;
    // When the count is a multiple of the step, the last sparse entry is the end value and its
    // block holds no range. Sorted starts never lead there, but damaged ones can.
    if (first > last) return false;
    while (first < last) {
        const std::uint64_t middle = last - (last - first) / 2;
        if (start(middle) <= offset)
            first = middle;
        else
            last = middle - 1;
    }
    const std::uint8_t* record = data_ + recordsAt_ + first * kRecordSize;
    const std::uint32_t unit = Get<std::uint32_t>(record);
    if (unit == kNoUnit) return false;
    // Filled separately and moved out only when all three strings were read, so a failure midway
    // leaves no half-written result.
    IndexedLocation found;
    if (!String(unit, found.Unit) || !String(Get<std::uint32_t>(record + 4), found.Procedure) ||
        !String(Get<std::uint32_t>(record + 8), found.SourceFile))
        return false;
    found.LineNo = Get<std::int32_t>(record + 12);
    found.ProcLineOffset = Get<std::int32_t>(record + 16);
    location = std::move(found);
    return true;
}

}  // namespace tracing
