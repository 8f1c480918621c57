// Tests of the disassembler: the listing rules on hand-checked instructions,
// the naming callbacks, hostile input (random bytes, cut instructions, the end
// of readable memory), and agreement with GNU objdump on samples of every
// table and on x86-64 functions of this test program and of the C library.
#include "tracing/disasm/disasm.h"

#include "tools/testsupport/testsupport.h"

#include <dlfcn.h>
#include <gnu/libc-version.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

namespace {

using tracing::TCpuMode;
using tracing::TDisAsm;

struct Line {
    int size = -1;
    std::string text;
};

Line Dis(const TDisAsm& d, const std::vector<uint8_t>& bytes, uint64_t address = 0x1000)
{
    Line line;
    d.Disassemble(std::span<const uint8_t>(bytes), address, line.size, line.text);
    return line;
}

TDisAsm Make(TCpuMode mode)
{
    TDisAsm d;
    d.Mode = mode;
    return d;
}

struct Case {
    std::vector<uint8_t> bytes;
    int size;
    const char* text;
};

// Expected lines written by hand from the listing rules (mnemonic padded to 8,
// "$" upper-case hexadecimal, signed displacements, size keywords switched off
// by a register operand, undefined opcodes as data).
TEST(Disassembler, ListingRules32)
{
    const Case cases[] = {
        {{0x90}, 1, "nop"},
        {{0x8B, 0x45, 0x08}, 3, "mov     eax, [ebp+$08]"},
        {{0xC7, 0x45, 0xF8, 0x00, 0x00, 0x00, 0x00}, 7, "mov     dword ptr [ebp-$08], $00000000"},
        {{0x66, 0xA5}, 2, "movsw"},
        {{0xA5}, 1, "movsd"},
        {{0xD6}, 1, "DB      $D6  //"},
        {{0x29, 0x08}, 2, "sub     dword ptr [eax], ecx"},
        {{0x00, 0x08}, 2, "add     [eax], cl"},
        {{0x05, 0x10, 0x00, 0x00, 0x00}, 5, "add     eax, +$00000010"},
        {{0x66, 0x05, 0xF0, 0xFF}, 4, "add     ax, -$0010"},
        {{0x83, 0xC0, 0xFB}, 3, "add     eax, -$05"},
        {{0x80, 0x38, 0x7F}, 3, "cmp     byte ptr [eax], $7F"},
        {{0x8D, 0x04, 0x8D, 0x10, 0x00, 0x00, 0x00}, 7, "lea     eax, [$0010+ecx*4]"},
        {{0x8B, 0x84, 0x9E, 0x78, 0x56, 0x34, 0x12}, 7, "mov     eax, [esi+ebx*4+$12345678]"},
        {{0x8B, 0x04, 0x24}, 3, "mov     eax, [esp]"},
        {{0x8B, 0x0D, 0x44, 0x33, 0x22, 0x11}, 6, "mov     ecx, [$11223344]"},
        {{0x67, 0x8B, 0x40, 0xFE}, 4, "mov     eax, [bx+si-$02]"},
        {{0x67, 0x8B, 0x06, 0x34, 0x12}, 5, "mov     eax, [$1234]"},
        {{0x26, 0x8B, 0x00}, 3, "mov     eax, es:[eax]"},
        {{0x0F, 0xB6, 0x45, 0xF8}, 4, "movzx   eax, byte ptr [ebp-$08]"},
        {{0x98}, 1, "cwde"},
        {{0x66, 0x98}, 2, "cbw"},
        {{0x99}, 1, "cdq"},
        {{0xF6, 0xC1, 0x05}, 3, "test    cl, $05"},
        {{0xF7, 0x18}, 2, "neg     dword ptr [eax]"},
        {{0xFE, 0xD0}, 2, "DB      $FE, $D0  //al"},
        {{0x8D, 0xC1}, 2, "DB      $8D, $C1  //"},
        {{0xD8, 0xC1}, 2, "fadd    st(1)"},
        {{0xD8, 0x00}, 2, "fadd    dword ptr [eax]"},
        {{0xDD, 0x5D, 0xF0}, 3, "fstp    qword ptr [ebp-$10]"},
        {{0xDB, 0x28}, 2, "fld     tbyte ptr [eax]"},
        {{0xC4, 0x00}, 2, "DB      $C4, $00  //les     eax, [eax]"},
        {{0xF3, 0xAB}, 2, "rep stosd"},
        {{0xF0, 0x0F, 0xB1, 0x0A}, 4, "lock cmpxchg dword ptr [edx], ecx"},
        {{0x0F, 0x0F}, 2, "DB      $0F, $0F  //"},
        {{0x9A, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}, 7, "call    $6655:$44332211"},
        {{0xA1, 0x44, 0x33, 0x22, 0x11}, 5, "mov     eax, dword ptr [$11223344]"},
        {{0xE8, 0x10, 0x00, 0x00, 0x00}, 5, "call    +$00000010"},
        {{0x74, 0xFE}, 2, "je      -$02"},
        {{0x0F, 0x6F, 0xC1}, 3, "movq    MM0, MM1"},
        {{0x0F, 0x20, 0xC0}, 3, "mov     eax, C0"},
    };
    TDisAsm d = Make(TCpuMode::Bits32);
    for (const Case& c : cases) {
        Line line = Dis(d, c.bytes);
        EXPECT_EQ(line.text, c.text) << "bytes starting " << std::hex << int(c.bytes[0]);
        EXPECT_EQ(line.size, c.size) << c.text;
    }
}

TEST(Disassembler, ListingRules64)
{
    const Case cases[] = {
        {{0x48, 0x8B, 0x45, 0x08}, 4, "mov     rax, [rbp+$08]"},
        {{0x4C, 0x8B, 0x04, 0x24}, 4, "mov     r8, [rsp]"},
        {{0x41, 0x8B, 0x04, 0x24}, 4, "mov     eax, [r12]"},
        {{0x42, 0x8B, 0x04, 0xA0}, 4, "mov     eax, [rax+r12*4]"},
        {{0x40, 0x88, 0xF0}, 3, "mov     al, sil"},
        {{0x88, 0xF0}, 2, "mov     al, dh"},
        {{0x41, 0x50}, 2, "push    r8"},
        {{0x55}, 1, "push    rbp"},
        {{0x48, 0x98}, 2, "cdqe"},
        {{0x48, 0x99}, 2, "cqo"},
        {{0x48, 0xB8, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}, 10, "mov     rax, $0807060504030201"},
        {{0xB8, 0x01, 0x02, 0x03, 0x04}, 5, "mov     eax, $04030201"},
        {{0x48, 0xC7, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF}, 7, "mov     rax, $FFFFFFFFFFFFFFFF"},
        {{0x48, 0x83, 0xEC, 0x18}, 4, "sub     rsp, +$18"},
        {{0x48, 0x63, 0xC7}, 3, "movsxd  rax, edi"},
        {{0x48, 0x8B, 0x05, 0x10, 0x00, 0x00, 0x00}, 7, "mov     rax, [rip+$00000010]"},
        {{0x48, 0x8B, 0x80, 0xF8, 0xFF, 0xFF, 0xFF}, 7, "mov     rax, [rax-$00000008]"},
        {{0xFF, 0x15, 0x00, 0x00, 0x00, 0x00}, 6, "call    qword ptr [rip+$00000000]"},
        {{0xFF, 0xE0}, 2, "jmp     rax"},
        {{0x64, 0x48, 0x8B, 0x04, 0x25, 0x28, 0x00, 0x00, 0x00}, 9, "mov     rax, fs:[$0028]"},
        {{0x0F, 0x05}, 2, "syscall"},
        {{0x06}, 1, "DB      $06  //"},
        {{0x41, 0x90}, 2, "xchg    r8d, eax"},
        {{0xF3, 0x48, 0xAB}, 3, "rep stosq"},
        {{0x66, 0x0F, 0xEF, 0xC0}, 4, "DB      $66, $0F, $EF, $C0  //"},
        {{0xF3, 0x0F, 0x1E, 0xFA}, 4, "DB      $F3, $0F, $1E, $FA  //"},
        {{0x0F, 0x1F, 0x44, 0x00, 0x00}, 5, "nop     dword ptr [rax+rax+$00]"},
        {{0xE8, 0xFB, 0xFF, 0xFF, 0xFF}, 5, "call    -$00000005"},
    };
    TDisAsm d = Make(TCpuMode::Bits64);
    for (const Case& c : cases) {
        Line line = Dis(d, c.bytes);
        EXPECT_EQ(line.text, c.text) << "bytes starting " << std::hex << int(c.bytes[0]);
        EXPECT_EQ(line.size, c.size) << c.text;
    }
}

TEST(Disassembler, NamersReplaceTheirTextAndGetUserData)
{
    TDisAsm d = Make(TCpuMode::Bits32);
    d.UserData = 77;
    std::vector<uintptr_t> seen;
    d.JumpTargetNamer = [&](uint64_t target, std::string& text, uintptr_t user) {
        seen.push_back(user);
        char buf[32];
        std::snprintf(buf, sizeof buf, "loop_at_%llx", static_cast<unsigned long long>(target));
        text = buf;
    };
    // jne back to itself: target = address after the instruction - 2
    EXPECT_EQ(Dis(d, {0x75, 0xFE}, 0x401000).text, "jne     loop_at_401000");
    // a call is not a jump: the call namer is unset, the displacement stays
    EXPECT_EQ(Dis(d, {0xE8, 0x00, 0x01, 0x00, 0x00}, 0x401000).text, "call    +$00000100");
    d.CallTargetNamer = [&](uint64_t target, std::string& text, uintptr_t) { text = target == 0x401105 ? "Foo" : "?"; };
    EXPECT_EQ(Dis(d, {0xE8, 0x00, 0x01, 0x00, 0x00}, 0x401000).text, "call    Foo");

    // Callback output is never read as codes, in either pass.
    d.AddressNamer = [](uint64_t address, std::string& text, uintptr_t) {
        if (address == 0x11223344)
            text = "g_%s#Ev @so^";
    };
    EXPECT_EQ(Dis(d, {0x8B, 0x0D, 0x44, 0x33, 0x22, 0x11}).text, "mov     ecx, [g_%s#Ev @so^]");
    d.ImmediateNamer = [](uint64_t value, int flag, std::string& text, uintptr_t) {
        text += "{" + std::to_string(value) + "," + std::to_string(flag) + "}";
    };
    EXPECT_EQ(Dis(d, {0x6A, 0xFF}).text, "push    -$01{18446744073709551615,1}");
    EXPECT_EQ(Dis(d, {0xB0, 0x80}).text, "mov     al, $80{128,0}");
    d.MemoryOperandNamer = [](int size, std::string& text, uintptr_t) { text += " {" + std::to_string(size) + "}"; };
    EXPECT_EQ(Dis(d, {0x66, 0x8B, 0x00}).text, "mov     ax, [eax] {2}");
    EXPECT_EQ(seen, std::vector<uintptr_t>{77});
}

TEST(Disassembler, RipRelativeOperandsNameTheirTarget)
{
    TDisAsm d = Make(TCpuMode::Bits64);
    d.AddressNamer = [](uint64_t address, std::string& text, uintptr_t) {
        if (address == 0x2000 + 10 + 0x100)  // end of the instruction + displacement
            text = "counter";
    };
    // mov dword ptr [rip+$100], 1: the immediate follows the displacement,
    // so the base is the end of the whole instruction.
    Line line = Dis(d, {0xC7, 0x05, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}, 0x2000);
    EXPECT_EQ(line.size, 10);
    EXPECT_EQ(line.text, "mov     dword ptr [counter], $00000001");
    // Left unnamed, the displacement shows.
    EXPECT_EQ(Dis(d, {0x48, 0x8D, 0x05, 0xF0, 0xFF, 0xFF, 0xFF}, 0x2000).text, "lea     rax, [rip-$00000010]");
}

// Cut instructions are data of the bytes there are; nothing ever reads past
// the span or crashes, whatever the bytes.
TEST(Disassembler, HostileInputNeverCrashes)
{
    for (TCpuMode mode : {TCpuMode::Bits32, TCpuMode::Bits64}) {
        TDisAsm d = Make(mode);
        d.JumpTargetNamer = [](uint64_t, std::string& text, uintptr_t) { text = std::string(400, 'x'); };
        d.MemoryOperandNamer = [](int, std::string& text, uintptr_t) { text += "%c%s"; };
        std::mt19937 rng(12345);
        for (int round = 0; round < 50000; ++round) {
            size_t n = rng() % 17;
            std::vector<uint8_t> bytes(n);
            for (auto& b : bytes) b = static_cast<uint8_t>(rng());
            Line line = Dis(d, bytes);
            ASSERT_LE(line.size, static_cast<int>(std::min<size_t>(n, TDisAsm::MaxInstructionBytes)));
            ASSERT_EQ(line.size == 0, n == 0);
            ASSERT_EQ(line.text.empty(), n == 0);
        }
        EXPECT_EQ(Dis(d, {0xC7, 0x45, 0xF8, 0x00}).text, "DB      $C7, $45, $F8, $00  //");
        EXPECT_EQ(Dis(d, {0xC7, 0x45, 0xF8, 0x00}).size, 4);
        EXPECT_EQ(Dis(d, {0x0F}).text, "DB      $0F  //");
        // Fifteen prefixes leave no room for an opcode: data.
        std::vector<uint8_t> prefixes(20, 0x66);
        Line line = Dis(d, prefixes);
        EXPECT_EQ(line.size, 15);
        EXPECT_EQ(line.text.substr(0, 12), "DB      $66,");
    }
}

TEST(Disassembler, LiveCodeAtTheEndOfReadableMemory)
{
    long page = sysconf(_SC_PAGESIZE);
    void* map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    auto* bytes = static_cast<uint8_t*>(map);
    ASSERT_EQ(mprotect(bytes + page, page, PROT_NONE), 0);
    TDisAsm d = Make(TCpuMode::Bits64);
    int size = -1;
    std::string text;
    // mov dword ptr [rbp-8], imm32 with only its first three bytes readable
    std::memcpy(bytes + page - 3, "\xC7\x45\xF8", 3);
    d.Disassemble(bytes + page - 3, size, text);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(text, "DB      $C7, $45, $F8  //");
    // a whole instruction just before the boundary
    std::memcpy(bytes + page - 4, "\x48\x8B\x45\x08", 4);
    d.Disassemble(bytes + page - 4, size, text);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(text, "mov     rax, [rbp+$08]");
    // nothing readable
    d.Disassemble(bytes + page, size, text);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(text, "");
    d.Disassemble(nullptr, size, text);
    EXPECT_EQ(size, 0);
    munmap(map, 2 * page);
}

// ---- agreement with objdump -------------------------------------------------

// Names jump and call targets by their address, the way objdump writes them.
void NameTargets(TDisAsm& d)
{
    auto name = [](uint64_t target, std::string& text, uintptr_t) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "$%llX", static_cast<unsigned long long>(target));
        text = buf;
    };
    d.JumpTargetNamer = name;
    d.CallTargetNamer = name;
}

