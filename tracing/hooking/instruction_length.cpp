// Instruction-length decoding: the 32-bit nibble table and the x86-64 decoder.
#include "tracing/hooking/instruction_length.h"

#include <array>

#include "tracing/hooking/code_memory.h"
#include "tracing/util/memory.h"

namespace tracing {

namespace {

// --- 32-bit mode: the library's original nibble table --------------------------------------
//
// One byte per opcode: the low nibble is the length code of the one-byte
// opcode, the high nibble that of the same byte after 0F. Codes: 0-6 that many
// bytes follow; 7-13 (code - 7) bytes follow with a 32-bit operand, 2 fewer
// with the operand-size prefix; 14 a ModRM byte follows; 15 not decodable.
// The rows below are copied from the design table, one hex digit per column.
constexpr const char* kOneByteRows[16] = {
    "EEEE1B00EEEE1B0F", "EEEE1B00EEEE1B00", "EEEE1BF0EEEE1BF0", "EEEE1BF0EEEE1BF0",
    "0000000000000000", "0000000000000000", "00EEFFFFBE1E0000", "1111111111111111",
    "EEEEEEEEEEEEEEEE", "0000000000D00000", "444400001B000000", "11111111BBBBBBBB",
    "EE20EEEE30200100", "EEEE1100EEEEEEEE", "11111111BBD10000", "F0FF00EE000000EE",
};
constexpr const char* kTwoByteRows[16] = {
    "EEEEF00000FFFE0F", "EEEEEEEEEFFFFFFF", "EEEEFFFFEEEEEEEE", "000000FFFFFFFFFF",
    "EEEEEEEEEEEEEEEE", "EEEEEEEEEEEEEEEE", "EEEEEEEEEEEEFFEE", "EEEEEEE0FFFFFFEE",
    "BBBBBBBBBBBBBBBB", "EEEEEEEEEEEEEEEE", "000EEEEE000EEEEE", "EEEEEEEEFFEEEEEE",
    "EEEEEEEE00000000", "FEEEEEFEEEEEEEEE", "EEEEEEFEEEEEEEEE", "FEEEEEEEEEEEEEEF",
};

constexpr std::uint8_t HexDigit(char c) {
    return c <= '9' ? static_cast<std::uint8_t>(c - '0') : static_cast<std::uint8_t>(c - 'A' + 10);
}

constexpr std::array<std::uint8_t, 256> BuildLengthTable() {
    std::array<std::uint8_t, 256> table{};
    for (int row = 0; row < 16; ++row)
        for (int col = 0; col < 16; ++col)
            table[row * 16 + col] = static_cast<std::uint8_t>(HexDigit(kOneByteRows[row][col]) |
                                                              (HexDigit(kTwoByteRows[row][col]) << 4));
    return table;
}
constexpr std::array<std::uint8_t, 256> kLengthTable = BuildLengthTable();

constexpr bool IsLegacyPrefix(std::uint8_t b) {
    switch (b) {
    case 0x26: case 0x2E: case 0x36: case 0x3E: case 0x64: case 0x65:
    case 0x66: case 0x67: case 0xF0: case 0xF2: case 0xF3:
        return true;
    default:
        return false;
    }
}

constexpr bool IsShortJump(std::uint8_t op) { return (op >= 0x70 && op <= 0x7F) || (op >= 0xE0 && op <= 0xE3) || op == 0xEB; }

// Bytes after a ModRM byte (SIB, displacement) with 32-bit addressing;
// `ripRelative` is set for mod 0, rm 5 (in 64-bit mode that is RIP + disp32).
int ModRmExtra32(std::uint8_t modrm, std::uint8_t sib, bool& ripRelative) {
    const int mod = modrm >> 6, rm = modrm & 7;
    ripRelative = false;
    if (mod == 3) return 0;
    if (mod == 0) {
        if (rm == 4) return (sib & 7) == 5 ? 5 : 1;
        if (rm == 5) {
            ripRelative = true;
            return 4;
        }
        return 0;
    }
    const int disp = mod == 1 ? 1 : 4;
    return rm == 4 ? disp + 1 : disp;
}

int ModRmExtra16(std::uint8_t modrm) {
    const int mod = modrm >> 6, rm = modrm & 7;
    switch (mod) {
    case 0: return rm == 6 ? 2 : 0;
    case 1: return 1;
    case 2: return 2;
    default: return 0;
    }
}

bool Decode32(const std::uint8_t* code, std::size_t available, InstructionInfo& info) {
    std::size_t pos = 0;
    bool opsize = false, addrsize = false;
    while (pos < available && pos < 15 && IsLegacyPrefix(code[pos])) {
        opsize |= code[pos] == 0x66;
        addrsize |= code[pos] == 0x67;
        ++pos;
    }
    if (pos >= available) return false;
    info.prefixCount = static_cast<std::uint8_t>(pos);
    int opcodeBytes = 1;
    std::uint8_t op = code[pos];
    int lengthCode;
    if (op == 0x0F) {
        if (pos + 1 >= available) return false;
        op = code[pos + 1];
        opcodeBytes = 2;
        info.map = 1;
        lengthCode = kLengthTable[op] >> 4;
    } else {
        lengthCode = kLengthTable[op] & 0x0F;
    }
    info.opcode = op;
    info.opcodeOffset = static_cast<std::uint8_t>(pos + opcodeBytes - 1);
    if (lengthCode == 15) return false;
    std::size_t length = pos + opcodeBytes;
    if (lengthCode == 14) {
        if (length >= available) return false;
        const std::uint8_t modrm = code[length];
        int extra;
        if (addrsize) {
            extra = ModRmExtra16(modrm);
        } else {
            bool rip;
            const std::uint8_t sib = length + 1 < available ? code[length + 1] : 0;
            extra = ModRmExtra32(modrm, sib, rip);
        }
        const int reg = (modrm >> 3) & 7;
        int imm = 0;
        if (info.map == 0) {
            switch (op) {
            case 0x6B: case 0x80: case 0x82: case 0x83: case 0xC0: case 0xC1: case 0xC6: imm = 1; break;
            case 0x69: case 0x81: case 0xC7: imm = opsize ? 2 : 4; break;
            case 0xF6: imm = reg == 0 ? 1 : 0; break;
            case 0xF7: imm = reg == 0 ? (opsize ? 2 : 4) : 0; break;
            default: break;
            }
        } else if ((op >= 0x70 && op <= 0x73) || op == 0xA4 || op == 0xAC || op == 0xBA || op == 0xC2 ||
                   (op >= 0xC4 && op <= 0xC6)) {
            imm = 1;
        }
        length += 1 + extra + imm;
    } else if (lengthCode <= 6) {
        length += lengthCode;
    } else {
        length += lengthCode - 7 - (opsize ? 2 : 0);
    }
    if (length > available) return false;
    info.length = static_cast<std::uint8_t>(length);
    if (info.map == 0 && IsShortJump(op)) {
        info.branch = RelativeBranch::Short;
        info.branchOffset = static_cast<std::uint8_t>(length - 1);
    } else if ((info.map == 0 && (op == 0xE8 || op == 0xE9)) || (info.map == 1 && op >= 0x80 && op <= 0x8F)) {
        info.branch = RelativeBranch::Near;
        info.branchOffset = static_cast<std::uint8_t>(length - (opsize ? 2 : 4));
    }
    return true;
}

// --- 64-bit mode --------------------------------------------------------------------------
//
// Operand forms by opcode, one letter per column:
//   0 nothing follows      b imm8       w imm16      z imm32 (imm16 with 66, imm32 with REX.W)
//   v imm16/32/64 (B8+r)   e imm16+imm8 (ENTER)      o moffs (8 bytes, 4 with 67)
//   j rel8                 J rel32      M ModRM      m ModRM + imm8   Z ModRM + z
//   G F6 group (imm8 for reg 0/1)       H F7 group (z for reg 0/1)   C C7 (ModRM + z)
//   r ModRM, register form only (MOV to/from control and debug registers)
//   P legacy prefix   R REX   V VEX   E EVEX   F the 0F escape   8/9 the 0F 38 / 0F 3A maps
//   X invalid in 64-bit mode
constexpr const char* kOneByte64[16] = {
    "MMMMbzXXMMMMbzXF", "MMMMbzXXMMMMbzXX", "MMMMbzPXMMMMbzPX", "MMMMbzPXMMMMbzPX",
    "RRRRRRRRRRRRRRRR", "0000000000000000", "XXEMPPPPzZbm0000", "jjjjjjjjjjjjjjjj",
    "mZXmMMMMMMMMMMMM", "0000000000X00000", "oooo0000bz000000", "bbbbbbbbvvvvvvvv",
    "mmw0VVmCe0w00bX0", "MMMMXXX0MMMMMMMM", "jjjjbbbbJJXj0000", "P0PP00GH000000MM",
};
constexpr const char* kTwoByte64[16] = {
    "MMMMX00000X0XM0m", "MMMMMMMMMMMMMMMM", "rrrrXXXXMMMMMMMM", "000000X08X9XXXXX",
    "MMMMMMMMMMMMMMMM", "MMMMMMMMMMMMMMMM", "MMMMMMMMMMMMMMMM", "mmmmMMM0MMXXMMMM",
    "JJJJJJJJJJJJJJJJ", "MMMMMMMMMMMMMMMM", "000MmMXX000MmMMM", "MMMMMMMMMMmMMMMM",
    "MMmMmmmM00000000", "MMMMMMMMMMMMMMMM", "MMMMMMMMMMMMMMMM", "MMMMMMMMMMMMMMMM",
};

char Form64(const char* const* rows, std::uint8_t op) { return rows[op >> 4][op & 15]; }

// Opcodes of the 0F map (and of its VEX/EVEX forms) that carry an imm8.
bool MapOneHasImm8(std::uint8_t op) { return (op >= 0x70 && op <= 0x73) || op == 0xC2 || (op >= 0xC4 && op <= 0xC6); }

bool Decode64(const std::uint8_t* code, std::size_t available, InstructionInfo& info) {
    const std::size_t limit = available < 15 ? available : 15;
    std::size_t pos = 0;
    bool opsize = false, addrsize = false, rexW = false;
    // Legacy prefixes and REX; a REX counts only right before the opcode.
    for (;; ++pos) {
        if (pos >= limit) return false;
        const std::uint8_t b = code[pos];
        if (IsLegacyPrefix(b)) {
            opsize |= b == 0x66;
            addrsize |= b == 0x67;
            rexW = false;
        } else if ((b & 0xF0) == 0x40) {
            rexW = (b & 0x08) != 0;
        } else {
            break;
        }
    }
    info.prefixCount = static_cast<std::uint8_t>(pos);
    std::uint8_t op = code[pos];
    char form = Form64(kOneByte64, op);
    std::size_t next = pos + 1;  // first byte after the opcode
    bool hasImm8 = false;

    auto need = [&](std::size_t bytes) { return bytes <= limit; };

    if (form == 'V' || form == 'E') {
        // VEX (C4 three bytes, C5 two bytes) or EVEX (62, four bytes): a ModRM
        // always follows except for VZEROUPPER/VZEROALL (map 1, opcode 77).
        std::size_t prefixBytes = op == 0xC5 ? 2 : op == 0xC4 ? 3 : 4;
        if (!need(pos + prefixBytes + 1)) return false;
        int map = op == 0xC5 ? 1 : code[pos + 1] & (op == 0x62 ? 0x07 : 0x1F);
        if (op == 0x62 ? (map == 0 || map == 4 || map == 7) : (map < 1 || map > 3)) return false;
        info.vex = true;
        info.map = static_cast<std::uint8_t>(map);
        std::size_t at = pos + prefixBytes;
        op = code[at];
        info.opcode = op;
        info.opcodeOffset = static_cast<std::uint8_t>(at);
        next = at + 1;
        hasImm8 = map == 3 || (map == 1 && MapOneHasImm8(op));
        const bool evex = code[pos] == 0x62;
        form = (!evex && map == 1 && op == 0x77) ? '0' : (hasImm8 ? 'm' : 'M');
    } else if (form == 'F') {
        if (!need(pos + 2)) return false;
        op = code[pos + 1];
        info.map = 1;
        form = Form64(kTwoByte64, op);
        next = pos + 2;
        if (form == '8' || form == '9') {
            if (!need(pos + 3)) return false;
            info.map = form == '8' ? 2 : 3;
            op = code[pos + 2];
            next = pos + 3;
            form = info.map == 3 ? 'm' : 'M';
        }
        info.opcode = op;
        info.opcodeOffset = static_cast<std::uint8_t>(next - 1);
    } else {
        info.opcode = op;
        info.opcodeOffset = static_cast<std::uint8_t>(pos);
    }

    const int z = rexW ? 4 : (opsize ? 2 : 4);
    std::size_t length = next;
    switch (form) {
    case '0': break;
    case 'b': case 'j': length += 1; break;
    case 'w': length += 2; break;
    case 'e': length += 3; break;
    case 'z': length += z; break;
    case 'J': length += 4; break;
    case 'v': length += rexW ? 8 : (opsize ? 2 : 4); break;
    case 'o': length += addrsize ? 4 : 8; break;
    case 'M': case 'm': case 'Z': case 'G': case 'H': case 'C': case 'r': {
        if (!need(next + 1)) return false;
        const std::uint8_t modrm = code[next];
        const int reg = (modrm >> 3) & 7;
        bool rip = false;
        int extra = 0;
        if (form != 'r') {
            const std::uint8_t sib = next + 1 < limit ? code[next + 1] : 0;
            extra = ModRmExtra32(modrm, sib, rip);
        }
        if (rip) info.ripDisplacementOffset = static_cast<std::int8_t>(next + 1);
        length = next + 1 + extra;
        if (form == 'm' || (form == 'G' && reg < 2)) length += 1;
        if (form == 'Z' || form == 'C' || (form == 'H' && reg < 2)) length += z;
        if (form == 'C' && modrm == 0xF8) {  // XBEGIN rel32
            info.branch = RelativeBranch::Near;
            info.branchOffset = static_cast<std::uint8_t>(length - 4);
        }
        break;
    }
    default:  // X, and prefixes or escapes where an opcode belongs
        return false;
    }
    if (length > limit) return false;
    info.length = static_cast<std::uint8_t>(length);
    if (!info.vex) {
        if (info.map == 0 && IsShortJump(op)) {
            info.branch = RelativeBranch::Short;
            info.branchOffset = static_cast<std::uint8_t>(length - 1);
        } else if ((info.map == 0 && (op == 0xE8 || op == 0xE9)) || (info.map == 1 && op >= 0x80 && op <= 0x8F)) {
            info.branch = RelativeBranch::Near;
            info.branchOffset = static_cast<std::uint8_t>(length - 4);
        }
    }
    return true;
}

bool IsReturn(const InstructionInfo& info) {
    return info.map == 0 && !info.vex &&
           (info.opcode == 0xC2 || info.opcode == 0xC3 || info.opcode == 0xCA || info.opcode == 0xCB);
}

}  // namespace

bool DecodeInstruction(const std::uint8_t* code, std::size_t available, CodeMode mode, InstructionInfo& info) {
    info = InstructionInfo{};
    if (code == nullptr || available == 0) return false;
    return mode == CodeMode::Bits32 ? Decode32(code, available, info) : Decode64(code, available, info);
}

bool GetInstructionLength(const void* address, std::uint8_t& length) {
    std::uint8_t bytes[15];
    const std::size_t got = ReadMemoryPrefix(address, bytes, sizeof bytes);
    InstructionInfo info;
    if (!DecodeInstruction(bytes, got, CodeMode::Bits64, info)) return false;
    length = info.length;
    return true;
}

std::size_t ProcedureLength(const std::uint8_t* code, std::size_t available, std::size_t limit, CodeMode mode) {
    if (limit == 0) return 0;
    std::size_t passed = 0;
    while (passed < limit) {
        if (passed >= available) return 1;
        InstructionInfo info;
        if (!DecodeInstruction(code + passed, available - passed, mode, info)) {
            // A truncated instruction means the readable bytes end inside it;
            // an undecodable byte counts as one.
            std::uint8_t padded[15] = {};
            const std::size_t rest = available - passed;
            if (rest < sizeof padded) {
                for (std::size_t i = 0; i < rest; ++i) padded[i] = code[passed + i];
                if (DecodeInstruction(padded, sizeof padded, mode, info)) return 1;
            }
            ++passed;
            continue;
        }
        passed += info.length;
        if (IsReturn(info)) return passed;
    }
    return 1;
}

std::size_t ProcedureLength(const void* address, std::size_t limit) {
    if (limit == 0) return 0;
    // Code is read in windows that overlap by one longest instruction, so a
    // long procedure needs no large buffer; the walk ends at the first
    // unreadable byte.
    constexpr std::size_t kStep = 4096;
    std::uint8_t window[kStep + 15];
    const auto* base = static_cast<const std::uint8_t*>(address);
    std::size_t passed = 0;
    while (passed < limit) {
        const std::size_t got = ReadMemoryPrefix(base + passed, window, sizeof window);
        const bool last = got < sizeof window;
        std::size_t pos = 0;
        while (pos < got && pos < kStep && passed + pos < limit) {
            InstructionInfo info;
            if (!DecodeInstruction(window + pos, got - pos, CodeMode::Bits64, info)) {
                std::uint8_t padded[15] = {};
                const std::size_t rest = got - pos;
                if (last && rest < sizeof padded) {
                    for (std::size_t i = 0; i < rest; ++i) padded[i] = window[pos + i];
                    if (DecodeInstruction(padded, sizeof padded, CodeMode::Bits64, info)) return 1;
                }
                ++pos;
                continue;
            }
            pos += info.length;
            if (IsReturn(info)) return passed + pos;
        }
        if (pos == 0 || (last && pos >= got)) return 1;
        passed += pos;
    }
    return 1;
}

}  // namespace tracing
