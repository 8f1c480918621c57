// Recognising return addresses: a value on a stack is taken for one when the
// bytes before the code it points to form a call instruction. Two instruction
// sets: the 32-bit one, whose patterns the raw scan was first written for, and
// x86-64 (the same patterns, with a REX prefix allowed on indirect calls and
// the absolute-pointer call read as rip-relative).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace tracing {

// Reads the memory a scan looks at: the own process without faults, or a
// synthetic image in tests.
class CodeReader {
public:
    virtual ~CodeReader() = default;
    // Copies size bytes at address; false when any of them is unreadable.
    virtual bool Read(std::uint64_t address, void* out, std::size_t size) const = 0;
};
// The own process, through the fault-free reads.
const CodeReader& OwnProcessReader();

// The own process through page copies: each page is copied (or found
// unreadable) by one fault-free read at its first use and answered from the
// copy after that. For one scan, whose thousands of values point into a few
// pages; the copies show the memory as it was when first read.
class PageCopyReader final : public CodeReader {
public:
    bool Read(std::uint64_t address, void* out, std::size_t size) const override;

private:
    // The page's copy; nullptr when it is not readable.
    const std::uint8_t* Page(std::uint64_t page) const;
    mutable std::unordered_map<std::uint64_t, std::unique_ptr<std::uint8_t[]>> pages_;
};

enum class CallKind : std::uint8_t {
    None,
    Relative,          // E8 rel32
    Register,          // FF D0..D7
    RegisterMemory,    // FF 10..13, 16, 17
    RegisterDisp8,     // FF 50..53, 55..57 d8, after a move that loaded the pointer
    RegisterDisp32,    // FF 90..93, 95..97 d32
    StackTop,          // FF 14 24
    StackTopDisp8,     // FF 54 24 d8
    StackTopDisp32,    // FF 94 24 d32
    PointerCell,       // FF 15: an absolute pointer (32-bit) or a rip-relative cell (x86-64)
};

struct CallSite {
    CallKind kind = CallKind::None;
    // Address of the call instruction's line: its first byte, or for an
    // indirect call in x86-64 code its FF byte (a REX prefix, when one is
    // there, cannot be told apart from the last byte of the instruction before).
    std::uint64_t callAddress = 0;
    // A relative call: its target, when one byte there is readable; else 0.
    std::uint64_t target = 0;
};

// The call instruction that ends just before the return address, by the
// patterns in their order (the first that matches wins). None when the 7 bytes
// before it are not readable or no pattern matches.
CallSite MatchCallSite32(const CodeReader& memory, std::uint32_t returnAddress);
CallSite MatchCallSite64(const CodeReader& memory, std::uint64_t returnAddress);

// A return address of the own process moved back to the start of its call instruction (by the patterns;
// 5 bytes back, a relative call's length, when none matches): the line a report shows for the frame.
std::uintptr_t CallOfReturnAddress(std::uintptr_t returnAddress);

// A 32-bit import jump (FF 25 and an absolute cell): where the cell leads, when
// code and cell are readable; else the address itself. The x86-64 forms are
// followed by SkipImportJump (util/memory.h).
std::uint64_t SkipImportJump32(const CodeReader& memory, std::uint64_t address);

}  // namespace tracing