std::string Hex(uint64_t v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(v));
    return buf;
}

struct Verdict {
    int compared = 0;
    int agree = 0;
    int lengthDiffs = 0;
    int textDiffs = 0;
    std::vector<std::string> diffs;  // "addr kind reason ours objdump"
    std::map<std::string, int> reasons;
};

Verdict ParseVerdict(const kvtest::ProcessResult& r)
{
    Verdict v;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("SUMMARY\t", 0) == 0) {
            std::sscanf(line.c_str() + 8, "%d\t%d\t%d\t%d", &v.compared, &v.agree, &v.lengthDiffs, &v.textDiffs);
        } else if (line.rfind("REASON\t", 0) == 0) {
            size_t tab = line.find('\t', 7);
            v.reasons[line.substr(7, tab - 7)] = std::atoi(line.c_str() + tab + 1);
        } else if (line.rfind("DIFF\t", 0) == 0) {
            v.diffs.push_back(line.substr(5));
        }
    }
    return v;
}

// Samples of every table: each sample sits in a 32-byte slot (16 bytes of
// instruction and operand bytes, then 16 nops, so that objdump is back in
// step at the next slot whatever it made of the rest).
constexpr size_t kSlot = 32;

std::vector<std::vector<uint8_t>> TableSamples(TCpuMode mode)
{
    const std::vector<uint8_t> filler = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0,
                                         0x13, 0x57, 0x9B, 0xDF, 0x24, 0x68, 0xAC, 0xE0};
    // ModRM forms: memory, memory + disp8 (negative), SIB + disp32, register,
    // direct address, SIB without base, esp base.
    const std::vector<std::vector<uint8_t>> modrms = {
        {0x00}, {0x45, 0xF8}, {0x84, 0x88}, {0xC1}, {0x05}, {0x04, 0x85}, {0x0C, 0x24}, {0xD8}, {0x7E, 0x10}};
    std::vector<std::vector<uint8_t>> samples;
    auto add = [&](std::vector<uint8_t> head) {
        for (size_t i = 0; head.size() < 16; ++i) head.push_back(filler[i % filler.size()]);
        samples.push_back(head);
    };
    auto isPrefix = [&](int op) {
        return op == 0x26 || op == 0x2E || op == 0x36 || op == 0x3E || op == 0x64 || op == 0x65 || op == 0x66 ||
               op == 0x67 || op == 0xF0 || op == 0xF2 || op == 0xF3 || op == 0x0F ||
               (mode == TCpuMode::Bits64 && op >= 0x40 && op <= 0x4F);
    };
    // opcodes whose ModRM reg field picks the instruction: every reg field
    auto isGroup = [](int op, bool twoByte) {
        if (twoByte)
            return op == 0x00 || op == 0x01 || op == 0x18 || (op >= 0x71 && op <= 0x73) || op == 0xBA || op == 0xC7;
        return (op >= 0x80 && op <= 0x83) || op == 0x8C || op == 0x8E || op == 0x8F || op == 0xC0 || op == 0xC1 ||
               op == 0xC6 || op == 0xC7 || (op >= 0xD0 && op <= 0xD3) || op == 0xF6 || op == 0xF7 || op == 0xFE ||
               op == 0xFF;
    };
    // one-byte table and its groups
    for (int op = 0; op < 256; ++op) {
        if (isPrefix(op) || (op >= 0xD8 && op <= 0xDF))
            continue;
        for (const auto& m : modrms) {
            std::vector<uint8_t> s{static_cast<uint8_t>(op)};
            s.insert(s.end(), m.begin(), m.end());
            add(s);
        }
        for (int reg = 0; reg < 8 && isGroup(op, false); ++reg) {
            add({static_cast<uint8_t>(op), static_cast<uint8_t>(0x40 | reg << 3 | 3), 0x7F});
            add({static_cast<uint8_t>(op), static_cast<uint8_t>(0xC0 | reg << 3 | 2)});
        }
        // operand-size prefix
        add({0x66, static_cast<uint8_t>(op), 0x45, 0x08});
        add({0x66, static_cast<uint8_t>(op), 0xC1});
        if (mode == TCpuMode::Bits64) {
            // REX.W, REX.B, REX.R with REX.W, REX.X, and the bare REX
            add({0x48, static_cast<uint8_t>(op), 0x45, 0x08});
            add({0x41, static_cast<uint8_t>(op), 0xC1});
            add({0x4C, static_cast<uint8_t>(op), 0xC1});
            add({0x42, static_cast<uint8_t>(op), 0x04, 0x88});
            add({0x40, static_cast<uint8_t>(op), 0xF1});
        }
    }
    // prefixes in front of memory, string and branch instructions
    for (uint8_t prefix : {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65, 0x67, 0xF0, 0xF2, 0xF3}) {
        for (uint8_t op : {0x01, 0x8B, 0xA1, 0xA4, 0xA5, 0xA6, 0xA7, 0xAA, 0xAB, 0xAC, 0xAE, 0xAF, 0x90, 0xFF})
            for (const auto& m : modrms) {
                std::vector<uint8_t> s{prefix, op};
                s.insert(s.end(), m.begin(), m.end());
                add(s);
            }
    }
    // 67: every 16-bit (or 32-bit in 64-bit mode) ModRM form
    for (int modrm = 0; modrm < 256; ++modrm) add({0x67, 0x8B, static_cast<uint8_t>(modrm)});
    // every 32-bit ModRM and SIB form of one instruction
    for (int modrm = 0; modrm < 256; ++modrm) add({0x8B, static_cast<uint8_t>(modrm)});
    for (int sib = 0; sib < 256; ++sib) {
        add({0x8B, 0x04, static_cast<uint8_t>(sib)});
        add({0x8B, 0x44, static_cast<uint8_t>(sib)});
        add({0x8B, 0x84, static_cast<uint8_t>(sib)});
    }
    // two-byte table and its groups
    for (int op = 0; op < 256; ++op) {
        for (const auto& m : modrms) {
            std::vector<uint8_t> s{0x0F, static_cast<uint8_t>(op)};
            s.insert(s.end(), m.begin(), m.end());
            add(s);
        }
        for (int reg = 0; reg < 8 && isGroup(op, true); ++reg) {
            add({0x0F, static_cast<uint8_t>(op), static_cast<uint8_t>(0x40 | reg << 3 | 3), 0x7F});
            add({0x0F, static_cast<uint8_t>(op), static_cast<uint8_t>(0xC0 | reg << 3 | 2)});
        }
        add({0x66, 0x0F, static_cast<uint8_t>(op), 0x45, 0x08});
        if (mode == TCpuMode::Bits64) {
            add({0x48, 0x0F, static_cast<uint8_t>(op), 0x45, 0x08});
            add({0x4C, 0x0F, static_cast<uint8_t>(op), 0xC1});
        }
    }
    // floating-point escapes: the 8 memory forms and the 64 register forms
    for (int esc = 0xD8; esc <= 0xDF; ++esc) {
        for (int reg = 0; reg < 8; ++reg) add({static_cast<uint8_t>(esc), static_cast<uint8_t>(0x45 | reg << 3), 0xF8});
        for (int modrm = 0xC0; modrm <= 0xFF; ++modrm) add({static_cast<uint8_t>(esc), static_cast<uint8_t>(modrm)});
    }
    return samples;
}

