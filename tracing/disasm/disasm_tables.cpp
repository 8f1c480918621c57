// Template tables of the disassembler, written from the processor's opcode
// maps (32-bit processors up to the first MMX instructions, with the P6
// conditional moves). Later extensions (SSE and on) are shown as data; where
// their operand layout is known the template still reads the ModRM operand
// ("#X") so that the listing stays in step with the instruction stream.
#include "tracing/disasm/disasm_tables.h"

#include <string>

namespace tracing::disasm_tables {
namespace {

// A template: the mnemonic padded with blanks to 8 characters (one blank after
// a longer one), then the operand codes.
std::string T(std::string_view mnemonic, std::string_view operands = {})
{
    // The text is copied out of the view, so callers may pass a temporary such as "j" + Cond(c),
    // which lives only until the end of the call expression.
    std::string text(mnemonic);
    // A mnemonic without operands comes back unpadded, so "leave"-style entries carry no trailing
    // blanks.
    if (operands.empty())
        return text;
    // Pads to column 8, or adds a single blank when the name already fills it. "mov" gets five
    // blanks and "cmovae" two, while "fcmovnbe" with its 8 characters and "punpcklbw" with 9 get
    // one each, so an operand can never touch the mnemonic.
    text.append(text.size() < 8 ? 8 - text.size() : 1, ' ');
    text.append(operands);
    return text;
}

// Template for opcodes that have no listing of their own. It reads no operand, so it fits only
// where no ModRM byte has to be consumed.
const char* const kData = "%c ";
// An extension opcode with a ModRM operand: data, but of the right length.
const char* const kDataModRm = "%c #X  ";
// For data opcodes with an immediate byte after the ModRM operand. With kDataModRm instead, that
// byte would be left over and decoded as the start of the next instruction.
const char* const kDataModRmImm = "%c #X  #Ib ";

// The order is that of the processor's condition number, the low four bits of the opcode, and each
// odd entry negates the one before it. The short and near jumps, cmov and set all index this one
// list, so reordering it would break all four families.
const char* const kConditions[16] = {"o", "no", "b", "ae", "e", "ne", "be", "a",
                                     "s", "ns", "p", "np", "l", "ge", "le", "g"};

// Returns a std::string so that "j" + Cond(c) concatenates; two plain character pointers could not
// be added. i must be 0 to 15, as nothing checks it.
std::string Cond(int i)
{
    return kConditions[i];
}

// A mnemonic alone, padded as in a template (group mnemonics precede operands).
std::string Pad(std::string_view mnemonic)
{
    // Unlike T, this pads even though no operand follows here. Group templates such as "@ga#Eb ,
    // #Ib " put the operand directly after the group code, so the blanks have to come with the
    // mnemonic.
    std::string text(mnemonic);
    text.append(text.size() < 8 ? 8 - text.size() : 1, ' ');
    return text;
}

// Nothing fills this table with a default: each of the 256 entries gets its text from an
// assignment below. Dropping one would leave an empty string rather than a data template.
std::array<std::string, 256> BuildOneByte()
{
    std::array<std::string, 256> t;
    // The eight arithmetic rows 00-3F share one layout; the last two columns
    // of each row hold segment pushes, prefixes and decimal adjustments.
    const char* const arith[8] = {"add", "or", "adc", "sbb", "and", "sub", "xor", "cmp"};
    // These entries are stored without going through T, so their padding is written out by hand.
    // Rows 4 to 7 are the segment prefixes 26, 2E, 36 and 3E, which have to modify a following
    // instruction instead of printing one.
    const char* const col6[8] = {"push    es", "push    cs", "push    ss", "push    ds", "@pe", "@pc", "@ps", "@pd"};
    // Row 1 is opcode 0F, the escape to the two-byte opcodes, so it holds a code instead of a pop.
    const char* const col7[8] = {"pop     es", "@c2", "pop     ss", "pop     ds", "daa", "das", "aaa", "aas"};
    for (int row = 0; row < 8; ++row) {
        int base = row * 8;
        // The row number is bits 3 to 5 of the opcode and the column its low three bits. Opcode 2B
        // is row 5, column 3, which gives "sub     #Gv , #Ev ".
        t[base + 0] = T(arith[row], "#Eb , #Gb ");
        t[base + 1] = T(arith[row], "#Ev , #Gv @m ");
        t[base + 2] = T(arith[row], "#Gb , #Eb ");
        t[base + 3] = T(arith[row], "#Gv , #Ev ");
        t[base + 4] = T(arith[row], "al, #Ib ");
        t[base + 5] = T(arith[row], "@eax, #Hv ");
        t[base + 6] = col6[row];
        t[base + 7] = col7[row];
    }
    // In these families the low three bits of the opcode are the register number and no ModRM byte
    // follows. Opcode 53 is 50 + 3, a push of register 3, which is ebx in 32-bit code.
    for (int r = 0; r < 8; ++r) {
        t[0x40 + r] = T("inc", "#Zv ");
        t[0x48 + r] = T("dec", "#Zv ");
        t[0x50 + r] = T("push", "#Zv ");
        t[0x58 + r] = T("pop", "#Zv ");
        // For r = 0 this also writes entry 90, which is replaced after the loop.
        t[0x90 + r] = T("xchg", "#Zv , @eax");
        t[0xB0 + r] = T("mov", "#Zb , #Ib ");
        // This is the only entry with the code #Ivo. In 64-bit code it is the move whose immediate
        // grows to 8 bytes under REX.W, while the other full-size immediates stay at 4.
        t[0xB8 + r] = T("mov", "#Zv , #Ivo");
    }
    // Has to come after the loop, which has just stored an xchg of the accumulator with itself
    // here.
    t[0x90] = "nop";
    t[0x60] = "pusha";
    t[0x61] = "popa";
    t[0x62] = T("bound", "#Gv , #Ma ");
    t[0x63] = T("arpl", "#Ew , #Gw ");
    t[0x64] = "@pf";
    t[0x65] = "@pg";
    t[0x66] = "@so";
    t[0x67] = "@sa";
    t[0x68] = T("push", "#Iv ");
    t[0x69] = T("imul", "#Gv , #Ev , #Iv ");
    // #Hb marks a byte that the processor sign-extends to the operand size, as in 6B and 83 too: a
    // byte FF pushes -1, not 255.
    t[0x6A] = T("push", "#Hb ");
    t[0x6B] = T("imul", "#Gv , #Ev , #Hb ");
    t[0x6C] = "insb";
    t[0x6D] = "ins@o4";
    t[0x6E] = "outsb";
    t[0x6F] = "outs@o4";
    for (int c = 0; c < 16; ++c) {
        // The last letter of a relative target tells jumps from calls: the jumps here end in j,
        // and the call at E8 ends in c.
        t[0x70 + c] = T("j" + Cond(c), "#Jbj");
    }
    // The reg field of the ModRM byte selects the operation, so the template names row a of the
    // group mnemonics instead of an instruction. In 83 with reg 5 that is entry 0 * 8 + 5, "sub".
    // The padding is already part of the group text.
    t[0x80] = "@ga#Eb , #Ib ";
    t[0x81] = "@ga#Ev , #Iv ";
    t[0x82] = "@ga#Eb , #Ib ";
    t[0x83] = "@ga#Ev , #Hb ";
    t[0x84] = T("test", "#Eb , #Gb ");
    t[0x85] = T("test", "#Ev , #Gv @m ");
    t[0x86] = T("xchg", "#Eb , #Gb ");
    t[0x87] = T("xchg", "#Ev , #Gv @m ");
    t[0x88] = T("mov", "#Eb , #Gb ");
    t[0x89] = T("mov", "#Ev , #Gv @m ");
    t[0x8A] = T("mov", "#Gb , #Eb ");
    t[0x8B] = T("mov", "#Gv , #Ev ");
    t[0x8C] = T("mov", "#Ew , #Sw ");
    t[0x8D] = T("lea", "#Gv , #M  ");
    t[0x8E] = T("mov", "#Sw , #Ew ");
    t[0x8F] = T("pop", "#Ev ");
    // One opcode has several names, depending on the operand size: 98 is cbw, cwde or cdqe, and 99
    // is cwd, cdq or cqo. Only the fixed letters can stand in the template; the codes supply the
    // rest.
    t[0x98] = "c@o2@o4@e ";
    t[0x99] = "c@o4@o8";
    t[0x9A] = T("call", "#Ap ");
    t[0x9B] = "fwait";
    t[0x9C] = "pushf";
    t[0x9D] = "popf";
    t[0x9E] = "sahf";
    t[0x9F] = "lahf";
    t[0xA0] = T("mov", "al, #Ob ");
    t[0xA1] = T("mov", "@eax, #Ov ");
    t[0xA2] = T("mov", "#Ob , al");
    t[0xA3] = T("mov", "#Ov , @eax");
    t[0xA4] = "movsb";
    t[0xA5] = "movs@o4";
    t[0xA6] = "cmpsb";
    t[0xA7] = "cmps@o4";
    t[0xA8] = T("test", "al, #Ib ");
    t[0xA9] = T("test", "@eax, #Iv ");
    t[0xAA] = "stosb";
    t[0xAB] = "stos@o4";
    t[0xAC] = "lodsb";
    t[0xAD] = "lods@o4";
    t[0xAE] = "scasb";
    t[0xAF] = "scas@o4";
    // The count operand is the only difference between the shift opcodes: an immediate byte here,
    // even for a full-size operand, a literal 1 in D0 and D1, and cl in D2 and D3.
    t[0xC0] = "@gb#Eb , #Ib ";
    t[0xC1] = "@gb#Ev , #Ib ";
    t[0xC2] = T("ret", "#Iw ");
    t[0xC3] = "ret";
    t[0xC4] = "%c les     #Gv , #Mp ";
    t[0xC5] = "%c lds     #Gv , #Mp ";
    // Here the tail comes before the operand because it supplies the mnemonic: "mov" for reg 0,
    // data for the other seven values.
    t[0xC6] = "@h3#Eb , #Ib ";
    t[0xC7] = "@h3#Ev , #Iv ";
    t[0xC8] = T("enter", "#Iw , #Ib ");
    t[0xC9] = "leave";
    t[0xCA] = T("retf", "#Iw ");
    t[0xCB] = "retf";
    t[0xCC] = "int3";
    t[0xCD] = T("int", "#Ib ");
    t[0xCE] = "into";
    t[0xCF] = "iret";
    t[0xD0] = "@gb#Eb , 1";
    t[0xD1] = "@gb#Ev , 1";
    t[0xD2] = "@gb#Eb , cl";
    t[0xD3] = "@gb#Ev , cl";
    t[0xD4] = T("aam", "#Ib ");
    t[0xD5] = T("aad", "#Ib ");
    t[0xD6] = kData;
    t[0xD7] = "xlat";
    // D8 to DF become "@ca" to "@ch", in the same order as the eight blocks that BuildFpuEscapes
    // lays out.
    for (int e = 0; e < 8; ++e) {
        t[0xD8 + e] = std::string("@c") + char('a' + e);
    }
    t[0xE0] = T("loopne", "#Jbj");
    t[0xE1] = T("loope", "#Jbj");
    t[0xE2] = T("loop", "#Jbj");
    // The counter register is chosen by the address size, not the operand size, so the name has a
    // variable part.
    t[0xE3] = T("j@ecxz", "#Jbj");
    t[0xE4] = T("in", "al, #Ib ");
    t[0xE5] = T("in", "@eax, #Ib ");
    t[0xE6] = T("out", "#Ib , al");
    t[0xE7] = T("out", "#Ib , @eax");
    t[0xE8] = T("call", "#Jvc");
    t[0xE9] = T("jmp", "#Jvj");
    t[0xEA] = T("jmp", "#Ap ");
    t[0xEB] = T("jmp", "#Jbj");
    t[0xEC] = T("in", "al, dx");
    t[0xED] = T("in", "@eax, dx");
    t[0xEE] = T("out", "dx, al");
    t[0xEF] = T("out", "dx, @eax");
    t[0xF0] = "@pl";
    t[0xF1] = "int1";
    t[0xF2] = "@pn";
    t[0xF3] = "@pr";
    t[0xF4] = "hlt";
    t[0xF5] = "cmc";
    // The tail depends on the reg field, because only test has an immediate. F6 with reg 0 gives
    // "test    #Eb , #Ib ", while reg 2 gives "not     #Eb " and reads no further byte. F7 differs
    // in the width of the immediate.
    t[0xF6] = "@gc#Eb @h1";
    t[0xF7] = "@gc#Ev @h2";
    t[0xF8] = "clc";
    t[0xF9] = "stc";
    t[0xFA] = "cli";
    t[0xFB] = "sti";
    t[0xFC] = "cld";
    t[0xFD] = "std";
    t[0xFE] = "@gd#Eb ";
    // The operand itself comes from the tail, since the far call and jump (reg 3 and 5) read a far
    // pointer from memory while the other forms take an ordinary operand.
    t[0xFF] = "@ge@h4";
    return t;
}

std::array<std::string, 256> BuildTwoByte()
{
    std::array<std::string, 256> t;
    // Every opcode not assigned below stays plain data. An opcode known to have a ModRM byte needs
    // kDataModRm instead, or the listing would lose step after it.
    t.fill(kData);
    t[0x00] = "@gf#Ew ";
    t[0x01] = "@gg#Ms ";
    t[0x02] = T("lar", "#Gv , #Ew ");
    t[0x03] = T("lsl", "#Gv , #Ew ");
    t[0x06] = "clts";
    t[0x08] = "invd";
    t[0x09] = "wbinvd";
    t[0x0B] = "ud2";
    t[0x0D] = kDataModRm;
    t[0x0F] = "%c #X  #Ib ";  // 3DNow!: the opcode follows the operand
    for (int op = 0x10; op <= 0x1E; ++op) t[op] = kDataModRm;
    // The operand is never accessed but sets the length of this padding instruction: 0F 1F 44 00
    // 00 is a single nop of five bytes.
    t[0x1F] = T("nop", "#Ev ");
    // Control and debug register moves ignore the operand size. They are fixed at 32 bits here,
    // and TwoByte64 replaces them with 64-bit forms.
    t[0x20] = T("mov", "#Rd , #Cd ");
    t[0x21] = T("mov", "#Rd , #Dd ");
    t[0x22] = T("mov", "#Cd , #Rd ");
    t[0x23] = T("mov", "#Dd , #Rd ");
    t[0x24] = T("mov", "#Rd , #Td ");
    t[0x26] = T("mov", "#Td , #Rd ");
    for (int op = 0x28; op <= 0x2F; ++op) t[op] = kDataModRm;
    t[0x30] = "wrmsr";
    t[0x31] = "rdtsc";
    t[0x32] = "rdmsr";
    t[0x33] = "rdpmc";
    for (int c = 0; c < 16; ++c) {
        // One condition number serves three families: with c = 4, entries 44, 84 and 94 become
        // cmove, the near je and sete.
        t[0x40 + c] = T("cmov" + Cond(c), "#Gv , #Ev ");
        t[0x80 + c] = T("j" + Cond(c), "#Jvj");
        t[0x90 + c] = T("set" + Cond(c), "#Eb ");
    }
    for (int op = 0x50; op <= 0x5F; ++op) t[op] = kDataModRm;
    const char* const mmx60[12] = {"punpcklbw", "punpcklwd", "punpckldq", "packsswb", "pcmpgtb",   "pcmpgtw",
                                   "pcmpgtd",   "packuswb",  "punpckhbw", "punpckhwd", "punpckhdq", "packssdw"};
    for (int i = 0; i < 12; ++i) {
        // The first three, the low unpack instructions, use only the low dword of their source, so
        // a memory operand is shown as a dword rather than a qword.
        t[0x60 + i] = T(mmx60[i], i < 3 ? "#Pq , #Qd " : "#Pq , #Qq ");
    }
    t[0x6C] = kDataModRm;
    t[0x6D] = kDataModRm;
    t[0x6E] = T("movd", "#Pq , #Ed ");
    t[0x6F] = T("movq", "#Pq , #Qq ");
    t[0x70] = kDataModRmImm;
    // Group j supplies a bare four-letter stem, and the template adds the element size and the
    // blanks: "psrl" + "w" + three blanks again ends at column 8.
    t[0x71] = "@gjw   #Qq , #Ib ";
    t[0x72] = "@gjd   #Qq , #Ib ";
    t[0x73] = "@gjq   #Qq , #Ib ";
    t[0x74] = T("pcmpeqb", "#Pq , #Qq ");
    t[0x75] = T("pcmpeqw", "#Pq , #Qq ");
    t[0x76] = T("pcmpeqd", "#Pq , #Qq ");
    t[0x77] = "emms";
    for (int op = 0x78; op <= 0x7D; ++op) t[op] = kDataModRm;
    t[0x7E] = T("movd", "#Ed , #Pq ");
    t[0x7F] = T("movq", "#Qq , #Pq ");
    t[0xA0] = T("push", "fs");
    t[0xA1] = T("pop", "fs");
    t[0xA2] = "cpuid";
    t[0xA3] = T("bt", "#Ev , #Gv @m ");
    t[0xA4] = T("shld", "#Ev , #Gv , #Ib @m ");
    t[0xA5] = T("shld", "#Ev , #Gv , cl@m ");
    t[0xA8] = T("push", "gs");
    t[0xA9] = T("pop", "gs");
    t[0xAA] = "rsm";
    t[0xAB] = T("bts", "#Ev , #Gv @m ");
    t[0xAC] = T("shrd", "#Ev , #Gv , #Ib @m ");
    t[0xAD] = T("shrd", "#Ev , #Gv , cl@m ");
    t[0xAE] = kDataModRm;
    t[0xAF] = T("imul", "#Gv , #Ev ");
    t[0xB0] = T("cmpxchg", "#Eb , #Gb ");
    t[0xB1] = T("cmpxchg", "#Ev , #Gv @m ");
    t[0xB2] = T("lss", "#Gv , #Mp ");
    t[0xB3] = T("btr", "#Ev , #Gv @m ");
    t[0xB4] = T("lfs", "#Gv , #Mp ");
    t[0xB5] = T("lgs", "#Gv , #Mp ");
    t[0xB6] = T("movzx", "#Gv , @m #Eb ");
    t[0xB7] = T("movzx", "#Gv , @m #Ew ");
    t[0xB9] = kDataModRm;
    // The bit number is always an immediate byte here. The operation comes from row h, where only
    // reg 4 to 7 are defined.
    t[0xBA] = "@gh#Ev , #Ib ";
    t[0xBB] = T("btc", "#Ev , #Gv @m ");
    t[0xBC] = T("bsf", "#Gv , #Ev ");
    t[0xBD] = T("bsr", "#Gv , #Ev ");
    t[0xBE] = T("movsx", "#Gv , @m #Eb ");
    t[0xBF] = T("movsx", "#Gv , @m #Ew ");
    t[0xC0] = T("xadd", "#Eb , #Gb ");
    t[0xC1] = T("xadd", "#Ev , #Gv @m ");
    t[0xC2] = kDataModRmImm;
    t[0xC3] = kDataModRm;
    t[0xC4] = kDataModRmImm;
    t[0xC5] = kDataModRmImm;
    t[0xC6] = kDataModRmImm;
    t[0xC7] = "@gi#Mq ";
    for (int r = 0; r < 8; ++r) t[0xC8 + r] = T("bswap", "#Zv ");
    // MMX rows D0-FF; the empty entries are SSE additions to this space.
    const char* const mmxD0[48] = {
        nullptr,   "psrlw",   "psrld",   "psrlq",   nullptr,  "pmullw",  nullptr,   nullptr,
        "psubusb", "psubusw", nullptr,   "pand",    "paddusb", "paddusw", nullptr,  "pandn",
        nullptr,   "psraw",   "psrad",   nullptr,   nullptr,  "pmulhw",  nullptr,   nullptr,
        "psubsb",  "psubsw",  nullptr,   "por",     "paddsb", "paddsw",  nullptr,   "pxor",
        nullptr,   "psllw",   "pslld",   "psllq",   nullptr,  "pmaddwd", nullptr,   nullptr,
        "psubb",   "psubw",   "psubd",   nullptr,   "paddb",  "paddw",   "paddd",   nullptr};
    for (int i = 0; i < 48; ++i) {
        // A null entry still has a ModRM operand, hence kDataModRm and not kData. Entry i belongs
        // to opcode D0 + i: "pxor" is entry 31, opcode EF.
        t[0xD0 + i] = mmxD0[i] ? T(mmxD0[i], "#Pq , #Qq ") : std::string(kDataModRm);
    }
    t[0xFF] = kDataModRm;
    return t;
}

// Ten rows of eight, laid end to end: the row is the letter after "@g" counted from a, the column
// the reg field of the ModRM byte. "@gh" with reg 5 is entry 7 * 8 + 5 = 61, "bts". A new group
// has to be added at the end, or the letters in the templates would point at the wrong rows.
std::array<std::string, 80> BuildGroupMnemonics()
{
    const char* const rows[10][8] = {
        // a: 80-83 immediate arithmetic
        {"add", "or", "adc", "sbb", "and", "sub", "xor", "cmp"},
        // b: C0, C1, D0-D3 shifts and rotates (reg 6 is the undocumented alias of shl)
        {"rol", "ror", "rcl", "rcr", "shl", "shr", "shl", "sar"},
        // c: F6, F7
        {"test", "test", "not", "neg", "mul", "imul", "div", "idiv"},
        // d: FE
        {"inc", "dec", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
        // e: FF
        {"inc", "dec", "call", "call", "jmp", "jmp", "push", nullptr},
        // f: 0F 00
        {"sldt", "str", "lldt", "ltr", "verr", "verw", nullptr, nullptr},
        // g: 0F 01 (memory forms)
        {"sgdt", "sidt", "lgdt", "lidt", "smsw", nullptr, "lmsw", "invlpg"},
        // h: 0F BA
        {nullptr, nullptr, nullptr, nullptr, "bt", "bts", "btr", "btc"},
        // i: 0F C7
        {nullptr, "cmpxchg8b", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
        // j: the MMX shifts 0F 71-73, whose templates append the size letter
        {nullptr, nullptr, "psrl", nullptr, "psra", nullptr, "psll", nullptr},
    };
    std::array<std::string, 80> t;
    for (int g = 0; g < 10; ++g) {
        for (int r = 0; r < 8; ++r) {
            const char* m = rows[g][r];
            if (!m) {
                // Undefined operations turn into data, while the operand codes in the group's
                // template stay in place behind them.
                t[g * 8 + r] = kData;
            } else if (g == 9) {
                t[g * 8 + r] = m;  // the template adds the size letter and the padding
            } else {
                t[g * 8 + r] = Pad(m);
            }
        }
    }
    return t;
}

// Four tails of eight entries each, indexed by the reg field: tail n of "@h" starts at (n - 1) *
// 8. Entries not assigned here stay empty and add nothing, which is what not, neg, mul and the
// other forms of F6 and F7 without an immediate need.
std::array<std::string, 32> BuildGroupTails()
{
    std::array<std::string, 32> t;
    // 1: F6 (test with an immediate byte); 2: F7 (test with an immediate word or dword)
    t[0] = t[1] = ", #Ib ";
    t[8] = t[9] = ", #Iv ";
    // 3: C6 and C7, whose only form is mov; 4: FF (far forms take a memory pointer)
    t[16] = "mov     ";
    for (int r = 1; r < 8; ++r) t[16 + r] = kData;
    // Reg 7 has no instruction in FF, and its entry in group e is already data, so the tail adds
    // nothing.
    const char* const ff[8] = {"#Ev ", "#Ev ", "#Ev ", "#Mp ", "#Ev ", "#Mp ", "#Ev ", ""};
    for (int r = 0; r < 8; ++r) t[24 + r] = ff[r];
    return t;
}

// Each of the eight escapes D8 to DF owns 72 entries: 8 memory forms by reg field, then 64
// register forms for the ModRM bytes C0 to FF. D9 E8 lands at 1 * 72 + 8 + (E8 - C0 = 40) = 120,
// "fld1".
std::array<std::string, 576> BuildFpuEscapes()
{
    std::array<std::string, 576> t;
    // A register form is complete with its ModRM byte, so plain data without an operand suits the
    // undefined ones.
    t.fill(kData);
    // Undefined memory forms still read their operand, to keep the length.
    for (int e = 0; e < 8; ++e)
        for (int r = 0; r < 8; ++r) t[e * 72 + r] = kDataModRm;
    // Neither helper checks its arguments: the escape must be D8 to DF, reg 0 to 7 and modrm C0 to
    // FF. A reg of 8 would silently overwrite the register form C0 of the same escape.
    auto mem = [&](int escape, int reg, std::string_view m, std::string_view operand) {
        t[(escape - 0xD8) * 72 + reg] = T(m, operand);
    };
    auto reg = [&](int escape, int modrm, std::string text) { t[(escape - 0xD8) * 72 + 8 + (modrm - 0xC0)] = text; };
    auto st = [](int i) { return "st(" + std::to_string(i) + ")"; };

    // Both lists are in the order of the reg field. The four escapes that share it differ only in
    // the memory operand: 32-bit real, 32-bit integer, 64-bit real and 16-bit integer.
    const char* const arith[8] = {"fadd", "fmul", "fcom", "fcomp", "fsub", "fsubr", "fdiv", "fdivr"};
    const char* const iarith[8] = {"fiadd", "fimul", "ficom", "ficomp", "fisub", "fisubr", "fidiv", "fidivr"};
    for (int r = 0; r < 8; ++r) {
        mem(0xD8, r, arith[r], "#Ed ");
        mem(0xDA, r, iarith[r], "#Ed ");
        mem(0xDC, r, arith[r], "#Eq ");
        mem(0xDE, r, iarith[r], "#Ew ");
    }
    mem(0xD9, 0, "fld", "#Ed ");
    mem(0xD9, 2, "fst", "#Ed ");
    mem(0xD9, 3, "fstp", "#Ed ");
    // The environment has no single operand size, so this uses the memory code without one, as do
    // fnstenv, frstor and fnsave.
    mem(0xD9, 4, "fldenv", "#M  ");
    mem(0xD9, 5, "fldcw", "#Ew ");
    mem(0xD9, 6, "fnstenv", "#M  ");
    mem(0xD9, 7, "fnstcw", "#Ew ");
    mem(0xDB, 0, "fild", "#Ed ");
    mem(0xDB, 2, "fist", "#Ed ");
    mem(0xDB, 3, "fistp", "#Ed ");
    // The 80-bit real format exists in memory only for this load and the matching fstp, both
    // placed under DB. The packed decimal forms under DF are also ten bytes long.
    mem(0xDB, 5, "fld", "#Et ");
    mem(0xDB, 7, "fstp", "#Et ");
    mem(0xDD, 0, "fld", "#Eq ");
    mem(0xDD, 2, "fst", "#Eq ");
    mem(0xDD, 3, "fstp", "#Eq ");
    mem(0xDD, 4, "frstor", "#M  ");
    mem(0xDD, 6, "fnsave", "#M  ");
    mem(0xDD, 7, "fnstsw", "#Ew ");
    mem(0xDF, 0, "fild", "#Ew ");
    mem(0xDF, 2, "fist", "#Ew ");
    mem(0xDF, 3, "fistp", "#Ew ");
    mem(0xDF, 4, "fbld", "#Et ");
    mem(0xDF, 5, "fild", "#Eq ");
    mem(0xDF, 6, "fbstp", "#Et ");
    mem(0xDF, 7, "fistp", "#Eq ");

    // D8: st(0) op st(i), written with st(i) alone.
    for (int r = 0; r < 8; ++r)
        for (int i = 0; i < 8; ++i) reg(0xD8, 0xC0 + r * 8 + i, T(arith[r], st(i)));
    // D9
    for (int i = 0; i < 8; ++i) {
        reg(0xD9, 0xC0 + i, T("fld", st(i)));
        reg(0xD9, 0xC8 + i, T("fxch", st(i)));
    }
    reg(0xD9, 0xD0, "fnop");
    // Single instructions without operands, in ModRM order from E0. A null leaves the data
    // template from the initial fill in place.
    const char* const d9e0[32] = {"fchs",  "fabs",   nullptr,  nullptr,  "ftst",   "fxam",    nullptr,   nullptr,
                                  "fld1",  "fldl2t", "fldl2e", "fldpi",  "fldlg2", "fldln2",  "fldz",    nullptr,
                                  "f2xm1", "fyl2x",  "fptan",  "fpatan", "fxtract", "fprem1", "fdecstp", "fincstp",
                                  "fprem", "fyl2xp1", "fsqrt", "fsincos", "frndint", "fscale", "fsin",    "fcos"};
    for (int i = 0; i < 32; ++i)
        if (d9e0[i]) reg(0xD9, 0xE0 + i, d9e0[i]);
    // DA, DB: conditional moves (P6) and the odd single forms.
    const char* const fcmovDA[4] = {"fcmovb", "fcmove", "fcmovbe", "fcmovu"};
    const char* const fcmovDB[4] = {"fcmovnb", "fcmovne", "fcmovnbe", "fcmovnu"};
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < 8; ++i) {
            // The destination st is written out because these instructions take two operands. The
            // DB row holds the negated condition of the DA entry in the same place.
            reg(0xDA, 0xC0 + r * 8 + i, T(fcmovDA[r], "st, " + st(i)));
            reg(0xDB, 0xC0 + r * 8 + i, T(fcmovDB[r], "st, " + st(i)));
        }
    // The only instruction set in its row of eight, so it is entered by its full ModRM byte.
    reg(0xDA, 0xE9, "fucompp");
    reg(0xDB, 0xE2, "fnclex");
    reg(0xDB, 0xE3, "fninit");
    for (int i = 0; i < 8; ++i) {
        reg(0xDB, 0xE8 + i, T("fucomi", "st, " + st(i)));
        reg(0xDB, 0xF0 + i, T("fcomi", "st, " + st(i)));
    }
    // DC, DE: st(i) op st(0); the reverse forms sit where the processor puts them.
    const char* const dcNames[8] = {"fadd", "fmul", nullptr, nullptr, "fsubr", "fsub", "fdivr", "fdiv"};
    const char* const deNames[8] = {"faddp", "fmulp", nullptr, nullptr, "fsubrp", "fsubp", "fdivrp", "fdivp"};
    for (int r = 0; r < 8; ++r)
        for (int i = 0; i < 8; ++i) {
            if (dcNames[r]) reg(0xDC, 0xC0 + r * 8 + i, T(dcNames[r], st(i) + ", st"));
            if (deNames[r]) reg(0xDE, 0xC0 + r * 8 + i, T(deNames[r], st(i) + ", st"));
        }
    // Row 3 of deNames is null, so the loop leaves this single form to be set here.
    reg(0xDE, 0xD9, "fcompp");
    // DD
    for (int i = 0; i < 8; ++i) {
        // The rows C8 to CF and F0 to FF of this escape are not assigned and remain data.
        reg(0xDD, 0xC0 + i, T("ffree", st(i)));
        reg(0xDD, 0xD0 + i, T("fst", st(i)));
        reg(0xDD, 0xD8 + i, T("fstp", st(i)));
        reg(0xDD, 0xE0 + i, T("fucom", st(i)));
        reg(0xDD, 0xE8 + i, T("fucomp", st(i)));
    }
    // DF
    reg(0xDF, 0xE0, T("fnstsw", "ax"));
    for (int i = 0; i < 8; ++i) {
        reg(0xDF, 0xE8 + i, T("fucomip", "st, " + st(i)));
        reg(0xDF, 0xF0 + i, T("fcomip", "st, " + st(i)));
    }
    return t;
}

}  // namespace

// Like the four accessors after it, this builds its table on the first call. The language makes
// that initialisation thread-safe and runs it once, and the returned reference stays valid until
// static objects are destroyed at exit.
const std::array<std::string, 256>& OneByte()
{
    static const std::array<std::string, 256> table = BuildOneByte();
    return table;
}

const std::array<std::string, 256>& TwoByte()
{
    static const std::array<std::string, 256> table = BuildTwoByte();
    return table;
}

const std::array<std::string, 80>& GroupMnemonics()
{
    static const std::array<std::string, 80> table = BuildGroupMnemonics();
    return table;
}

const std::array<std::string, 32>& GroupTails()
{
    static const std::array<std::string, 32> table = BuildGroupTails();
    return table;
}

const std::array<std::string, 576>& FpuEscapes()
{
    static const std::array<std::string, 576> table = BuildFpuEscapes();
    return table;
}

// Gives the templates that differ in 64-bit mode; an empty view means that there is no override
// and the entry of OneByte applies. Views of literals are returned, so they never dangle. The REX
// bytes 40 to 4F have no case here and must be handled as prefixes before a lookup, or they would
// come out as inc and dec.
std::string_view OneByte64(unsigned opcode)
{
    switch (opcode) {
    // Invalid in 64-bit mode: segment pushes and pops, decimal adjustments,
    // pusha/popa, bound, far calls and jumps with an immediate pointer, into,
    // aam/aad, and the byte-arithmetic alias 82. C4, C5 and 62 start VEX and
    // EVEX instructions there, which the tables do not cover (the engine reads
    // a well-formed one to its end; what is left is this one byte of data).
    case 0x06: case 0x07: case 0x0E: case 0x16: case 0x17: case 0x1E: case 0x1F:
    case 0x27: case 0x2F: case 0x37: case 0x3F: case 0x60: case 0x61: case 0x62:
    case 0x82: case 0x9A: case 0xC4: case 0xC5: case 0xCE: case 0xD4: case 0xD5:
    case 0xEA:
        return "%c ";
    case 0x63:
        // The same byte is arpl in 32-bit mode. The source stays a dword whatever the size of the
        // destination, hence #Ed beside #Gv.
        return "movsxd  #Gv , @m #Ed ";
    default:
        return {};
    }
}

// Works like OneByte64, for the opcodes after 0F: an empty view leaves the entry of TwoByte in
// force.
std::string_view TwoByte64(unsigned opcode)
{
    switch (opcode) {
    case 0x05:
        // TwoByte holds only data for this opcode, so the 32-bit listing does not show the name.
        return "syscall";
    case 0x20:
        return "mov     #Rq , #Cd ";
    case 0x21:
        return "mov     #Rq , #Dd ";
    case 0x22:
        return "mov     #Cd , #Rq ";
    case 0x23:
        return "mov     #Dd , #Rq ";
    case 0x24:
    case 0x26:
        return "%c ";  // no test registers in 64-bit mode
    default:
        return {};
    }
}

}  // namespace tracing::disasm_tables
