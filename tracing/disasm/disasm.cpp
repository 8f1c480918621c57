// The template engine of the disassembler: a first pass expands operand codes
// ("#"), other codes ("@") and skips callback output ("^" and a length byte);
// a second pass writes size keywords and data lines ("%" codes).
#include "tracing/disasm/disasm.h"

#include "tracing/disasm/disasm_tables.h"
#include "tracing/hooking/instruction_length.h"
#include "tracing/util/memory.h"
#include "tracing/util/text_helpers.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace tracing {
namespace {

namespace tb = disasm_tables;

// Byte registers without a REX prefix: numbers 4 to 7 are the high halves ah to bh. With a REX
// prefix the same numbers mean spl to dil, hence the second table.
const char* const kReg8[8] = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};
const char* const kReg8Rex[16] = {"al",  "cl",  "dl",   "bl",   "spl",  "bpl",  "sil",  "dil",
                                  "r8b", "r9b", "r10b", "r11b", "r12b", "r13b", "r14b", "r15b"};
const char* const kReg16[16] = {"ax",  "cx",  "dx",   "bx",   "sp",   "bp",   "si",   "di",
                                "r8w", "r9w", "r10w", "r11w", "r12w", "r13w", "r14w", "r15w"};
const char* const kReg32[16] = {"eax", "ecx", "edx",  "ebx",  "esp",  "ebp",  "esi",  "edi",
                                "r8d", "r9d", "r10d", "r11d", "r12d", "r13d", "r14d", "r15d"};
const char* const kReg64[16] = {"rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi",
                                "r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15"};
// Indexed by rm and left without the closing bracket, so that MemoryOperand can append a
// displacement first.
const char* const kMem16[8] = {"[bx+si", "[bx+di", "[bp+si", "[bp+di", "[si", "[di", "[bp", "[bx"};

// Callback output may hold any character; a "%" in it must not reach the
// second pass as a code, so it travels as this byte and is restored at the end.
constexpr char kEscapedPercent = '\x01';
// Bracket the operand of a RIP-relative address until the instruction's end
// (its base) is known.
constexpr char kRipStart = '\x02';
constexpr char kRipEnd = '\x03';

std::string Signed(int64_t value, int digits)
{
    // Negating as unsigned also works for the smallest int64_t, whose magnitude does not fit the
    // signed type.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    return (value < 0 ? "-$" : "+$") + HexText(magnitude, digits);
}