struct SlotRun {
    Verdict verdict;
    std::string report;
};

SlotRun CompareSlots(TCpuMode mode, const std::vector<std::vector<uint8_t>>& samples, const kvtest::TempDir& dir)
{
    std::vector<uint8_t> blob(samples.size() * kSlot, 0x90);
    for (size_t i = 0; i < samples.size(); ++i) std::memcpy(&blob[i * kSlot], samples[i].data(), samples[i].size());
    std::string bin = dir.File("corpus.bin");
    std::string ours = dir.File("ours.txt");
    {
        std::ofstream out(bin, std::ios::binary);
        out.write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));
    }
    TDisAsm d = Make(mode);
    NameTargets(d);
    {
        std::ofstream out(ours);
        for (size_t i = 0; i < samples.size(); ++i) {
            int size = 0;
            std::string text;
            d.Disassemble(std::span<const uint8_t>(&blob[i * kSlot], kSlot), i * kSlot, size, text);
            out << Hex(i * kSlot) << '\t' << size << '\t' << text << '\t';
            for (uint8_t b : samples[i]) out << Hex(b / 16) << Hex(b % 16);
            out << '\n';
        }
    }
    kvtest::ProcessResult r =
        kvtest::RunOracle("x86_objdump.py", {"slots", mode == TCpuMode::Bits64 ? "64" : "32", bin, ours});
    SlotRun run;
    run.verdict = ParseVerdict(r);
    run.report = r.err;
    return run;
}

