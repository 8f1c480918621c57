// Table-driven x86 disassembler for the assembler section of bug reports.
// Every opcode has a text template in which short codes stand for operands;
// decoding one instruction expands the codes while it reads the bytes. The
// 32-bit mode lists code of the 32-bit processors up to the first MMX
// instructions; the 64-bit mode adds what x86-64 code needs on top of the same
// tables (REX prefixes, r8-r15 and 64-bit registers, RIP-relative operands,
// 64-bit immediates and addresses, opcodes invalid in 64-bit mode). Opcodes the
// tables do not cover are shown as data: "DB      $xx, $yy  //"; a VEX or EVEX
// instruction of 64-bit code is data of its whole length.
//
// Callers can name jump and call targets, absolute addresses, memory operands
// and immediates through optional callbacks that replace the text they get.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace tracing {

enum class TCpuMode { Bits32, Bits64 };

// Names a jump target, a call target or an absolute address (for a
// RIP-relative operand: the address it refers to).
using TAddressNamer = std::function<void(uint64_t address, std::string& text, uintptr_t userData)>;
// Called after a memory operand has been written (text: the operand without
// its size keyword), with the operand size in bytes.
using TMemoryOperandNamer = std::function<void(int size, std::string& text, uintptr_t userData)>;
// Names an immediate; flag 0 for an unsigned immediate, 1 for a signed one
// (value then sign-extended to 64 bits).
using TImmediateNamer = std::function<void(uint64_t value, int flag, std::string& text, uintptr_t userData)>;

class TDisAsm {
public:
    // The longest instruction the processor accepts.
    static constexpr int MaxInstructionBytes = 15;

    TAddressNamer JumpTargetNamer;
    TAddressNamer CallTargetNamer;
    TAddressNamer AddressNamer;
    TMemoryOperandNamer MemoryOperandNamer;
    TImmediateNamer ImmediateNamer;
    uintptr_t UserData = 0;
    // The program's own code is 64-bit; the 32-bit mode lists 32-bit code.
    TCpuMode Mode = sizeof(void*) == 8 ? TCpuMode::Bits64 : TCpuMode::Bits32;

    // Decodes the one instruction at an address of this process. Only the
    // readable bytes there are used: an instruction cut by unreadable memory
    // comes out as data, like an undefined opcode. size is the number of bytes
    // read (0 when nothing at the address is readable; text is then empty).
    void Disassemble(const void* address, int& size, std::string& text) const;

    // Decodes the one instruction at the start of bytes, which lie at address
    // (the base of relative targets). Reading never goes past the span.
    void Disassemble(std::span<const uint8_t> bytes, uint64_t address, int& size, std::string& text) const;
};

}  // namespace tracing
