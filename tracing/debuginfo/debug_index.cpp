// The lookup index of a module's debug data (see debug_index.h).
#include "tracing/debuginfo/debug_index.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "tracing/debuginfo/block_error.h"
#include "tracing/options/byte_stream.h"

namespace tracing {

namespace {

constexpr std::size_t kHeaderSize = 36;
constexpr std::size_t kPieceSize = 8;
constexpr std::size_t kUnitSize = 4;
constexpr std::size_t kRunSize = 8;
constexpr std::uint32_t kNoUnit = 0xFFFFFFFFu;

// The unit the sequential walk chooses for each address, as runs {first offset, unit (kNoUnit: none)}
// sorted by offset: the first unit in the data's order that holds the address, or the last of the units
// after it, up to the first that starts at or past its end, that also holds it.
std::vector<std::pair<std::uint32_t, std::uint32_t>> ChosenUnitRuns(const std::vector<DebugUnitPlace>& units) {
    auto end = [](const DebugUnitPlace& u) { return std::uint64_t{u.start} + u.size; };
    std::vector<std::uint64_t> points;
    for (const DebugUnitPlace& u : units)
        if (u.size > 0) points.insert(points.end(), {u.start, end(u)});
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    if (points.size() < 2) return {};
    const std::size_t pieces = points.size() - 1;  // [points[i], points[i + 1]): one answer each
    auto at = [&](std::uint64_t offset) {
        return static_cast<std::size_t>(std::lower_bound(points.begin(), points.end(), offset) - points.begin());
    };
    // The first holder: each unit in order takes the pieces of its range nobody took before (next[] skips
    // the taken ones).
    std::vector<std::uint32_t> first(pieces, kNoUnit);
    std::vector<std::size_t> next(pieces + 1);
    for (std::size_t i = 0; i <= pieces; ++i) next[i] = i;
    auto find = [&](std::size_t i) {
        std::size_t root = i;
        while (next[root] != root) root = next[root];
        while (next[i] != root) i = std::exchange(next[i], root);
        return root;
    };
    for (std::uint32_t u = 0; u < units.size(); ++u) {
        if (units[u].size == 0) continue;
        const std::size_t to = at(end(units[u]));
        for (std::size_t j = find(at(units[u].start)); j < to; j = find(j)) {
            first[j] = u;
            next[j] = j + 1;
        }
    }
    // Then the units after each first holder that start inside its range: the last one holding a piece wins.
    std::vector<std::uint32_t> chosen = first;
    std::vector<bool> isFirst(units.size(), false);
    for (std::uint32_t f : first)
        if (f != kNoUnit) isFirst[f] = true;
    for (std::uint32_t f = 0; f < units.size(); ++f) {
        if (!isFirst[f]) continue;
        for (std::uint32_t k = f + 1; k < units.size() && units[k].start < end(units[f]); ++k) {
            if (units[k].size == 0) continue;
            for (std::size_t j = at(units[k].start), to = at(end(units[k])); j < to; ++j)
                if (first[j] == f) chosen[j] = k;
        }
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
    for (std::size_t j = 0; j < pieces && points[j] < 0xFFFFFFFFu; ++j)
        if (runs.empty() || runs.back().second != chosen[j]) runs.emplace_back(static_cast<std::uint32_t>(points[j]), chosen[j]);
    if (points.back() < 0xFFFFFFFFu) runs.emplace_back(static_cast<std::uint32_t>(points.back()), kNoUnit);
    return runs;
}

std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Deflates the plain bytes, with a full flush before each cut, into one zlib stream; the packed offset of
// each cut (the stream's start first) goes to packedAt.
std::vector<std::uint8_t> DeflateInPieces(const std::vector<std::uint8_t>& plain, const std::vector<std::size_t>& cuts,
                                          std::vector<std::uint32_t>& packedAt) {
    z_stream z{};
    if (deflateInit(&z, 9) != Z_OK) throw EDataBlockError("The data block cannot be compressed.");
    std::vector<std::uint8_t> out;
    auto run = [&](std::size_t from, std::size_t to, int flush) {
        z.next_in = const_cast<Bytef*>(plain.data() + from);
        z.avail_in = static_cast<uInt>(to - from);
        for (;;) {
            const std::size_t done = out.size();
            out.resize(done + 64 * 1024);
            z.next_out = out.data() + done;
            z.avail_out = 64 * 1024;
            const int rc = deflate(&z, flush);
            out.resize(out.size() - z.avail_out);
            if (rc == Z_STREAM_END) return;
            if (rc != Z_OK && rc != Z_BUF_ERROR) {
                deflateEnd(&z);
                throw EDataBlockError("The data block cannot be compressed.");
            }
            // Done with the flush when the output was not filled and no input is left.
            if (z.avail_out != 0 && z.avail_in == 0 && flush != Z_FINISH) return;
        }
    };
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        run(from, cut, Z_FULL_FLUSH);
        packedAt.push_back(static_cast<std::uint32_t>(out.size()));
        from = cut;
    }
    run(from, plain.size(), Z_FINISH);
    deflateEnd(&z);
    return out;
}

}  // namespace

std::vector<DebugUnitPlace> DebugUnitPlaces(const std::uint8_t* data, std::size_t size) {
    ByteReader in(data, size);
    const std::uint32_t count = in.U32("the unit count");
    std::vector<DebugUnitPlace> units;
    units.reserve(std::min<std::size_t>(count, size / 17));
    for (std::uint32_t u = 0; u < count; ++u) {
        DebugUnitPlace place;
        place.headerAt = static_cast<std::uint32_t>(in.Position());
        for (bool more = true; more;) {
            const std::uint8_t length = in.U8("a debug name's length");
            more = (length & 0x80) != 0;
            in.Skip(length & 0x7F, "a debug name");
        }
        in.I32("a unit's first line");
        place.start = in.U32("a unit's code start");
        place.size = in.U32("a unit's code size");
        in.Skip(in.U32("a unit's line records size"), "a unit's line records");
        units.push_back(place);
    }
    return units;
}

PackedDebugPart PackDebugPart(const std::vector<std::uint8_t>& debugData, std::uint32_t partAt) {
    std::vector<std::uint8_t> plain;
    plain.reserve(debugData.size() + 4);
    PutLe32(plain, static_cast<std::uint32_t>(debugData.size()));
    plain.insert(plain.end(), debugData.begin(), debugData.end());
    const std::vector<DebugUnitPlace> units = DebugUnitPlaces(debugData.data(), debugData.size());
    // Pieces start at unit headers, each after at least kDebugPieceBytes of the one before.
    std::vector<std::size_t> cuts;
    std::vector<std::uint32_t> plainAt = {0};
    for (const DebugUnitPlace& unit : units) {
        const std::size_t at = 4 + std::size_t{unit.headerAt};
        if (at - plainAt.back() >= kDebugPieceBytes) {
            cuts.push_back(at);
            plainAt.push_back(static_cast<std::uint32_t>(at));
        }
    }
    PackedDebugPart part;
    std::vector<std::uint32_t> packedAt = {2};  // after the zlib header
    part.packed = DeflateInPieces(plain, cuts, packedAt);
    const auto runs = ChosenUnitRuns(units);
    std::vector<std::uint8_t>& index = part.index;
    PutLe32(index, kDebugIndexMagic);
    PutLe32(index, kDebugIndexFormat);
    PutLe32(index, partAt);
    PutLe32(index, static_cast<std::uint32_t>(part.packed.size()));
    index.insert(index.end(), part.packed.end() - 4, part.packed.end());
    PutLe32(index, static_cast<std::uint32_t>(debugData.size()));
    PutLe32(index, static_cast<std::uint32_t>(plainAt.size()));
    PutLe32(index, static_cast<std::uint32_t>(units.size()));
    PutLe32(index, static_cast<std::uint32_t>(runs.size()));
    for (std::size_t i = 0; i < plainAt.size(); ++i) {
        PutLe32(index, plainAt[i]);
        PutLe32(index, packedAt[i]);
    }
    for (const DebugUnitPlace& unit : units) PutLe32(index, unit.headerAt);
    for (const auto& [from, unit] : runs) {
        PutLe32(index, from);
        PutLe32(index, unit);
    }
    return part;
}

std::shared_ptr<TDebugDataIndex> TDebugDataIndex::Open(const std::string& fileName, std::uint64_t blockOffset,
                                                       std::uint64_t blockSize, std::uint64_t indexOffset,
                                                       std::uint64_t indexSize) {
    if (indexSize < kHeaderSize) return nullptr;
    const struct {
        std::uint64_t offset, size;
    } block{blockOffset, blockSize}, index{indexOffset, indexSize};
    std::shared_ptr<TDebugDataIndex> result(new TDebugDataIndex);
    result->file_ = MappedFile(fileName);
    const std::size_t size = result->file_.Size();
    if (result->file_.Empty() || block.offset > size || block.size > size - block.offset || index.offset > size ||
        index.size > size - index.offset)
        return nullptr;
    const std::uint8_t* file = result->file_.Data();
    TDebugDataIndex& x = *result;
    x.block_ = file + block.offset;
    x.index_ = file + index.offset;
    const std::uint8_t* h = x.index_;
    if (Le32(h) != kDebugIndexMagic || Le32(h + 4) != kDebugIndexFormat) return nullptr;
    x.partAt_ = Le32(h + 8);
    x.partSize_ = Le32(h + 12);
    x.debugSize_ = Le32(h + 20);
    x.pieces_ = Le32(h + 24);
    x.units_ = Le32(h + 28);
    x.runs_ = Le32(h + 32);
    // The part the index was made for: its place, its size and its last bytes.
    if (std::uint64_t{x.partAt_} + x.partSize_ != block.size || x.partSize_ < 6 ||
        std::memcmp(h + 16, x.block_ + block.size - 4, 4) != 0 || x.pieces_ == 0 ||
        x.debugSize_ > kMaxInflatedSize)
        return nullptr;
    if (index.size != kHeaderSize + std::uint64_t{x.pieces_} * kPieceSize + std::uint64_t{x.units_} * kUnitSize +
                          std::uint64_t{x.runs_} * kRunSize)
        return nullptr;
    // Pieces in order inside the part; units inside the debug data. No piece claims more plain bytes than
    // its packed bytes can give (deflate unpacks to at most about 1032 times its size), so a damaged index
    // never makes a lookup allocate beyond what the file holds.
    const auto fits = [](std::uint64_t plain, std::uint64_t packed) { return plain <= packed * 1032 + 64; };
    std::uint32_t lastPlain = 0, lastPacked = 0;
    for (std::uint32_t p = 0; p < x.pieces_; ++p) {
        const std::uint32_t plain = Le32(h + kHeaderSize + p * kPieceSize);
        const std::uint32_t packed = Le32(h + kHeaderSize + p * kPieceSize + 4);
        if ((p == 0 && (plain != 0 || packed != 2)) || (p > 0 && (plain <= lastPlain || packed <= lastPacked)) ||
            plain > std::uint64_t{x.debugSize_} + 4 || packed >= x.partSize_ - 4 ||
            (p > 0 && !fits(plain - lastPlain, packed - lastPacked)))
            return nullptr;
        lastPlain = plain;
        lastPacked = packed;
    }
    if (!fits(std::uint64_t{x.debugSize_} + 4 - lastPlain, x.partSize_ - 4 - lastPacked)) return nullptr;
    return result;
}

TDebugDataIndex::~TDebugDataIndex() = default;

std::uint32_t TDebugDataIndex::U32(const std::uint8_t* p) const { return Le32(p); }

std::uint32_t TDebugDataIndex::UnitField(std::uint32_t unit, int field) const {
    const std::uint8_t* units = index_ + kHeaderSize + std::size_t{pieces_} * kPieceSize;
    if (field == 0) return Le32(units + std::size_t{unit} * kUnitSize);
    // The runs: field 1 is a run's first offset, field 2 its unit.
    const std::uint8_t* runs = units + std::size_t{units_} * kUnitSize;
    return Le32(runs + std::size_t{unit} * kRunSize + (field == 1 ? 0 : 4));
}

bool TDebugDataIndex::FindUnit(std::uint64_t offset, std::uint32_t& unit) const {
    if (runs_ == 0 || offset >= 0xFFFFFFFFu) return false;
    // The last run starting at or before the offset.
    std::uint32_t lo = 0, hi = runs_;
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (UnitField(mid, 1) <= offset) lo = mid + 1;
        else hi = mid;
    }
    if (lo == 0) return false;
    const std::uint32_t chosen = UnitField(lo - 1, 2);
    if (chosen >= units_) return false;
    unit = chosen;
    return true;
}