// The figures, then the disagreements whose reason is one of those given
// (all when none is given).
std::string Describe(const Verdict& v, const std::vector<std::string>& only = {})
{
    std::string s = "compared " + std::to_string(v.compared) + ", agree " + std::to_string(v.agree) + ", length " +
                    std::to_string(v.lengthDiffs) + ", text " + std::to_string(v.textDiffs) + ";";
    for (const auto& [reason, count] : v.reasons) s += " " + reason + " " + std::to_string(count);
    s += "\n";
    for (const std::string& d : v.diffs) {
        bool show = only.empty();
        for (const std::string& reason : only) show = show || d.find("\t" + reason + "\t") != std::string::npos;
        if (show)
            s += d + "\n";
    }
    return s;
}

// Every disagreement must have one of the documented reasons (see the oracle).
void ExpectOnlyExplained(const Verdict& v, const char* what)
{
    std::printf("%s: %s", what, Describe(v, {"-"}).c_str());
    EXPECT_EQ(v.reasons.count("unexplained"), 0u) << Describe(v, {"unexplained"});
    EXPECT_GT(v.agree, 0);
}

TEST(DisassemblerVsObjdump, TableSamples32)
{
    KV_REQUIRE_PROGRAM("objdump");
    kvtest::TempDir dir;
    auto samples = TableSamples(TCpuMode::Bits32);
    SlotRun run = CompareSlots(TCpuMode::Bits32, samples, dir);
    ASSERT_EQ(run.verdict.compared, static_cast<int>(samples.size())) << run.report;
    ExpectOnlyExplained(run.verdict, "32-bit table samples");
}

