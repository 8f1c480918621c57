// Table-driven x86 instruction-length decoder. The detours need it to know how
// many whole instructions to move out of a procedure's first bytes (and which
// of them to relocate); the symbol lookups need it to measure procedures.
//
// Two modes:
//  - Bits32 decodes with the compact nibble table of the 32-bit library exactly
//    as it was designed (byte buffers only: it never touches live code here);
//  - Bits64 decodes x86-64 code as the processor does (REX, imm64, 8-byte
//    moffs, RIP-relative ModRM, the 0F 38 / 0F 3A maps, VEX and EVEX), and is
//    the mode used on the program's own running code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tracing {

enum class CodeMode { Bits32, Bits64 };

// A relative branch inside an instruction, which a copy elsewhere must relocate.
enum class RelativeBranch : std::uint8_t {
    None,
    Short,  // rel8: 70-7F, E0-E3, EB
    Near,   // rel32: E8, E9, 0F 80-8F (and XBEGIN, C7 F8)
};

// What the decoder learnt about one instruction.
struct InstructionInfo {
    std::uint8_t length = 0;
    std::uint8_t prefixCount = 0;   // legacy prefixes and REX in front of the opcode
    std::uint8_t opcodeOffset = 0;  // position of the opcode byte (after 0F, 0F 38, VEX...)
    std::uint8_t map = 0;           // 0 one-byte, 1 = 0F, 2 = 0F 38, 3 = 0F 3A (VEX/EVEX maps as encoded)
    std::uint8_t opcode = 0;        // the opcode byte within its map
    bool vex = false;               // VEX or EVEX encoded
    RelativeBranch branch = RelativeBranch::None;
    std::uint8_t branchOffset = 0;  // position of the branch displacement
    // Position of a RIP-relative disp32 (64-bit mode only), or -1.
    std::int8_t ripDisplacementOffset = -1;
};

// Decodes the instruction at `code`, of which `available` bytes may be read.
// False for an undecodable instruction, and for one that does not fit in
// `available` bytes.
bool DecodeInstruction(const std::uint8_t* code, std::size_t available, CodeMode mode, InstructionInfo& info);

// The length of the live (x86-64) instruction at `address`; reads only memory
// that is mapped readable. False when undecodable or unreadable.
bool GetInstructionLength(const void* address, std::uint8_t& length);

// Bytes from `code` up to and including the first return instruction (C2, C3,
// CA, CB), walking whole instructions within `limit` bytes; an undecodable
// byte counts as one. 1 when no return lies within the limit (or the bytes
// run out), 0 for a limit of 0.
std::size_t ProcedureLength(const std::uint8_t* code, std::size_t available, std::size_t limit, CodeMode mode);
// The same over the program's live code, reading only readable memory.
std::size_t ProcedureLength(const void* address, std::size_t limit);

}  // namespace tracing