void TDebugDataIndex::PieceOfUnit(std::uint32_t unit, std::uint32_t& piece, std::size_t& headerAt) const {
    const std::uint32_t at = 4 + UnitField(unit, 0);
    std::uint32_t lo = 0, hi = pieces_;
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (U32(index_ + kHeaderSize + std::size_t{mid} * kPieceSize) <= at) lo = mid + 1;
        else hi = mid;
    }
    piece = lo - 1;  // piece 0 starts at 0
    headerAt = at - U32(index_ + kHeaderSize + std::size_t{piece} * kPieceSize);
}

std::vector<std::uint8_t> TDebugDataIndex::InflatePiece(std::uint32_t piece) const {
    const std::uint8_t* entry = index_ + kHeaderSize + std::size_t{piece} * kPieceSize;
    const std::uint32_t plainFrom = U32(entry), packedFrom = U32(entry + 4);
    const bool last = piece + 1 == pieces_;
    const std::uint64_t plainTo = last ? std::uint64_t{debugSize_} + 4 : U32(entry + kPieceSize);
    const std::uint32_t packedTo = last ? partSize_ - 4 : U32(entry + kPieceSize + 4);
    std::vector<std::uint8_t> plain(static_cast<std::size_t>(plainTo - plainFrom));
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) throw EDataBlockError("The inflater cannot start.");
    z.next_in = const_cast<Bytef*>(block_ + partAt_ + packedFrom);
    z.avail_in = packedTo - packedFrom;
    z.next_out = plain.data();
    z.avail_out = static_cast<uInt>(plain.size());
    const int rc = inflate(&z, Z_SYNC_FLUSH);
    const bool full = z.avail_out == 0;
    inflateEnd(&z);
    if (!full || (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR))
        throw EDataBlockError("A compressed part of the data block is damaged.");
    return plain;
}

}  // namespace tracing