TEST(DisassemblerVsObjdump, TableSamples64)
{
    KV_REQUIRE_PROGRAM("objdump");
    kvtest::TempDir dir;
    auto samples = TableSamples(TCpuMode::Bits64);
    SlotRun run = CompareSlots(TCpuMode::Bits64, samples, dir);
    ASSERT_EQ(run.verdict.compared, static_cast<int>(samples.size())) << run.report;
    ExpectOnlyExplained(run.verdict, "64-bit table samples");
}

// Vector-extension instructions of 64-bit code (VEX C5 and C4, EVEX 62: AVX, AVX2 and AVX-512, as the C
// library's string functions use them): each is listed as data of its whole length, the length objdump
// gives it, so that the listing stays in step with the code after it. The samples: memory, register,
// SIB with disp32 and disp8, RIP-relative, immediates of the 0F 3A map and of the 0F map's 70, the
// ModRM-less vzeroupper.
TEST(DisassemblerVsObjdump, VectorExtensionsKeepTheirLength)
{
    KV_REQUIRE_PROGRAM("objdump");
    kvtest::TempDir dir;
    const std::vector<std::vector<uint8_t>> samples = {
        {0x62, 0xE1, 0xFE, 0x48, 0x6F, 0x07},                                // vmovdqu64 zmm16, [rdi]
        {0x62, 0xF1, 0x7D, 0x40, 0x74, 0x4F, 0x01},                          // vpcmpeqb k1, zmm16, [rdi+0x40]
        {0x62, 0xF3, 0x6D, 0x48, 0x25, 0xCB, 0x96},                          // vpternlogd zmm1, zmm2, zmm3, 0x96
        {0x62, 0xF1, 0x7D, 0x48, 0x70, 0xCA, 0x1B},                          // vpshufd zmm1, zmm2, 0x1b
        {0x62, 0xF1, 0x7C, 0x48, 0x10, 0x84, 0x88, 0x78, 0x56, 0x34, 0x12},  // vmovups zmm0, [rax+rcx*4+disp32]
        {0x62, 0xF1, 0x7D, 0x48, 0x6F, 0x05, 0x10, 0x00, 0x00, 0x00},        // vmovdqa32 zmm0, [rip+0x10]
        {0x62, 0xF2, 0xFD, 0x48, 0x59, 0x7C, 0x24, 0x08},                    // vpbroadcastq zmm7, [rsp+0x40]
        {0x62, 0xB1, 0x7C, 0x48, 0x10, 0x4C, 0x88, 0x80},                    // vmovups zmm1, [rax+r9*4-0x2000]
        {0xC4, 0xE2, 0x7D, 0x78, 0xC1},                                      // vpbroadcastb ymm0, xmm1
        {0xC5, 0xFE, 0x6F, 0x06},                                            // vmovdqu ymm0, [rsi]
        {0xC5, 0xF8, 0x77},                                                  // vzeroupper
        {0xC4, 0xE3, 0x75, 0x0F, 0xC2, 0x04},                                // vpalignr ymm0, ymm1, ymm2, 4
        {0xC5, 0xFD, 0x6F, 0x05, 0x00, 0x00, 0x00, 0x00},                    // vmovdqa ymm0, [rip+0]
    };
    SlotRun run = CompareSlots(TCpuMode::Bits64, samples, dir);
    ASSERT_EQ(run.verdict.compared, static_cast<int>(samples.size())) << run.report;
    EXPECT_EQ(run.verdict.lengthDiffs, 0) << Describe(run.verdict);
    EXPECT_EQ(run.verdict.reasons.count("unexplained"), 0u) << Describe(run.verdict, {"unexplained"});
}

