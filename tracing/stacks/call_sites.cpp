// Call-site patterns before a return address, 32-bit and x86-64.
#include "tracing/stacks/call_sites.h"

#include <algorithm>
#include <cstring>

#include "tracing/util/memory.h"

namespace tracing {

namespace {

// Decides whether a stack value is a return address by matching the seven bytes before it against
// call encodings. Match copies those bytes into a Before, tries the relative call first, then the
// shared register and stack forms, then the pointer cell, and the first hit fixes the CallSite.
// Memory is reached through a CodeReader, so the same matching works on direct reads of the own
// process or on PageCopyReader's cached pages. The 32-bit and 64-bit entry points differ just in
// the flag they pass to Match.
class OwnReader final : public CodeReader {
public:
    bool Read(std::uint64_t address, void* out, std::size_t size) const override {
        return SafeReadMemory(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address)), out, size);
    }
};

bool InRange(std::uint8_t value, std::uint8_t low, std::uint8_t high) { return value >= low && value <= high; }
// 0..3 and 5..7 of a register field: 4 selects a SIB byte, which the patterns
// that need one name on their own.
bool RegisterNotSib(std::uint8_t value, std::uint8_t base) {
    return InRange(value, base, base + 7) && value != base + 4;
}
bool IsRex(std::uint8_t value) { return (value & 0xF0) == 0x40; }

// The operand can lie at an odd address, so it is copied instead of read through a cast pointer.
std::int32_t Int32At(const std::uint8_t* bytes) {
    std::int32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}

// The bytes before the return address: before[k] is the byte at v - k (1..7).
struct Before {
    std::uint8_t bytes[8] = {};
    // Index 1 is the last byte before the return address and 7 the farthest; bytes[0] stays
    // unused.
    std::uint8_t operator[](int k) const { return bytes[8 - k]; }
    const std::uint8_t* At(int k) const { return bytes + 8 - k; }
};

bool ReadBefore(const CodeReader& memory, std::uint64_t v, Before& before) {
    // Below 7 the subtraction would wrap around to a huge address.
    if (v < 7) return false;
    return memory.Read(v - 7, before.bytes + 1, 7);
}

// The patterns both instruction sets share, apart from the pointer cell.
// Returns true when the scan of this value is over (a site found, or refused).
bool MatchShared(const Before& b, std::uint64_t v, bool rex, CallSite& site) {
    auto found = [&](CallKind kind, int back) {
        site.kind = kind;
        site.callAddress = v - static_cast<std::uint64_t>(back);
        return true;
    };
    if (b[2] == 0xFF && InRange(b[1], 0xD0, 0xD7)) return found(CallKind::Register, 2);
    // 0x15 is left out because FF 15 carries a four-byte operand and cannot end right after its
    // second byte.
    if (b[2] == 0xFF && RegisterNotSib(b[1], 0x10) && b[1] != 0x15) return found(CallKind::RegisterMemory, 2);
    if (b[3] == 0xFF && RegisterNotSib(b[2], 0x50)) {
        // Only after a move that loaded the pointer; otherwise nothing for this value.
        bool loaded = b[5] == 0x8B || b[6] == 0x8B;
        // x86-64: a REX prefix on the call moves the move one byte further back.
        if (rex && IsRex(b[4])) loaded = loaded || b[7] == 0x8B;
        if (loaded) found(CallKind::RegisterDisp8, 3);
        // True even when no move was found: the kind then stays None and the later patterns are
        // not tried.
        return true;
    }
    if (b[6] == 0xFF && RegisterNotSib(b[5], 0x90)) return found(CallKind::RegisterDisp32, 6);
    if (b[3] == 0xFF && b[2] == 0x14 && b[1] == 0x24) return found(CallKind::StackTop, 3);
    if (b[4] == 0xFF && b[3] == 0x54 && b[2] == 0x24) return found(CallKind::StackTopDisp8, 4);
    if (b[7] == 0xFF && b[6] == 0x94 && b[5] == 0x24) return found(CallKind::StackTopDisp32, 7);
    return false;
}

