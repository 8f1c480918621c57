// Template tables of the disassembler (see disasm.h). A template is a mnemonic
// padded to 8 characters, then operand codes and literal text:
//   "#" kind size extra   an operand (kinds E M R G S C D T P Q I H J O A, and
//                         Z: the register of the opcode's low three bits,
//                         X: a ModRM operand that is read but not shown)
//   "@" two characters    a code: c2 two-byte table, ca-ch escapes, e<letter>,
//                         ga-gj group mnemonic, h1-h4 group tail, m keyword on,
//                         o2/o4/o8 size letter, pe..pg segment, pl/pn/pr lock
//                         and repeat prefixes, so/sa operand/address size
//   "%c "                 the bytes read as data ("DB ..."), the rest a comment
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tracing::disasm_tables {

// The tables are built once, on first use, and live until the process ends.
// One-byte opcodes, by opcode byte.
const std::array<std::string, 256>& OneByte();
// Two-byte opcodes, by the byte after 0x0F.
const std::array<std::string, 256>& TwoByte();
// Group mnemonics: group letter a to j, then the ModRM reg field.
const std::array<std::string, 80>& GroupMnemonics();
// Group operand tails: group digit 1 to 4, then the ModRM reg field.
const std::array<std::string, 32>& GroupTails();
// Floating-point escapes 0xD8 to 0xDF, 72 each: 8 memory forms by the reg
// field, then 64 register forms by ModRM 0xC0 to 0xFF.
const std::array<std::string, 576>& FpuEscapes();

// Replacements in 64-bit mode (an empty view: the 32-bit template holds).
std::string_view OneByte64(unsigned opcode);
std::string_view TwoByte64(unsigned opcode);

}  // namespace tracing::disasm_tables