// ---- x86-64 functions of this program and of the C library -----------------

struct Function {
    std::string name;
    uint64_t start = 0;  // address in the file
    uint64_t size = 0;
};

// Functions of an ELF file by name: "^name" for one name, else a substring.
std::vector<Function> Functions(const std::string& file, const std::vector<std::string>& patterns, int limit)
{
    std::vector<std::string> args{"symbols", file, std::to_string(limit)};
    args.insert(args.end(), patterns.begin(), patterns.end());
    kvtest::ProcessResult r = kvtest::RunOracle("x86_objdump.py", args);
    std::vector<Function> functions;
    std::istringstream in(r.out);
    std::string name, start, size;
    while (in >> name >> start >> size)
        functions.push_back({name, std::stoull(start, nullptr, 16), std::stoull(size, nullptr, 16)});
    return functions;
}

// Disassembles functions from the live code of this process, one instruction
// after the other as a listing would, and compares with objdump -d of the file.
Verdict CompareFunctions(const std::string& file, uint64_t loadBias, const std::vector<Function>& functions,
                         const kvtest::TempDir& dir, int& instructions)
{
    TDisAsm d = Make(TCpuMode::Bits64);
    NameTargets(d);
    std::string ours = dir.File("functions.txt");
    std::string ranges;
    {
        std::ofstream out(ours);
        for (const Function& fn : functions) {
            if (instructions > 20000)
                break;  // enough, and quick also in instrumented builds
            ranges += (ranges.empty() ? "" : ",") + Hex(fn.start) + "-" + Hex(fn.start + fn.size);
            uint64_t at = fn.start;
            while (at < fn.start + fn.size) {
                // the live bytes, named by their address in the file
                const auto* live = reinterpret_cast<const uint8_t*>(loadBias + at);
                size_t left = std::min<uint64_t>(fn.start + fn.size - at, TDisAsm::MaxInstructionBytes);
                int size = 0;
                std::string text;
                d.Disassemble(std::span<const uint8_t>(live, left), at, size, text);
                if (size <= 0)
                    break;
                out << Hex(at) << '\t' << size << '\t' << text << '\t';
                for (int i = 0; i < size; ++i) out << Hex(live[i] / 16) << Hex(live[i] % 16);
                out << '\n';
                at += static_cast<uint64_t>(size);
                ++instructions;
            }
        }
    }
    return ParseVerdict(kvtest::RunOracle("x86_objdump.py", {"elf", "64", file, ranges, ours}));
}