int64_t SignExtend(uint64_t value, int bytes)
{
    if (bytes >= 8)
        return static_cast<int64_t>(value);
    // Moves the value's top bit to bit 63 and shifts it back with the sign: the byte $F8 goes up
    // by 56 bits and returns as -8. A count of 0 would shift by 64, which is undefined, so callers
    // reject sizes of 0 before they get here.
    int shift = 64 - 8 * bytes;
    return static_cast<int64_t>(value << shift) >> shift;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Opcodes whose operand size is 64 bits by default in 64-bit mode.
bool Default64(unsigned opcode, bool twoByte)
{
    if (twoByte)
        return (opcode >= 0x80 && opcode <= 0x8F) || opcode == 0xA0 || opcode == 0xA1 || opcode == 0xA8 ||
               opcode == 0xA9;
    // Stack operations, near branches, calls and returns. SetOperandSize gives these 8 bytes
    // without REX.W, so a plain 53 reads as a push of rbx and not of ebx.
    return (opcode >= 0x50 && opcode <= 0x5F) || (opcode >= 0x70 && opcode <= 0x7F) ||
           (opcode >= 0xE0 && opcode <= 0xE3) || opcode == 0x68 || opcode == 0x6A || opcode == 0x8F ||
           opcode == 0x9C || opcode == 0x9D || opcode == 0xC2 || opcode == 0xC3 || opcode == 0xC8 ||
           opcode == 0xC9 || opcode == 0xE8 || opcode == 0xE9 || opcode == 0xEB;
}

// Two-byte opcodes without a ModRM byte (the rest have one).
bool TwoByteHasModRm(unsigned op)
{
    // The ranges list the opcodes without the byte and the result is negated: true means that a
    // ModRM byte follows.
    return !((op >= 0x04 && op <= 0x0F) || (op >= 0x30 && op <= 0x3F) || op == 0x77 || (op >= 0x80 && op <= 0x8F) ||
             (op >= 0xA0 && op <= 0xA2) || (op >= 0xA8 && op <= 0xAA) || (op >= 0xC8 && op <= 0xCF));
}

bool TwoByteHasImm8(unsigned op)
{
    // Consulted for instructions shown as data: a missed immediate would make the reported size
    // one byte short and put the listing out of step.
    return (op >= 0x70 && op <= 0x73) || op == 0xA4 || op == 0xAC || op == 0xBA || op == 0xC2 ||
           (op >= 0xC4 && op <= 0xC6);
}

// Two-byte opcodes whose meaning a 66 prefix changes to an SSE instruction.
bool SseWith66(unsigned op)
{
    return (op >= 0x10 && op <= 0x17) || (op >= 0x28 && op <= 0x2F) || (op >= 0x50 && op <= 0x7F) ||
           (op >= 0xC2 && op <= 0xC6) || op >= 0xD0 || op == 0x38 || op == 0x3A;
}

// Decodes one instruction and is then spent: the read position, prefixes and cached bytes are
// never reset. Templates drive the reading, so bytes are consumed in the order in which the codes
// are expanded, and pos_ is the instruction's length only after the first pass.
class Decoder {
public:
    Decoder(const TDisAsm& owner, std::span<const uint8_t> bytes, uint64_t address)
        : d_(owner), bytes_(bytes), address_(address), mode64_(owner.Mode == TCpuMode::Bits64)
    {
        addressSize_ = mode64_ ? 8 : 4;
    }

    void Run(int& size, std::string& text);

private:
    uint8_t Next()
    {
        // Past the end this yields 0 and sets truncated_, so callers need no check of their own.
        // Run looks at the flag and discards whatever text was built from the zeros.
        if (pos_ < bytes_.size())
            return bytes_[pos_++];
        truncated_ = true;
        return 0;
    }
    uint64_t Read(int count)
    {
        uint64_t value = 0;
        // Little-endian: the first byte read is the lowest.
        for (int i = 0; i < count; ++i) value |= static_cast<uint64_t>(Next()) << (8 * i);
        return value;
    }
    int ModRm()
    {
        // Several codes of one template ask for this byte, so it is read once and kept. The first
        // request has to come before any displacement or immediate is read, since it takes
        // whatever byte is next.
        if (modrm_ < 0)
            modrm_ = Next();
        return modrm_;
    }
    int Mod() { return ModRm() >> 6; }
    int Reg() { return (ModRm() >> 3) & 7; }
    int Rm() { return ModRm() & 7; }
    int Sib()
    {
        if (sib_ < 0)
            sib_ = Next();
        return sib_;
    }
    bool RexW() const { return rex_ & 8; }
    // The REX bits supply the fourth bit of a register number, so these return 8 or 0 to be ORed
    // with the three bits from ModRM, SIB or the opcode.
    int RexR() const { return rex_ & 4 ? 8 : 0; }
    int RexX() const { return rex_ & 2 ? 8 : 0; }
    int RexB() const { return rex_ & 1 ? 8 : 0; }

    void SetOperandSize(bool default64)
    {
        // REX.W wins over a 66 prefix. Without either, the size is 4, or 8 for the opcodes that
        // default to 64 bits.
        if (RexW())
            operandSize_ = 8;
        else if (operandPrefix_)
            operandSize_ = 2;
        else
            operandSize_ = mode64_ && default64 ? 8 : 4;
    }

    std::string OneByteTemplate();
    std::string TwoByteTemplate();
    std::string Code(char a, char b);
    std::string Operand(char kind, char sizeChar, char extra);
    std::string MemoryOperand(int size);
    std::string AbsoluteAddress(uint64_t value);
    std::string RegisterName(int number, int size) const;
    int SizeOf(char sizeChar) const;
    static char SizeLetter(int size);
    std::string Protect(std::string text) const;
    std::string DataLine() const;
    void ResolveRipOperand(std::string& text);

    const TDisAsm& d_;
    std::span<const uint8_t> bytes_;
    uint64_t address_;
    bool mode64_;
    size_t pos_ = 0;
    bool truncated_ = false;
    bool invalid_ = false;
    bool operandPrefix_ = false;
    int operandSize_ = 4;
    int addressSize_ = 4;
    int rex_ = 0;
    unsigned opcode_ = 0;
    bool twoByte_ = false;
    std::string segment_;
    std::string repeatPrefix_;
    // $F0, $F2 or $F3 once such a prefix was read, otherwise 0. TwoByteTemplate needs the value
    // because F2 and F3 select other instructions there, while lock does not.
    unsigned repeatByte_ = 0;
    // One flag for the whole instruction. The second pass reads it after every operand is
    // expanded, so the last code that sets it decides.
    bool sizeKeyword_ = true;
    int memorySize_ = 0;
    int modrm_ = -1;
    int sib_ = -1;
    uint64_t ripDisplacement_ = 0;
    bool hasRipOperand_ = false;
};

std::string Decoder::Protect(std::string text) const
{
    // A length byte says how many characters the first pass must not interpret.
    if (text.size() > 255)
        text.resize(255);
    for (char& c : text)
        if (c == '%')
            c = kEscapedPercent;
    // The marker is "^", the length as one byte, then the text, which is why the text is cut to
    // 255 characters above.
    std::string marked = "^";
    marked += static_cast<char>(text.size());
    return marked + text;
}

std::string Decoder::OneByteTemplate()
{
    // A REX prefix counts only directly before the opcode. Prefix codes come back here for the
    // byte after them, so an earlier REX, as in 48 66, is dropped.
    rex_ = 0;
    uint8_t op = Next();
    while (mode64_ && op >= 0x40 && op <= 0x4F && !truncated_) {
        rex_ = op;
        op = Next();
    }
    opcode_ = op;
    twoByte_ = false;
    SetOperandSize(Default64(op, false));
    if (mode64_) {
        // port input and output are 32 bits at most
        if (RexW() && ((op >= 0x6C && op <= 0x6F) || (op >= 0xE4 && op <= 0xE7) || op >= 0xEC) && op <= 0xEF)
            operandSize_ = operandPrefix_ ? 2 : 4;
        // 90 is nop only without REX.B; with it the low register number becomes 8 and the
        // instruction exchanges r8 with the accumulator.
        if (op == 0x90 && RexB())
            return "xchg    #Zv , @eax";
        // VEX (C4, C5) and EVEX (62) start the vector extensions, which the tables do not cover: the whole
        // instruction is data, so that the listing stays in step with the code after it.
        if (op == 0xC4 || op == 0xC5 || op == 0x62) {
            InstructionInfo info;
            // The length counts from the first prefix, as pos_ does, so it can replace pos_
            // directly. The comparison keeps the position from moving back. If the length decoder
            // fails, the table entries below are used.
            if (DecodeInstruction(bytes_.data(), bytes_.size(), CodeMode::Bits64, info) && info.length > pos_) {
                pos_ = info.length;
                return "%c ";
            }
        }
        // An empty entry means that 64-bit mode does not change the opcode, and the common table
        // applies.
        std::string_view replacement = tb::OneByte64(op);
        if (!replacement.empty())
            return std::string(replacement);
    }
    return tb::OneByte()[op];
}

std::string Decoder::TwoByteTemplate()
{
    uint8_t op = Next();
    opcode_ = op;
    twoByte_ = true;
    SetOperandSize(Default64(op, true));
    // Repeat prefixes and a 66 prefix turn much of this map into SSE
    // instructions, which the tables do not cover: data, read to its length.
    bool extension = repeatByte_ == 0xF2 || repeatByte_ == 0xF3 || (operandPrefix_ && SseWith66(op));
    if (extension || op == 0x38 || op == 0x3A) {
        if (op == 0x38 || op == 0x3A || !TwoByteHasModRm(op))
            return "%c ";
        // "#X" and "#Ib" are there to consume the operand bytes. "%c" is expanded in the second
        // pass, when pos_ covers them, so the data line lists the whole instruction. The
        // immediate's text lands behind the "//" of that line.
        return TwoByteHasImm8(op) ? "%c #X  #Ib " : "%c #X  ";
    }
    if (mode64_) {
        if (RexW() && op == 0x6E)
            return "movq    #Pq , #Eq ";
        if (RexW() && op == 0x7E)
            return "movq    #Eq , #Pq ";
        std::string_view replacement = tb::TwoByte64(op);
        if (!replacement.empty())
            return std::string(replacement);
    }
    return tb::TwoByte()[op];
}

std::string Decoder::Code(char a, char b)
{
    switch (a) {
    case 'c':
        if (b == '2')
            return TwoByteTemplate();
        if (b >= 'a' && b <= 'h') {
            int escape = b - 'a';
            int modrm = ModRm();
            const auto& fpu = tb::FpuEscapes();
            // Each escape has 72 entries: 8 memory forms chosen by the reg field, then 64 register
            // forms for ModRM $C0 to $FF. With b = 'b' the escape is 1, so ModRM $C1 picks 72 + 8
            // + 1 = 81, and a memory form with reg 5 picks 77.
            return modrm < 0xC0 ? fpu[escape * 72 + Reg()] : fpu[escape * 72 + 8 + (modrm - 0xC0)];
        }
        return {};
    case 'e':
        // Two characters are replaced and the rest of the name stays in the template: "@eax"
        // becomes "ea" or "ra" plus the "x", or plain "ax" for 16 bits. Before a character that is
        // not a letter there is no "r" form.
        if (!IsLetter(b))
            return operandSize_ == 2 ? std::string(1, b) : std::string("e") + b;
        if (operandSize_ == 8)
            return std::string("r") + b;
        return operandSize_ == 4 ? std::string("e") + b : std::string(1, b);
    case 'g': {
        if (b < 'a' || b > 'j')
            return {};
        int group = b - 'a';
        ModRm();
        if (group == 'g' - 'a' && Mod() == 3)
            return "%c ";  // the register forms of 0F 01 are later extensions
        if (group == 'j' - 'a' && (Mod() != 3 || (opcode_ == 0x73 && Reg() == 4)))
            return "%c ";  // the MMX shifts have register forms only, and no psraq
        if (group == 'e' - 'a' && mode64_ && !RexW() && (Reg() == 2 || Reg() == 4 || Reg() == 6))
            operandSize_ = operandPrefix_ ? 2 : 8;  // near call, jmp and push are 64-bit
        // Eight entries per group, picked by the reg field: group 'e' with reg 2 is entry 34. The
        // result may hold codes of its own, which Run expands next.
        return tb::GroupMnemonics()[group * 8 + Reg()];
    }
    case 'h':
        if (b < '1' || b > '4')
            return {};
        ModRm();
        return tb::GroupTails()[(b - '1') * 8 + Reg()];
    case 'm':
        // Turns the size keyword on again after a register operand or a blank size character
        // turned it off.
        sizeKeyword_ = true;
        return {};
    case 'o': {
        static const char kLetters[] = "bwdqo";
        int start = b == '2' ? 0 : b == '4' ? 1 : b == '8' ? 2 : -1;
        if (start < 0)
            return {};
        // The digit picks the letter for 16 bits and larger operands move on from there: '4' gives
        // w, d or q for operand sizes 2, 4 and 8, and '8' gives d, q or o.
        int step = operandSize_ == 2 ? 0 : operandSize_ == 4 ? 1 : 2;
        return std::string(1, kLetters[start + step]);
    }
    case 'p': {
        const char* segment = nullptr;
        switch (b) {
        case 'e': segment = "es"; break;
        case 'c': segment = "cs"; break;
        case 's': segment = "ss"; break;
        case 'd': segment = "ds"; break;
        case 'f': segment = "fs"; break;
        case 'g': segment = "gs"; break;
        default: break;
        }
        if (segment) {
            // 64-bit mode ignores all overrides but fs and gs
            if (!mode64_ || b == 'f' || b == 'g')
                segment_ = segment;
            // The prefix leaves no text at its own place: the template of the following byte takes
            // over, and MemoryOperand writes the segment inside the operand.
            return OneByteTemplate();
        }
        if (b == 'l' || b == 'n' || b == 'r') {
            // lock and repeat prefixes belong to the instruction they precede
            repeatByte_ = b == 'l' ? 0xF0 : b == 'n' ? 0xF2 : 0xF3;
            // Fetched before the prefix is worded, because this sets opcode_, which tells F3 90
            // (pause) and the string instructions apart.
            std::string next = OneByteTemplate();
            if (b == 'l')
                repeatPrefix_ = "lock ";
            else if (b == 'n')
                repeatPrefix_ = "repne ";
            else if (!twoByte_ && opcode_ == 0x90)
                return "pause";
            else
                // rep for the moving string instructions, repe for the rest
                repeatPrefix_ = !twoByte_ && ((opcode_ >= 0x6C && opcode_ <= 0x6F) || opcode_ == 0xA4 ||
                                              opcode_ == 0xA5 || (opcode_ >= 0xAA && opcode_ <= 0xAD))
                                    ? "rep "
                                    : "repe ";
            return next;
        }
        return {};
    }
    case 's':
        if (b == 'o')
            operandPrefix_ = true;
        else if (b == 'a')
            addressSize_ = mode64_ ? 4 : 2;
        else
            return {};
        // The flag has to be set before this call, which works out the operand size from it.
        return OneByteTemplate();
    default:
        return {};
    }
}

int Decoder::SizeOf(char sizeChar) const
{
    switch (sizeChar) {
    case 'b': return 1;
    case 'w': return 2;
    case 'd': return 4;
    case 'q': return 8;
    case 'v': return operandSize_;
    // A far pointer in memory: the offset and a 16-bit selector, so 6 bytes with 32-bit operands.
    case 'p': return operandSize_ + 2;
    case 's': return 6;
    case 't': return 10;
    case 'c': return operandSize_ == 2 ? 1 : 2;
    case 'a': return operandSize_ == 2 ? 4 : 8;
    default: return 0;
    }
}

char Decoder::SizeLetter(int size)
{
    switch (size) {
    case 1: return 'b';
    case 2: return 'w';
    case 4: return 'd';
    case 8: return 'q';
    case 10: return 't';
    // Sizes without a keyword, such as 6 for a far pointer or 0 for none, give a blank, and the
    // second pass then writes nothing for them.
    default: return ' ';
    }
}

std::string Decoder::RegisterName(int number, int size) const
{
    number &= 15;
    // Any REX prefix switches the table, even 40 with no bits set: number 4 is ah without one and
    // spl with one.
    if (size == 1)
        return rex_ ? kReg8Rex[number] : kReg8[number & 7];
    if (size == 4)
        return kReg32[number];
    if (size == 8 && mode64_)
        return kReg64[number];
    return kReg16[number];
}

std::string Decoder::AbsoluteAddress(uint64_t value)
{
    // Only memory operands hold addresses, and they protect their whole text.
    std::string text = "$" + HexText(value, 4);
    if (d_.AddressNamer)
        d_.AddressNamer(value, text, d_.UserData);
    return text;
}

std::string Decoder::MemoryOperand(int size)
{
    memorySize_ = size;
    int mod = Mod();
    int rm = Rm();
    std::string body;
    if (addressSize_ == 2) {
        // This combination has no base register: a bare 16-bit address takes the place of [bp].
        if (mod == 0 && rm == 6) {
            body = "[$" + HexText(Read(2), 4) + "]";
        } else {
            body = kMem16[rm];
            if (mod == 1)
                body += Signed(SignExtend(Read(1), 1), 2) + "]";
            else if (mod == 2)
                body += "+$" + HexText(Read(2), 4) + "]";
            else
                body += "]";
        }
    } else {
        const char* const* regs = addressSize_ == 8 ? kReg64 : kReg32;
        // A 32-bit displacement is sign-extended when addresses are 64-bit.
        auto disp32 = [&]() -> uint64_t {
            uint64_t raw = Read(4);
            return addressSize_ == 8 ? static_cast<uint64_t>(SignExtend(raw, 4)) : raw;
        };
        // rm 4 announces a SIB byte. The test is made before REX.B is added, so it holds for r12
        // as well as rsp. The SIB byte has to be read before the displacement, which follows it.
        if (rm == 4) {
            int sib = Sib();
            int base = sib & 7;
            // REX.X is added before the comparison with 4 below: index 4 means no index, while 12
            // is r12, a valid one.
            int index = ((sib >> 3) & 7) | RexX();
            // Base 5 with mod 0 means a 32-bit displacement instead of a base, whatever REX.B
            // says. SIB $8D has scale 2, index 1 and base 5, so the operand is the address
            // followed by "+rcx*4". The bracket stays open for the mod 0 case at the end.
            if (base == 5 && mod == 0) {
                body = "[" + AbsoluteAddress(disp32());
            } else {
                body = std::string("[") + regs[base | RexB()];
            }
            if (index != 4) {
                body += std::string("+") + regs[index];
                static const char* const kScale[4] = {"", "*2", "*4", "*8"};
                body += kScale[sib >> 6];
            }
        } else if (rm == 5 && mod == 0) {
            // The same encoding is relative to the instruction pointer in 64-bit mode and an
            // absolute address in 32-bit mode.
            if (mode64_) {
                // Relative to the end of the instruction, known only when
                // every operand has been read.
                ripDisplacement_ = static_cast<uint64_t>(SignExtend(Read(4), 4));
                hasRipOperand_ = true;
                body = std::string(1, kRipStart) + (addressSize_ == 4 ? "[eip" : "[rip") + Signed(static_cast<int64_t>(ripDisplacement_), 8) + "]" +
                       std::string(1, kRipEnd);
            } else {
                body = "[" + AbsoluteAddress(disp32()) + "]";
            }
            mod = -1;  // displacement done
        } else {
            body = std::string("[") + regs[rm | RexB()];
        }
        if (mod == 1) {
            // Sign-extended, so a displacement byte of $F8 is written as minus 8.
            body += Signed(SignExtend(Read(1), 1), 2) + "]";
        } else if (mod == 2) {
            // With 64-bit addresses the displacement is a signed offset. With 32-bit ones it may
            // as well be the address of a table, so it is written as an address and offered to
            // AddressNamer.
            if (addressSize_ == 8)
                body += Signed(static_cast<int64_t>(disp32()), 8) + "]";
            else
                body += "+" + AbsoluteAddress(disp32()) + "]";
        } else if (mod == 0) {
            body += "]";
        }
    }
    std::string operand = segment_.empty() ? body : segment_ + ":" + body;
    if (d_.MemoryOperandNamer) {
        // The namer sees the operand without the RIP markers. If it changes the text, its version
        // replaces the marked one and ResolveRipOperand finds nothing to do; otherwise the markers
        // stay so that the target can still be named.
        std::string plain;
        for (char c : operand)
            if (c != kRipStart && c != kRipEnd)
                plain += c;
        std::string named = plain;
        d_.MemoryOperandNamer(size, named, d_.UserData);
        if (named != plain)
            operand = named;
    }
    // The size code stays outside the protected text, where the second pass can find it and write
    // the keyword before the bracket.
    return std::string("%s") + SizeLetter(size) + Protect(operand);
}

std::string Decoder::Operand(char kind, char sizeChar, char extra)
{
    int size = SizeOf(sizeChar);
    // A blank size gives no width, so no keyword is wanted either.
    if (sizeChar == ' ')
        sizeKeyword_ = false;
    switch (kind) {
    case 'M':
        // The processor has no register form of these (lea, les, bound,
        // far pointers...): the instruction is undefined.
        if (Mod() == 3) {
            invalid_ = true;
            return {};
        }
        return MemoryOperand(size);
    case 'R':
        // The processor ignores mod here (moves to and from control,
        // debug and test registers): always a register.
        return RegisterName(Rm() | RexB(), size);
    case 'E':
        if (Mod() == 3)
            return RegisterName(Rm() | RexB(), size);
        return MemoryOperand(size);
    case 'X':
        // Reads the SIB byte and displacement and drops the text. For a register form, asking for
        // Mod has already consumed the ModRM byte.
        if (Mod() != 3)
            MemoryOperand(size);
        return {};
    case 'G':
        // The register's name already shows the operand size, so a memory operand beside it needs
        // no keyword.
        sizeKeyword_ = false;
        return RegisterName(Reg() | RexR(), size);
    case 'Z':
        // The register number sits in the opcode's low three bits: $53 gives 3, rbx, and with
        // REX.B 11, r11.
        return RegisterName((opcode_ & 7) | RexB(), size);
    case 'S': {
        static const char* const kSegments[6] = {"es", "cs", "ss", "ds", "fs", "gs"};
        // Reg values 6 and 7 name no segment register and give an empty name.
        return Reg() < 6 ? kSegments[Reg()] : "";
    }
    case 'C':
    case 'D':
    case 'T':
        // The kind letter is also the first letter of the name: reg 0 gives C0, and with REX.R C8.
        return std::string(1, kind) + std::to_string(Reg() | RexR());
    case 'P':
        // There are eight MMX registers, so REX.R is not added.
        return "MM" + std::to_string(Reg());
    case 'Q':
        if (ModRm() < 0xC0)
            return MemoryOperand(size);
        return "MM" + std::to_string(Rm());
    case 'I':
    case 'H': {
        // A 64-bit operand takes a sign-extended 32-bit immediate, except
        // where the template asks for the full width ("o").
        int bytes = size == 8 && extra != 'o' ? 4 : size;
        if (bytes <= 0)
            return {};
        uint64_t raw = Read(bytes);
        int64_t value = SignExtend(raw, bytes);
        std::string text;
        // 'I' is written as an unsigned number, 'H' as a signed offset. For a 64-bit operand the
        // immediate $FFFFFFFF is extended and shown with all 64 bits set; for a 32-bit one it is
        // shown as read.
        if (kind == 'I')
            text = "$" + HexText(size == 8 ? static_cast<uint64_t>(value) : raw, 2 * size);
        else
            text = Signed(value, 2 * size);
        if (d_.ImmediateNamer) {
            // The namer gets the same value that the text shows, and 0 or 1 to tell a plain
            // immediate from a signed one.
            d_.ImmediateNamer(kind == 'I' && size != 8 ? raw : static_cast<uint64_t>(value), kind == 'I' ? 0 : 1,
                              text, d_.UserData);
            return Protect(text);
        }
        return text;
    }
    case 'J': {
        // In 64-bit mode a near displacement is 4 bytes even after a 66 prefix.
        int bytes = sizeChar == 'v' ? (mode64_ ? 4 : operandSize_) : size;
        if (bytes <= 0)
            return {};
        int64_t displacement = SignExtend(Read(bytes), bytes);
        // The displacement is the last part of a branch, so pos_ is already at the next
        // instruction, from which the processor counts. A five-byte call at $1000 with
        // displacement $10 goes to $1015.
        uint64_t target = address_ + pos_ + static_cast<uint64_t>(displacement);
        // Outside 64-bit mode the instruction pointer wraps at its own width, so a backward jump
        // near address 0 must not carry into the high bits.
        if (!mode64_)
            target &= operandSize_ == 2 ? 0xFFFF : 0xFFFFFFFF;
        std::string text = Signed(displacement, 2 * bytes);
        // The template's last character says which namer applies. Without one, the text remains
        // the signed displacement, not the target.
        const TAddressNamer& namer = extra == 'j' ? d_.JumpTargetNamer : extra == 'c' ? d_.CallTargetNamer : TAddressNamer();
        if (namer) {
            namer(target, text, d_.UserData);
            return Protect(text);
        }
        return text;
    }
    case 'O': {
        memorySize_ = size;
        std::string address;
        if (addressSize_ == 2) {
            address = "$" + HexText(Read(2), 4);
        } else {
            // This form has no ModRM byte: the address follows the opcode at full address width, 8
            // bytes in 64-bit mode.
            address = AbsoluteAddress(Read(addressSize_));
        }
        std::string operand = (segment_.empty() ? "" : segment_ + ":") + "[" + address + "]";
        if (d_.MemoryOperandNamer && addressSize_ != 2) {
            d_.MemoryOperandNamer(size, operand, d_.UserData);
        }
        return std::string("%s") + SizeLetter(size) + Protect(operand);
    }
    case 'A': {
        if (sizeChar != 'p')
            return "???";
        // A far pointer: the offset, then the 16-bit selector.
        int offsetBytes = operandSize_ == 2 ? 2 : 4;
        uint64_t offset = Read(offsetBytes);
        uint64_t selector = Read(2);
        return "$" + HexText(selector, 4) + ":$" + HexText(offset, 2 * offsetBytes);
    }
    default:
        return {};
    }
}

void Decoder::ResolveRipOperand(std::string& text)
{
    size_t start = text.find(kRipStart);
    size_t end = text.find(kRipEnd);
    if (start == std::string::npos || end == std::string::npos || end < start)
        return;
    std::string operand = text.substr(start + 1, end - start - 1);
    if (d_.AddressNamer && hasRipOperand_) {
        // Called after the first pass, when pos_ also includes an immediate behind the
        // displacement. A seven-byte instruction at $1000 with displacement $10 refers to $1017.
        uint64_t target = address_ + pos_ + ripDisplacement_;
        std::string plain = "$" + HexText(target, 4);
        std::string named = plain;
        d_.AddressNamer(target, named, d_.UserData);
        // A namer that leaves the text alone has no name for the target, and the [rip...] form is
        // kept.
        if (named != plain) {
            // This text did not pass through Protect, so its percent signs are hidden here from
            // the second pass.
            for (char& c : named)
                if (c == '%')
                    c = kEscapedPercent;
            operand = "[" + named + "]";
        }
    }
    text.replace(start, end - start + 1, operand);
}

std::string Decoder::DataLine() const
{
    std::string text = "DB      $" + HexText(bytes_.empty() ? 0 : bytes_[0], 2);
    // Lists the bytes consumed so far, so the result depends on when it is called: pos_ must
    // already be the length to report.
    for (size_t i = 1; i < pos_ && i < bytes_.size(); ++i) text += ", $" + HexText(bytes_[i], 2);
    return text + "  //";
}

void Decoder::Run(int& size, std::string& text)
{
    if (bytes_.empty()) {
        // A size of 0 does not advance, so a caller stepping through code has to stop on it.
        size = 0;
        text.clear();
        return;
    }
    std::string t = OneByteTemplate();

    // First pass: operand codes, other codes, skipped callback output.
    size_t i = 0;
    while (i + 2 < t.size() && !truncated_) {
        char c = t[i];
        if (c == '#' && i + 3 < t.size()) {
            // The position stays where it is, so codes inside the inserted text are expanded in
            // turn. Operand codes take four characters, the "@" codes three.
            t.replace(i, 4, Operand(t[i + 1], t[i + 2], t[i + 3]));
        } else if (c == '@') {
            t.replace(i, 3, Code(t[i + 1], t[i + 2]));
        } else if (c == '^') {
            // Read as unsigned, since a length above 127 would be negative in a signed char. Once
            // the two marker characters are erased, i is at the start of the text and the skip
            // passes over it.
            size_t skip = static_cast<unsigned char>(t[i + 1]);
            t.erase(i, 2);
            i += skip;
        } else {
            ++i;
        }
    }
    // An instruction cut short by the end of the bytes, or longer than the
    // processor accepts (the decoder never sees more), is data.
    if (truncated_) {
        // The available bytes are reported as consumed, including those the decoder had not
        // reached.
        pos_ = bytes_.size();
        size = static_cast<int>(pos_);
        text = DataLine();
        return;
    }
    if (invalid_) {
        // Unlike the truncated case, only the bytes read up to now become data, and decoding can
        // go on after them.
        size = static_cast<int>(pos_);
        text = DataLine();
        return;
    }
    ResolveRipOperand(t);
    // A data line already lists the prefix byte, so the prefix is not written as a word too.
    if (!repeatPrefix_.empty() && t.find("%c") == std::string::npos)
        t = repeatPrefix_ + t;

    // Second pass: "%" codes.
    i = 0;
    while (i + 2 < t.size()) {
        if (t[i] != '%') {
            ++i;
            continue;
        }
        std::string insert;
        if (t[i + 1] == 'c') {
            insert = DataLine();
        } else if (t[i + 1] == 's' && sizeKeyword_) {
            switch (t[i + 2]) {
            case 'b': insert = "byte ptr "; break;
            case 'w': insert = "word ptr "; break;
            case 'd': insert = "dword ptr "; break;
            case 'q': insert = "qword ptr "; break;
            case 't': insert = "tbyte ptr "; break;
            default: break;
            }
        }
        t.replace(i, 3, insert);
        // Steps over the inserted text, so it is not scanned for codes.
        i += insert.size();
    }
    for (char& c : t)
        if (c == kEscapedPercent)
            c = '%';
    while (!t.empty() && t.back() == ' ') t.pop_back();
    size = static_cast<int>(pos_);
    text = std::move(t);
}

}  // namespace

void TDisAsm::Disassemble(std::span<const uint8_t> bytes, uint64_t address, int& size, std::string& text) const
{
    // Bytes beyond the limit are cut off, so an instruction that needs more of them runs out and
    // is listed as data.
    if (bytes.size() > static_cast<size_t>(MaxInstructionBytes))
        bytes = bytes.first(MaxInstructionBytes);
    Decoder(*this, bytes, address).Run(size, text);
}

void TDisAsm::Disassemble(const void* address, int& size, std::string& text) const
{
    std::array<uint8_t, MaxInstructionBytes> buffer{};
    // Copied first, so that decoding near the end of readable memory works on the bytes that could
    // be read. If the count is 0, the result is an empty text and size 0; if it is too short for
    // the instruction, a data line.
    size_t readable = ReadMemoryPrefix(address, buffer.data(), buffer.size());
    Disassemble(std::span<const uint8_t>(buffer.data(), readable), reinterpret_cast<uintptr_t>(address), size, text);
}

}  // namespace tracing