CallSite Match(const CodeReader& memory, std::uint64_t v, bool x64) {
    CallSite site;
    Before b;
    if (!ReadBefore(memory, v, b)) return site;
    if (b[5] == 0xE8) {
        const std::int64_t operand = Int32At(b.At(4));
        // The operand is signed and counts from the return address: v = 0x401005 with -0x105 gives
        // 0x400F00.
        std::uint64_t target = v + static_cast<std::uint64_t>(operand);
        // 32-bit addresses wrap: v = 0x1000 with -0x2000 gives 0xFFFFF000.
        if (!x64) target &= 0xFFFFFFFFu;
        std::uint8_t probe;
        site.kind = CallKind::Relative;
        site.callAddress = v - 5;
        site.target = memory.Read(target, &probe, 1) ? target : 0;
        return site;
    }
    if (MatchShared(b, v, x64, site)) return site;
    if (b[6] == 0xFF && b[5] == 0x15) {
        std::uint64_t cell;
        std::size_t cellSize;
        if (x64) {
            cell = v + static_cast<std::uint64_t>(static_cast<std::int64_t>(Int32At(b.At(4))));
            cellSize = 8;
        } else {
            // The cast to unsigned stops sign extension, so 0x80001000 stays as it is in the
            // 64-bit cell.
            cell = static_cast<std::uint32_t>(Int32At(b.At(4)));
            cellSize = 4;
        }
        std::uint8_t probe[8];
        if (memory.Read(cell, probe, cellSize)) {
            site.kind = CallKind::PointerCell;
            site.callAddress = v - 6;
        }
    }
    return site;
}

}  // namespace

const CodeReader& OwnProcessReader() {
    static const OwnReader reader;
    return reader;
}

// A failed read leaves a null entry in the map, so an unreadable page is not tried again. The map
// changes without a lock, so threads must not share one reader.
const std::uint8_t* PageCopyReader::Page(std::uint64_t page) const {
    auto [it, added] = pages_.try_emplace(page);
    if (added) {
        const std::size_t size = PageSize();
        auto copy = std::make_unique_for_overwrite<std::uint8_t[]>(size);
        if (SafeReadMemory(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(page * size)), copy.get(), size))
            it->second = std::move(copy);
    }
    return it->second.get();
}

bool PageCopyReader::Read(std::uint64_t address, void* out, std::size_t size) const {
    if (size == 0) return true;
    // Refuses address 0 and ranges that wrap past the top of the address space.
    if (address == 0 || address + size < address) return false;
    const std::uint64_t pageSize = PageSize();
    auto* to = static_cast<std::uint8_t*>(out);
    while (size > 0) {
        const std::uint8_t* page = Page(address / pageSize);
        if (page == nullptr) return false;
        const std::uint64_t offset = address % pageSize;
        // A read may cross pages: with 4096-byte pages, 7 bytes at 0x1FFE are copied as 2 and then
        // 5. If the second page is unreadable, out already holds the first part.
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(size, pageSize - offset));
        std::memcpy(to, page + offset, chunk);
        to += chunk;
        address += chunk;
        size -= chunk;
    }
    return true;
}

CallSite MatchCallSite32(const CodeReader& memory, std::uint32_t returnAddress) {
    return Match(memory, returnAddress, false);
}

CallSite MatchCallSite64(const CodeReader& memory, std::uint64_t returnAddress) {
    return Match(memory, returnAddress, true);
}

std::uintptr_t CallOfReturnAddress(std::uintptr_t returnAddress) {
    const CallSite site = MatchCallSite64(OwnProcessReader(), returnAddress);
    if (site.kind != CallKind::None && site.callAddress != 0) return static_cast<std::uintptr_t>(site.callAddress);
    // Addresses up to 5 are returned unchanged, so the result cannot wrap or become 0 by the
    // subtraction.
    return returnAddress > 5 ? returnAddress - 5 : returnAddress;
}

std::uint64_t SkipImportJump32(const CodeReader& memory, std::uint64_t address) {
    std::uint8_t code[6];
    if (!memory.Read(address, code, 6) || code[0] != 0xFF || code[1] != 0x25) return address;
    const std::uint32_t cell = static_cast<std::uint32_t>(Int32At(code + 2));
    std::uint32_t target;
    if (!memory.Read(cell, &target, 4)) return address;
    // Follows one jump; a target that is itself a jump is not followed further.
    return target;
}

}  // namespace tracing
