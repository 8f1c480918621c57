// The instruction-length decoder against hand-worked cases and against
// binutils' objdump: a corpus generated from every opcode form of the 32-bit
// table, and the .text sections of libc and libstdc++ in 64-bit mode.
#include <dlfcn.h>
#include <gnu/libc-version.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <iterator>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tracing/hooking/instruction_length.h"
#include "tools/testsupport/testsupport.h"

using namespace tracing;

namespace {

using Bytes = std::vector<std::uint8_t>;

struct LengthCase {
    Bytes bytes;
    int length;  // 0: undecodable
};

int DecodedLength(const Bytes& bytes, CodeMode mode) {
    InstructionInfo info;
    return DecodeInstruction(bytes.data(), bytes.size(), mode, info) ? info.length : 0;
}

TEST(InstructionLength, TheDesignTablesExamplesIn32BitMode) {
    const std::vector<LengthCase> cases = {
        {{0x66, 0x68, 0x01, 0x02}, 4},              // push imm16
        {{0x68, 1, 2, 3, 4}, 5},                    // push imm32
        {{0x0F, 0x84, 1, 2, 3, 4}, 6},              // jz rel32
        {{0x8B, 0x44, 0x24, 0x08}, 4},              // mov eax, [esp+8]
        {{0x81, 0xC4, 1, 2, 3, 4}, 6},              // add esp, imm32
        {{0xC2, 0x08, 0x00}, 3},                    // ret 8
        {{0x0F, 0x0B}, 0},                          // ud2: not decodable in the table
        {{0x55}, 1}, {{0x8B, 0xEC}, 2}, {{0x83, 0xEC, 0x10}, 3},
        {{0x67, 0x8B, 0x06, 0x34, 0x12}, 5},        // 16-bit addressing, mod 0 rm 6: disp16
        {{0x8B, 0x04, 0x25, 1, 2, 3, 4}, 7},        // SIB with base 5 and mod 0: disp32
        {{0xF7, 0x00, 1, 2, 3, 4}, 6}, {{0xF7, 0x10}, 2},  // F7 /0 has an immediate, /2 none
        {{0x8B, 0x44}, 0},                          // runs out of bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(DecodedLength(c.bytes, CodeMode::Bits32), c.length);
    }
}

TEST(InstructionLength, SixtyFourBitFormsAndWhatTheRelocationNeeds) {
    const std::vector<LengthCase> cases = {
        {{0x48, 0xB8, 1, 2, 3, 4, 5, 6, 7, 8}, 10},   // mov rax, imm64
        {{0xB8, 1, 2, 3, 4}, 5},                      // mov eax, imm32
        {{0x48, 0xA1, 1, 2, 3, 4, 5, 6, 7, 8}, 10},   // mov rax, moffs64
        {{0x67, 0xA1, 1, 2, 3, 4}, 6},                // moffs32 with the address-size prefix
        {{0x48, 0xC7, 0xC0, 1, 2, 3, 4}, 7},          // mov rax, simm32 (no imm64)
        {{0x48, 0x63, 0xC7}, 3},                      // movsxd
        {{0xF3, 0x0F, 0x1E, 0xFA}, 4},                // endbr64
        {{0xC5, 0xF8, 0x77}, 3},                      // vzeroupper: no ModRM
        {{0xC4, 0xE3, 0x7D, 0x18, 0xC1, 0x01}, 6},    // vinsertf128 (map 0F 3A: imm8)
        {{0x62, 0xF1, 0x7C, 0x48, 0x10, 0x40, 0x01}, 7},  // EVEX vmovups zmm0, [rax+disp8*N]
        {{0x66, 0x0F, 0x3A, 0x0F, 0xC1, 0x08}, 6},    // palignr
        {{0x66, 0x0F, 0x38, 0x00, 0xC1}, 5},          // pshufb
        {{0x06}, 0}, {{0x60}, 0}, {{0xD6}, 0}, {{0x9A, 1, 2, 3, 4, 5, 6}, 0},  // invalid in 64-bit mode
        {{0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x90}, 0},  // > 15 bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(DecodedLength(c.bytes, CodeMode::Bits64), c.length);
    }

    InstructionInfo info;
    const Bytes ripLoad = {0x48, 0x8B, 0x05, 0x10, 0x00, 0x00, 0x00};  // mov rax, [rip+0x10]
    ASSERT_TRUE(DecodeInstruction(ripLoad.data(), ripLoad.size(), CodeMode::Bits64, info));
    EXPECT_EQ(info.ripDisplacementOffset, 3);
    const Bytes sibNoBase = {0x8B, 0x04, 0x25, 1, 2, 3, 4};  // [disp32] through SIB: absolute, not RIP
    ASSERT_TRUE(DecodeInstruction(sibNoBase.data(), sibNoBase.size(), CodeMode::Bits64, info));
    EXPECT_EQ(info.ripDisplacementOffset, -1);
    const Bytes ripCompareImm = {0x81, 0x3D, 1, 2, 3, 4, 5, 6, 7, 8};  // cmp dword [rip+d], imm32
    ASSERT_TRUE(DecodeInstruction(ripCompareImm.data(), ripCompareImm.size(), CodeMode::Bits64, info));
    EXPECT_EQ(info.length, 10);
    EXPECT_EQ(info.ripDisplacementOffset, 2);
    const Bytes vexRip = {0xC5, 0xFA, 0x6F, 0x0D, 1, 2, 3, 4};  // vmovdqu xmm1, [rip+d]
    ASSERT_TRUE(DecodeInstruction(vexRip.data(), vexRip.size(), CodeMode::Bits64, info));
    EXPECT_EQ(info.ripDisplacementOffset, 4);
    const Bytes jcc = {0x0F, 0x85, 1, 2, 3, 4};
    ASSERT_TRUE(DecodeInstruction(jcc.data(), jcc.size(), CodeMode::Bits64, info));
    EXPECT_EQ(info.branch, RelativeBranch::Near);
    EXPECT_EQ(info.branchOffset, 2);
    const Bytes jrcxz = {0x67, 0xE3, 0x10};
    ASSERT_TRUE(DecodeInstruction(jrcxz.data(), jrcxz.size(), CodeMode::Bits64, info));
    EXPECT_EQ(info.branch, RelativeBranch::Short);
    EXPECT_EQ(info.branchOffset, 2);
}

TEST(ProcedureLength, EndsAtTheFirstReturn) {
    // push rbp; mov rbp,rsp; mov dword [rbp-4], 7 (C7: not an end); leave; ret
    const Bytes proc = {0x55, 0x48, 0x89, 0xE5, 0xC7, 0x45, 0xFC, 7, 0, 0, 0, 0xC9, 0xC3, 0xCC, 0xCC};
    EXPECT_EQ(ProcedureLength(proc.data(), proc.size(), 100, CodeMode::Bits64), 13u);
    EXPECT_EQ(ProcedureLength(proc.data(), proc.size(), 0, CodeMode::Bits64), 0u);
    EXPECT_EQ(ProcedureLength(proc.data(), proc.size(), 5, CodeMode::Bits64), 1u);   // limit before the return
    EXPECT_EQ(ProcedureLength(proc.data(), 6, 100, CodeMode::Bits64), 1u);           // bytes end inside an instruction
    // An undecodable byte counts as one.
    const Bytes withBad = {0x06, 0x31, 0xC0, 0xC2, 0x10, 0x00};
    EXPECT_EQ(ProcedureLength(withBad.data(), withBad.size(), 100, CodeMode::Bits64), 6u);
    // Live code: this function's own bytes, and unmapped memory.
    EXPECT_GT(ProcedureLength(reinterpret_cast<const void*>(&DecodedLength), 100000), 1u);
    EXPECT_EQ(ProcedureLength(reinterpret_cast<const void*>(std::uintptr_t{8}), 100), 1u);
    std::uint8_t length = 0;
    EXPECT_FALSE(GetInstructionLength(reinterpret_cast<const void*>(std::uintptr_t{8}), length));
}

// --- objdump comparisons -------------------------------------------------------------------

struct ObjdumpInstruction {
    int length;
    bool bad;
};

// objdump's decoding of a raw code file: offset -> instruction.
std::map<std::size_t, ObjdumpInstruction> ObjdumpLengths(const std::string& arch, const std::string& file,
                                                         std::size_t stride = 0) {
    std::vector<std::string> args = {arch, file};
    if (stride) args.push_back(std::to_string(stride));
    const auto result = kvtest::RunOracle("objdump_lengths.py", args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::map<std::size_t, ObjdumpInstruction> lengths;
    std::istringstream lines(result.out);
    std::size_t offset;
    int length;
    std::string verdict;
    while (lines >> offset >> length >> verdict) lengths[offset] = {length, verdict == "bad"};
    return lengths;
}

// The full comparisons take a few seconds each: the default run compares the
// corpus without operand-size and address-size prefixes and the first 192 KiB
// of each library's .text; KV_FULL_LENGTH_CHECK=1 (the CTest entry
// tracing_length_full, labelled "slow") compares everything.
bool FullCheck() {
    const char* full = std::getenv("KV_FULL_LENGTH_CHECK");
    return full != nullptr && std::string(full) == "1";
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Whether the 32-bit table gives the opcode a ModRM byte (code E): the corpus
// generates every ModRM form for those. Transcribed from the design table
// independently of the decoder's copy.
bool TableSaysModRm(int map, unsigned op) {
    static const char* one[16] = {
        "EEEE1B00EEEE1B0F", "EEEE1B00EEEE1B00", "EEEE1BF0EEEE1BF0", "EEEE1BF0EEEE1BF0",
        "0000000000000000", "0000000000000000", "00EEFFFFBE1E0000", "1111111111111111",
        "EEEEEEEEEEEEEEEE", "0000000000D00000", "444400001B000000", "11111111BBBBBBBB",
        "EE20EEEE30200100", "EEEE1100EEEEEEEE", "11111111BBD10000", "F0FF00EE000000EE"};
    static const char* two[16] = {
        "EEEEF00000FFFE0F", "EEEEEEEEEFFFFFFF", "EEEEFFFFEEEEEEEE", "000000FFFFFFFFFF",
        "EEEEEEEEEEEEEEEE", "EEEEEEEEEEEEEEEE", "EEEEEEEEEEEEFFEE", "EEEEEEE0FFFFFFEE",
        "BBBBBBBBBBBBBBBB", "EEEEEEEEEEEEEEEE", "000EEEEE000EEEEE", "EEEEEEEEFFEEEEEE",
        "EEEEEEEE00000000", "FEEEEEFEEEEEEEEE", "EEEEEEFEEEEEEEEE", "FEEEEEEEEEEEEEEF"};
    const char* const* rows = map == 0 ? one : two;
    return rows[(op >> 4) & 15][op & 15] == 'E';
}

struct CorpusCase {
    Bytes bytes;  // prefix, opcode, ModRM and SIB; the rest of the slot is filler
    int map, opcode;
    std::uint8_t prefix;  // 0, 0x66 or 0x67
};

// Every one-byte and 0F opcode form of the table: each opcode alone and with
// the 66 and 67 prefixes; ModRM opcodes with every mod/rm pair, both SIB base
// kinds, and every reg field (the group opcodes decide by it).
std::vector<CorpusCase> ThirtyTwoBitCorpus(bool withPrefixes) {
    std::vector<CorpusCase> cases;
    std::vector<std::uint8_t> prefixes = {0};
    if (withPrefixes) prefixes = {0, 0x66, 0x67};
    for (int map = 0; map < 2; ++map) {
        for (int op = 0; op < 256; ++op) {
            if (map == 0 && op == 0x0F) continue;
            for (std::uint8_t prefix : prefixes) {
                Bytes head;
                if (prefix) head.push_back(prefix);
                if (map == 1) head.push_back(0x0F);
                head.push_back(static_cast<std::uint8_t>(op));
                if (!TableSaysModRm(map, static_cast<unsigned>(op))) {
                    cases.push_back({head, map, op, prefix});
                    continue;
                }
                auto add = [&](int mod, int reg, int rm, int sib) {
                    Bytes b = head;
                    b.push_back(static_cast<std::uint8_t>(mod << 6 | reg << 3 | rm));
                    if (sib >= 0) b.push_back(static_cast<std::uint8_t>(sib));
                    cases.push_back({b, map, op, prefix});
                };
                for (int mod = 0; mod < 4; ++mod)
                    for (int rm = 0; rm < 8; ++rm) {
                        if (rm == 4 && mod != 3 && prefix != 0x67) {
                            add(mod, 0, rm, 0x24);  // SIB, base esp
                            add(mod, 0, rm, 0x25);  // SIB, base 5
                        } else {
                            add(mod, 0, rm, -1);
                        }
                    }
                for (int reg = 1; reg < 8; ++reg) {
                    add(0, reg, 0, -1);
                    add(3, reg, 0, -1);
                    add(2, reg, 5, -1);
                }
            }
        }
    }
    return cases;
}

// Where the 32-bit table and objdump part ways by design. The table measures
// lengths only: it neither knows the opcodes added after it was drawn up nor
// checks whether an operand form is allowed. Each rule names the opcodes, the
// kind of difference, and why.
enum class Differ { TableRefuses, ObjdumpRefuses, OtherLength };
struct KnownDifference {
    int map;
    std::vector<int> opcodes;
    Differ kind;
    const char* reason;
};

const std::vector<KnownDifference>& KnownDifferences() {
    static const std::vector<KnownDifference> table = {
        {1, {0x0B, 0x0F, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x24, 0x26, 0x37, 0x78, 0x79, 0xB9, 0xFF},
         Differ::TableRefuses,
         "marked undecodable (F) in the table: UD2/UD1/UD0, 3DNow!, hint NOPs and MPX 0F 19-1F, test-register "
         "moves 0F 24/26, GETSEC, VMREAD/VMWRITE"},
        {1, {0x6C, 0x6D, 0x7C, 0x7D, 0xD0, 0xD6, 0xE6}, Differ::TableRefuses,
         "marked undecodable in the table; exist only with a 66/F2/F3 prefix (SSE2/SSE3), which objdump decodes"},
        {0, {0x62, 0x8D, 0xC4, 0xC5}, Differ::ObjdumpRefuses,
         "register form (mod 3): LEA and BOUND need memory, and C4/C5/62 with mod 3 are VEX/EVEX prefixes that "
         "objdump reads as such (the corpus filler is no valid VEX payload)"},
        {0, {0xC5}, Differ::OtherLength, "C5 with mod 3 is a two-byte VEX prefix for objdump"},
        {0, {0x8F, 0xC6, 0xC7, 0xFE, 0xFF}, Differ::ObjdumpRefuses,
         "undefined member of an opcode group (reg field): the table gives the ModRM length regardless"},
        {0, {0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF}, Differ::ObjdumpRefuses, "reserved x87 form"},
        {0, {0xD6}, Differ::ObjdumpRefuses, "SALC: one byte in the table, unknown to binutils"},
        {0, {0xF6, 0xF7}, Differ::OtherLength,
         "F6/F7 with reg 1 is an alias of TEST with an immediate; the table adds the immediate for reg 0 only"},
        {0, {0xA0, 0xA1, 0xA2, 0xA3}, Differ::OtherLength,
         "moffs with the 67 prefix is a 2-byte offset; the table always counts 4"},
        {1, {0x20, 0x21, 0x22, 0x23}, Differ::OtherLength,
         "MOV to/from control and debug registers ignores the mod field (always a register); the table adds a "
         "displacement"},
        {1, {0x00, 0x01, 0x0D, 0x12, 0x13, 0x16, 0x17, 0x2B, 0x50, 0x71, 0x72, 0x73, 0xAE, 0xB2, 0xB4, 0xB5, 0xBA,
             0xC3, 0xC5, 0xC7, 0xD7, 0xE7, 0xF7},
         Differ::ObjdumpRefuses,
         "operand form the processor rejects (register-only or memory-only operand, undefined group member); the "
         "table gives the ModRM length regardless"},
        {1, {0x09, 0x52, 0x53, 0x77}, Differ::ObjdumpRefuses, "the 66 prefix is not defined for this opcode"},
        {1, {0xA6, 0xA7}, Differ::ObjdumpRefuses, "XBTS/IBTS of early 386 steppings, undefined since"},
    };
    return table;
}

const char* KnownDisagreement(const CorpusCase& c, int ours, int theirs) {
    const Differ kind = ours == 0 ? Differ::TableRefuses : theirs == 0 ? Differ::ObjdumpRefuses : Differ::OtherLength;
    for (const auto& rule : KnownDifferences())
        if (rule.map == c.map && rule.kind == kind &&
            std::find(rule.opcodes.begin(), rule.opcodes.end(), c.opcode) != rule.opcodes.end())
            return rule.reason;
    return nullptr;
}

TEST(InstructionLengthVersusObjdump, EveryOpcodeFormOfThe32BitTable) {
    KV_REQUIRE_PROGRAM("objdump");
    constexpr std::size_t kSlot = 16;  // longer than any form of the corpus
    const auto corpus = ThirtyTwoBitCorpus(FullCheck());
    Bytes file(corpus.size() * kSlot, 0x90);  // NOP filler: objdump falls back into step at every slot
    for (std::size_t i = 0; i < corpus.size(); ++i)
        std::copy(corpus[i].bytes.begin(), corpus[i].bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(i * kSlot));
    kvtest::TempDir dir;
    WriteFile(dir.File("corpus.bin"), file);
    const auto objdump = ObjdumpLengths("i386", dir.File("corpus.bin"), kSlot);

    std::size_t agree = 0, explained = 0;
    std::map<std::string, int> unexplained, byReason;
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        const auto it = objdump.find(i * kSlot);
        ASSERT_NE(it, objdump.end()) << "objdump lost step at case " << i;
        InstructionInfo info;
        const int ours = DecodeInstruction(file.data() + i * kSlot, kSlot, CodeMode::Bits32, info) ? info.length : 0;
        const int theirs = it->second.bad ? 0 : it->second.length;
        if (ours == theirs) {
            ++agree;
        } else if (const char* reason = KnownDisagreement(corpus[i], ours, theirs)) {
            ++explained;
            ++byReason[reason];
        } else {
            std::ostringstream key;
            key << std::hex << "map " << corpus[i].map << " op " << corpus[i].opcode << " prefix " << int(corpus[i].prefix)
                << " ours " << std::dec << ours << " objdump " << theirs;
            ++unexplained[key.str()];
        }
    }
    std::cout << "32-bit corpus: " << corpus.size() << " forms, " << agree << " agree, " << explained
              << " differ by design\n";
    for (const auto& [reason, count] : byReason) std::cout << "  " << count << ": " << reason << "\n";
    for (const auto& [key, count] : unexplained) ADD_FAILURE() << key << " (" << count << " forms)";
}

// The .text section of a loaded library, extracted by objcopy.
std::string LibraryPathOf(const void* symbol) {
    Dl_info info{};
    if (dladdr(symbol, &info) == 0 || info.dli_fname == nullptr) return {};
    return info.dli_fname;
}

void CompareTextSection(const std::string& library, std::size_t sampleBytes) {
    ASSERT_FALSE(library.empty());
    kvtest::TempDir dir;
    const std::string text = dir.File("text.bin");
    const auto copy = kvtest::RunProcess({"objcopy", "-O", "binary", "--only-section=.text", library, text});
    ASSERT_EQ(copy.exitCode, 0) << copy.err;
    std::ifstream in(text, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 4096u);
    if (sampleBytes && bytes.size() > sampleBytes) {
        bytes.resize(sampleBytes);
        WriteFile(text, bytes);
    }
    const auto objdump = ObjdumpLengths("i386:x86-64", text);
    std::size_t agree = 0, bothBad = 0, compared = 0;
    int reported = 0;
    for (const auto& [offset, theirs] : objdump) {
        // The last instructions of a cut sample may be truncated.
        if (sampleBytes && offset + 15 > bytes.size()) break;
        ++compared;
        InstructionInfo info;
        const bool ok = DecodeInstruction(bytes.data() + offset, bytes.size() - offset, CodeMode::Bits64, info);
        if (theirs.bad && !ok) {
            ++bothBad;
        } else if (ok && !theirs.bad && info.length == theirs.length) {
            ++agree;
        } else if (reported++ < 20) {
            std::ostringstream hex;
            for (int i = 0; i < 15 && offset + i < bytes.size(); ++i)
                hex << std::hex << (bytes[offset + i] < 16 ? "0" : "") << int(bytes[offset + i]) << ' ';
            ADD_FAILURE() << library << " +0x" << std::hex << offset << ": ours " << std::dec
                          << (ok ? int(info.length) : 0) << ", objdump " << (theirs.bad ? 0 : theirs.length) << "  "
                          << hex.str();
        }
    }
    std::cout << library << ": " << compared << " instructions, " << agree << " agree, " << bothBad
              << " undecodable for both\n";
    EXPECT_EQ(agree + bothBad, compared);
}

std::size_t SampleBytes() { return FullCheck() ? 0 : 192 * 1024; }

TEST(InstructionLengthVersusObjdump, LibcTextIn64BitMode) {
    KV_REQUIRE_PROGRAM("objdump");
    KV_REQUIRE_PROGRAM("objcopy");
    CompareTextSection(LibraryPathOf(reinterpret_cast<const void*>(&::gnu_get_libc_version)), SampleBytes());
}

TEST(InstructionLengthVersusObjdump, LibstdcxxTextIn64BitMode) {
    KV_REQUIRE_PROGRAM("objdump");
    KV_REQUIRE_PROGRAM("objcopy");
    CompareTextSection(LibraryPathOf(reinterpret_cast<const void*>(&std::terminate)), SampleBytes());
}

}  // namespace