uint64_t LoadBiasOf(const void* address)
{
    Dl_info info{};
    if (dladdr(address, &info) == 0)
        return 0;
    return reinterpret_cast<uint64_t>(info.dli_fbase);
}

// Functions of this program: the disassembler's own code and others, compiled
// by the project's compiler with its options.
TEST(DisassemblerVsObjdump, FunctionsOfThisProgram)
{
    KV_REQUIRE_PROGRAM("objdump");
    kvtest::TempDir dir;
    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    auto functions = Functions(exe, {"tracing"}, 40);
    ASSERT_GE(functions.size(), 10u);
    uint64_t bias = LoadBiasOf(reinterpret_cast<const void*>(&LoadBiasOf));
    int instructions = 0;
    Verdict v = CompareFunctions(exe, bias, functions, dir, instructions);
    ASSERT_GT(instructions, 1000);
    ExpectOnlyExplained(v, "x86-64 functions of this program");
    // Code of the project's compiler uses SSE at most here and there.
    EXPECT_GT(v.agree, v.compared * 9 / 10) << Describe(v);
}

TEST(DisassemblerVsObjdump, FunctionsOfTheCLibrary)
{
    KV_REQUIRE_PROGRAM("objdump");
    kvtest::TempDir dir;
    Dl_info info{};
    // a function no sanitizer intercepts, so that this is the C library itself
    ASSERT_NE(dladdr(reinterpret_cast<const void*>(&gnu_get_libc_version), &info), 0);
    std::string libc = info.dli_fname;
    uint64_t bias = reinterpret_cast<uint64_t>(info.dli_fbase);
    // general-purpose functions (the string and memory functions come in
    // vector-extension variants that the tables do not cover)
    std::vector<Function> functions =
        Functions(libc, {"^qsort_r", "^strtol", "^getenv", "^malloc", "^free", "^fwrite", "^vfprintf", "^setenv",
                         "^bsearch", "^strtod", "^pthread_create", "^dl_iterate_phdr", "^localtime_r", "^fopen"},
                  1);
    ASSERT_GE(functions.size(), 8u);
    int instructions = 0;
    Verdict v = CompareFunctions(libc, bias, functions, dir, instructions);
    ASSERT_GT(instructions, 1000);
    ExpectOnlyExplained(v, "x86-64 functions of the C library");
    EXPECT_GT(v.agree, v.compared * 8 / 10) << Describe(v);
}

}  // namespace
