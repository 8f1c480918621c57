// The assembler listing on a fixed x86-64 byte fixture: instruction
// boundaries against objdump, the procedure and line headers from a fake
// debug-data lookup, the stop at a return and the immediate comments.
#include "reporting/assembler/assembler_listing.h"

#include "tools/testsupport/testsupport.h"
#include "tracing/options/module_options.h"
#include "tracing/test_support/report_lines.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <stdexcept>
#include <typeinfo>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace reporting {
namespace {

constexpr std::uint64_t kBase = 0x401000;

// push rbp; mov rbp, rsp; sub rsp, 0x20; then twelve moves; the faulting load;
// two more; a move of an immediate to memory and leave, which do not end it; ret;
// and code after the ret that must not be listed.
const std::vector<std::uint8_t> kCode = {
    0x55, 0x48, 0x89, 0xE5, 0x48, 0x83, 0xEC, 0x20,
    0x89, 0xD8, 0x48, 0x8B, 0x45, 0xF8, 0x89, 0xD8, 0x48, 0x8B, 0x45, 0xF8, 0x89, 0xD8, 0x48, 0x8B, 0x45, 0xF8,
    0x89, 0xD8, 0x48, 0x8B, 0x45, 0xF8, 0x89, 0xD8, 0x48, 0x8B, 0x45, 0xF8, 0x89, 0xD8, 0x48, 0x8B, 0x45, 0xF8,
    0x48, 0x8B, 0x57, 0x10,              // 0x40102C: mov rdx, [rdi+0x10]  <- exception
    0xB8, 0x00, 0x00, 0x50, 0x00,        // mov eax, 0x500000 (text "HELLO")
    0x68, 0x00, 0x00, 0x00, 0x00,        // push 0 (unreadable)
    0xC7, 0x45, 0xF8, 0x01, 0x00, 0x00, 0x00,  // mov dword [rbp-8], 1: not the end of the procedure
    0xC9,                                // leave
    0xC3,                                // ret
    0x90, 0x90, 0x55, 0x48, 0x89, 0xE5,  // the next procedure
};
constexpr std::uint64_t kException = 0x40102C;

TMemoryReader FixtureMemory() {
    return [](std::uint64_t address, void* out, std::size_t size) {
        auto* bytes = static_cast<std::uint8_t*>(out);
        static const std::string hello("HELLO\0", 6);
        for (std::size_t i = 0; i < size; ++i) {
            const std::uint64_t at = address + i;
            if (at >= kBase && at < kBase + kCode.size())
                bytes[i] = kCode[at - kBase];
            else if (at >= 0x500000 && at < 0x500000 + hello.size())
                bytes[i] = static_cast<std::uint8_t>(hello[at - 0x500000]);
            else
                return false;
        }
        return true;
    };
}

class FakeLookup : public IDebugInfoLookup {
public:
    bool Known = true;
    TSourcePosition LookupSourcePosition(std::uint64_t address) override {
        TSourcePosition p;
        if (!Known || address < kBase || address >= kBase + 0x3B) return p;
        p.Level = 4;
        p.UnitName = "span_calc.cpp";
        p.ClassName = "TSpanCalc";
        p.ProcName = "Compute";
        p.Line = 100 + static_cast<int>((address - kBase) / 16);
        p.LineOffset = static_cast<int>((address - kBase) / 16);
        return p;
    }
};

using tracing::test::Lines;

std::uint64_t AddressOf(const std::string& line) { return std::stoull(line.substr(0, 16), nullptr, 16); }

// The name nm gives the symbol that starts at the address (demangled, without its version); nm -D for a
// library without a symbol table of its own. "" when none starts there.
std::string NmNameAt(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "";
    const std::uint64_t offset = reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    for (const char* table : {"--defined-only", "-D"}) {
        const kvtest::ProcessResult r = kvtest::RunProcess({"nm", "-C", "--defined-only", table, info.dli_fname});
        for (const std::string& line : Lines(r.out)) {
            // "0000000000123456 V typeinfo for std::runtime_error"
            if (line.size() < 20 || line[16] != ' ') continue;
            // Without the version a library's dynamic symbol carries ("@GLIBCXX_3.4").
            if (std::stoull(line.substr(0, 16), nullptr, 16) == offset) return line.substr(19, line.find('@') - 19);
        }
    }
    return "";
}

struct PolymorphicProbe {
    virtual ~PolymorphicProbe() = default;
};

// A data operand that is a class's type information (what a throw passes to the run time) is named as the
// symbol table names it, "typeinfo for" the class, for a class of the C++ run time and one of this
// program; an object is still named by its class.
TEST(AssemblerListing, TypeInformationIsNamedAsTheSymbolTableNamesIt) {
    KV_REQUIRE_PROGRAM("nm");
    TModuleDebugInfoLookup lookup;
    for (const std::type_info* type : {&typeid(std::runtime_error), &typeid(PolymorphicProbe)}) {
        const std::string expected = NmNameAt(type);
        ASSERT_EQ(expected.rfind("typeinfo for ", 0), 0u) << expected;
        EXPECT_EQ(lookup.ObjectClassName(reinterpret_cast<std::uintptr_t>(type)), expected);
    }
    const PolymorphicProbe probe;
    EXPECT_EQ(lookup.ObjectClassName(reinterpret_cast<std::uintptr_t>(&probe)), "PolymorphicProbe");
}

TEST(AssemblerListing, InstructionBoundariesAgreeWithObjdump) {
    KV_REQUIRE_PROGRAM("objdump");
    kvtest::TempDir dir;
    std::ofstream(dir.File("code.bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(kCode.data()), static_cast<std::streamsize>(kCode.size()));
    const kvtest::ProcessResult r = kvtest::RunProcess({"objdump", "-D", "-b", "binary", "-m", "i386:x86-64",
                                                        "--adjust-vma=0x401000", dir.File("code.bin")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::uint64_t> objdump;
    for (const std::string& line : Lines(r.out)) {
        const std::size_t colon = line.find(":\t");
        if (colon == std::string::npos) continue;
        objdump.push_back(std::stoull(line.substr(0, colon), nullptr, 16));
    }

    tracing::TTelvanModuleOptions options;
    FakeLookup lookup;
    lookup.Known = false;
    const TAssemblerListing listing = BuildAssemblerListing(options, kException, lookup, FixtureMemory());
    std::vector<std::uint64_t> ours;
    for (const std::string& line : Lines(listing.Text)) ours.push_back(AddressOf(line));
    ASSERT_FALSE(ours.empty()) << listing.Text;
    // Ten instructions before the exception, the exception, up to the ret.
    const auto first = std::find(objdump.begin(), objdump.end(), ours.front());
    ASSERT_NE(first, objdump.end());
    const auto at = std::find(objdump.begin(), objdump.end(), kException);
    EXPECT_EQ(at - first, 10);
    const auto ret = std::find(objdump.begin(), objdump.end(), kBase + 0x42);
    ASSERT_NE(ret, objdump.end());
    EXPECT_EQ(std::vector<std::uint64_t>(first, ret + 1), ours);
    const std::vector<std::string> lines = Lines(listing.Text);
    EXPECT_NE(lines.back().find("ret"), std::string::npos);
    const std::string& faulting = lines[10];
    EXPECT_EQ(faulting.substr(0, 18), "000000000040102C  ");
    EXPECT_NE(faulting.find("; <-- EXCEPTION"), std::string::npos);
    // No debug data: no header lines.
    for (const std::string& line : lines) EXPECT_NE(line[0], ';');
    EXPECT_EQ(listing.Caption.substr(0, 24), "Assembler Information:\r\n");
}

TEST(AssemblerListing, HeadersCommentsAndAlignment) {
    tracing::TTelvanModuleOptions options;
    FakeLookup lookup;
    const TAssemblerListing listing = BuildAssemblerListing(options, kException, lookup, FixtureMemory());
    const std::vector<std::string> lines = Lines(listing.Text);
    ASSERT_GE(lines.size(), 3u);
    // The listing starts at the header of the procedure that holds the
    // exception; its first instruction (0x40100E, ten before) is on line 100.
    EXPECT_EQ(lines[0], "; span_calc.TSpanCalc.Compute (Line=100 - Offset=0)");
    EXPECT_EQ(lines[1], "; " + std::string(49, '-'));
    EXPECT_EQ(lines[2].substr(0, 16), "000000000040100E");
    std::map<std::string, std::string> byAddress;
    std::size_t longest = 0;
    for (const std::string& line : lines) {
        longest = std::max(longest, line.size());
        if (line[0] != ';') byAddress[line.substr(0, 16)] = line.substr(16);
    }
    // Later source lines bring their own headers, without the name.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "; Line=102 - Offset=2"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), ";"), lines.end());
    // Comments of instruction lines start in one column.
    const std::string& fault = byAddress["000000000040102C"];
    const std::string& hello = byAddress["0000000000401030"];
    const std::string& empty = byAddress["0000000000401035"];
    EXPECT_NE(hello.find("  ; 'HELLO'"), std::string::npos) << hello;
    EXPECT_EQ(hello.find("..."), std::string::npos);
    EXPECT_NE(empty.find("  ; ''..."), std::string::npos) << empty;
    EXPECT_EQ(fault.find(';'), hello.find(';'));
    EXPECT_EQ(fault.find(';'), empty.find(';'));
    EXPECT_EQ(listing.Caption, "Assembler Information:\r\n" + std::string(longest, '-'));
}

TEST(AssemblerListing, StartOfProcedureAndUnreadableAddress) {
    tracing::TTelvanModuleOptions options;
    FakeLookup lookup;
    const TAssemblerListing start = BuildAssemblerListing(options, kBase, lookup, FixtureMemory());
    const std::vector<std::string> lines = Lines(start.Text);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "; span_calc.TSpanCalc.Compute (Line=100 - Offset=0)");
    EXPECT_EQ(lines[2].substr(0, 16), "0000000000401000");
    EXPECT_NE(lines[2].find("<-- EXCEPTION"), std::string::npos);

    const TAssemblerListing none = BuildAssemblerListing(options, 0x10, lookup, FixtureMemory());
    EXPECT_EQ(none.Text, "");
    EXPECT_EQ(none.Caption, "");
    EXPECT_EQ(SourcePositionName({4, "a.cpp", "", "f", 1, 0}), "a.f");
    EXPECT_EQ(SourcePositionName({4, "", "", "f", 1, 0}), "f");
}

// The comment column follows the lines the listing shows: the procedure before the raising one calls a
// function with a long name, and that line is cut away with its procedure.
TEST(AssemblerListing, TheCommentColumnFollowsTheLinesShown) {
    constexpr std::uint64_t kAt = 0x402000;
    const std::vector<std::uint8_t> code = {
        0xE8, 0xFB, 0x00, 0x00, 0x00,  // 0x402000: call 0x402100, the end of the procedure before
        0x55,                          // 0x402005: push rbp, the raising procedure
        0x48, 0x89, 0xE5,              // mov rbp, rsp
        0x48, 0x8B, 0x57, 0x10,        // 0x402009: mov rdx, [rdi+0x10]  <- exception
        0xC9,                          // leave
        0xC3,                          // ret
    };
    const std::string longName(150, 'x');
    class TwoProcedures : public IDebugInfoLookup {
    public:
        explicit TwoProcedures(std::string callee) : callee_(std::move(callee)) {}
        TSourcePosition LookupSourcePosition(std::uint64_t address) override {
            if (address == 0x402100) return {2, "", "", callee_, 0, 0};
            if (address >= kAt && address < kAt + 5) return {4, "before.cpp", "", "Before", 10, 0};
            if (address >= kAt + 5 && address < kAt + 15) return {4, "span_calc.cpp", "", "Compute", 20, 0};
            return {};
        }

    private:
        std::string callee_;
    } lookup(longName);
    const TMemoryReader memory = [&](std::uint64_t address, void* out, std::size_t size) {
        if (address < kAt || address + size > kAt + code.size()) return false;
        std::memcpy(out, &code[address - kAt], size);
        return true;
    };
    tracing::TTelvanModuleOptions options;
    const TAssemblerListing listing = BuildAssemblerListing(options, kAt + 9, lookup, memory);
    const std::vector<std::string> lines = Lines(listing.Text);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "; span_calc.Compute (Line=20 - Offset=0)") << listing.Text;
    EXPECT_EQ(listing.Text.find(longName), std::string::npos) << "the call before is not shown";
    std::size_t widest = 0;
    std::string marked;
    for (const std::string& line : lines) {
        if (line[0] == ';') continue;
        const std::size_t semi = line.find(';');
        std::string codePart = line.substr(0, semi);
        while (!codePart.empty() && codePart.back() == ' ') codePart.pop_back();
        widest = std::max(widest, codePart.size());
        if (line.find("<-- EXCEPTION") != std::string::npos) marked = line;
    }
    ASSERT_EQ(marked.substr(0, 16), "0000000000402009") << listing.Text;
    EXPECT_EQ(marked.find(';'), widest + 2) << listing.Text;
    EXPECT_LE(marked.size(), 100u) << marked;
}

// The mark ends within 100 columns, the width a reader of the report and of the dialog's Assembler page
// sees, whatever the lines around it: a call with a long name before the marked instruction (which would
// put the comment column far to the right), a marked instruction with a comment of its own (a null write's
// immediate), or a marked call whose own text is longer than the width (cut before the mark). The other
// lines keep their whole text.
TEST(AssemblerListing, TheMarkEndsWithin100Columns) {
    constexpr std::uint64_t kAt = 0x402000;
    const std::string longName(150, 'x');
    class OneProcedure : public IDebugInfoLookup {
    public:
        explicit OneProcedure(std::string callee) : callee_(std::move(callee)) {}
        TSourcePosition LookupSourcePosition(std::uint64_t address) override {
            if (address == 0x402100) return {2, "", "", callee_, 0, 0};
            if (address >= kAt && address < kAt + 0x20) return {4, "span_calc.cpp", "", "Compute", 20, 0};
            return {};
        }

    private:
        std::string callee_;
    } lookup(longName);
    const struct {
        const char* what;
        std::vector<std::uint8_t> marked;  // the instruction after the call
        std::uint64_t at;                  // the exception address
        std::string markedText;            // the marked line's text after its address, up to the mark
    } cases[] = {
        {"null write", {0xC7, 0x00, 0xD2, 0x00, 0x00, 0x00}, kAt + 9, "  mov     dword ptr [rax], $000000D2  ; ''...  "},
        {"load", {0x48, 0x8B, 0x57, 0x10}, kAt + 9, "  mov     rdx, [rdi+$10]"},
        // 100 columns: the address (16), two blanks, "call" and four blanks, 54 letters of the name, "...", two
        // blanks and the mark (15).
        {"long call", {0x48, 0x8B, 0x57, 0x10}, kAt + 4, "  call    " + std::string(54, 'x') + "...  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> code = {0x55, 0x48, 0x89, 0xE5, 0xE8, 0xF7, 0x00, 0x00, 0x00};  // push, mov, call
        for (const std::uint8_t b : c.marked) code.push_back(b);
        code.push_back(0xC9);  // leave
        code.push_back(0xC3);  // ret
        const TMemoryReader memory = [&](std::uint64_t address, void* out, std::size_t size) {
            if (address < kAt || address + size > kAt + code.size()) return false;
            std::memcpy(out, &code[address - kAt], size);
            return true;
        };
        tracing::TTelvanModuleOptions options;
        const TAssemblerListing listing = BuildAssemblerListing(options, c.at, lookup, memory);
        std::string marked, call;
        for (const std::string& line : Lines(listing.Text)) {
            if (line.find("<-- EXCEPTION") != std::string::npos) marked = line;
            else if (line.find("call") != std::string::npos) call = line;
        }
        ASSERT_FALSE(marked.empty()) << listing.Text;
        EXPECT_LE(marked.size(), 100u) << marked;
        const std::string mark = "; <-- EXCEPTION";
        ASSERT_GE(marked.size(), mark.size());
        EXPECT_EQ(marked.substr(marked.size() - mark.size()), mark) << marked;
        EXPECT_EQ(AddressOf(marked), c.at) << marked;
        std::string text = marked.substr(16, marked.size() - 16 - mark.size());
        if (std::string(c.what) == "load") {
            // Padded to the comment column.
            while (!text.empty() && text.back() == ' ') text.pop_back();
        }
        EXPECT_EQ(text, c.markedText) << marked;
        if (c.at != kAt + 4) {
            EXPECT_NE(call.find(longName), std::string::npos) << listing.Text;
        }
    }
}


// objdump's instructions of a file in an address range (-C: names demangled): address -> text.
std::map<std::uint64_t, std::string> ObjdumpRange(const std::string& file, std::uint64_t from, std::uint64_t to) {
    std::ostringstream start, stop;
    start << "--start-address=0x" << std::hex << from;
    stop << "--stop-address=0x" << std::hex << to;
    const kvtest::ProcessResult r =
        kvtest::RunProcess({"objdump", "-d", "-C", "-M", "intel", "--no-show-raw-insn", start.str(), stop.str(), file});
    std::map<std::uint64_t, std::string> out;
    for (const std::string& line : Lines(r.out)) {
        // "  401136:\tmov    esi,0x404d48"
        const std::size_t colon = line.find(":\t");
        if (colon == std::string::npos || colon == 0) continue;
        const std::string address = line.substr(0, colon);
        if (address.find_first_not_of(" 0123456789abcdef") != std::string::npos) continue;
        out[std::stoull(address, nullptr, 16)] = line.substr(colon + 2);
    }
    return out;
}

// nm's symbols of a file (-C, defined only): address -> names, each without its version.
std::multimap<std::uint64_t, std::string> NmSymbols(const std::string& file) {
    std::multimap<std::uint64_t, std::string> out;
    const kvtest::ProcessResult r = kvtest::RunProcess({"nm", "-C", "--defined-only", file});
    for (const std::string& line : Lines(r.out)) {
        if (line.size() < 20 || line[16] != ' ') continue;
        std::string name = line.substr(19);
        name = name.substr(0, name.find('@'));
        out.emplace(std::stoull(line.substr(0, 16), nullptr, 16), name);
    }
    return out;
}

// The listing lines of the probe's output, split at its "=====" lines.
std::vector<std::vector<std::string>> ProbeListings(const std::vector<std::string>& args) {
    const kvtest::ProcessResult r = kvtest::RunProcess(args);
    std::vector<std::vector<std::string>> listings(1);
    for (const std::string& line : Lines(r.out)) {
        if (line == "=====")
            listings.emplace_back();
        else
            listings.back().push_back(line);
    }
    listings.pop_back();
    return listings;
}

// The listing of the probe's throw, in a position-independent build and one that is not: the operand
// that is the address of the thrown class's type information is named as nm names that address
// ("typeinfo for std::runtime_error", not the text of its bytes), and every call of a PLT stub is named
// by its symbol as objdump names it ("__cxa_throw@plt", "__cxa_allocate_exception@plt"), whether the
// dynamic loader has bound its cell yet or not.
TEST(AssemblerListing, LiveCodeNamesTypeInformationAsNmAndPltCallsAsObjdump) {
    KV_REQUIRE_PROGRAM("objdump");
    KV_REQUIRE_PROGRAM("nm");
    for (const char* probe : {REPORTING_LISTING_PROBE_PIE, REPORTING_LISTING_PROBE_NOPIE}) {
        SCOPED_TRACE(probe);
        std::uint64_t raise = 0, raiseSize = 0;
        const kvtest::ProcessResult symbols = kvtest::RunProcess({"nm", "-S", "--defined-only", probe});
        for (const std::string& line : Lines(symbols.out))
            if (line.size() > 36 && line.substr(36) == "ListingProbeRaise") {
                raise = std::stoull(line.substr(0, 16), nullptr, 16);
                raiseSize = std::stoull(line.substr(17, 16), nullptr, 16);
            }
        ASSERT_NE(raise, 0u) << symbols.out;
        const std::map<std::uint64_t, std::string> objdump = ObjdumpRange(probe, raise, raise + raiseSize);
        std::uint64_t throwCall = 0;
        for (const auto& [address, text] : objdump)
            if (text.find("<__cxa_throw@plt>") != std::string::npos) throwCall = address;
        ASSERT_NE(throwCall, 0u);
        const bool pie = probe == std::string(REPORTING_LISTING_PROBE_PIE);
        std::ostringstream hex;
        hex << std::hex << throwCall;
        const std::vector<std::vector<std::string>> listings = ProbeListings({probe, "code", hex.str()});
        // Position-independent, the probe lists at its load address.
        std::uint64_t bias = 0;
        ASSERT_EQ(listings.size(), 1u);
        const std::vector<std::string>& lines = listings[0];
        ASSERT_FALSE(lines.empty());
        for (const std::string& line : lines)
            if (line.find("<-- EXCEPTION") != std::string::npos) bias = AddressOf(line) - throwCall;
        ASSERT_TRUE(pie || bias == 0) << bias;
        const std::multimap<std::uint64_t, std::string> nm = NmSymbols(probe);
        int pltCalls = 0, typeInfo = 0;
        for (const std::string& line : lines) {
            if (line.empty() || line[0] == ';') continue;
            const std::uint64_t address = AddressOf(line) - bias;
            const auto theirs = objdump.find(address);
            ASSERT_NE(theirs, objdump.end()) << line;
            // A call of a PLT stub.
            const std::size_t plt = theirs->second.find("@plt>");
            if (theirs->second.rfind("call", 0) == 0 && plt != std::string::npos) {
                const std::size_t open = theirs->second.rfind('<', plt);
                const std::string name = theirs->second.substr(open + 1, plt + 4 - open - 1);
                EXPECT_NE(line.find("call    " + name), std::string::npos) << line << "\n" << theirs->second;
                ++pltCalls;
            }
            // An address of the program's data in an operand: an immediate, or a rip-relative address
            // objdump names in its comment.
            std::uint64_t referred = 0;
            const std::size_t comment = theirs->second.find("# ");
            if (comment != std::string::npos)
                referred = std::stoull(theirs->second.substr(comment + 2), nullptr, 16);
            else if (const std::size_t imm = theirs->second.find(",0x"); imm != std::string::npos)
                referred = std::stoull(theirs->second.substr(imm + 1), nullptr, 16);
            const auto [first, last] = nm.equal_range(referred);
            for (auto it = first; it != last; ++it)
                if (it->second.rfind("typeinfo for ", 0) == 0) {
                    EXPECT_NE(line.find(it->second), std::string::npos) << line << "\n" << theirs->second;
                    EXPECT_EQ(line.find("; '"), std::string::npos) << line;
                    ++typeInfo;
                    break;
                }
        }
        EXPECT_GE(pltCalls, 2) << "__cxa_allocate_exception and __cxa_throw";
        EXPECT_EQ(typeInfo, 1);
    }
}

// Listings inside the C library's functions (no debug data of the program's own there): every line is
// an instruction as objdump decodes the library, from the first on, and the listing holds at most ten
// instructions before the address (lines shown as data aside). 48 addresses in the middle of 24 of its exported functions.
TEST(AssemblerListing, ListingsInsideTheCLibraryStartAtInstructionBoundaries) {
    KV_REQUIRE_PROGRAM("objdump");
    KV_REQUIRE_PROGRAM("nm");
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&std::printf), &info), 0);
    const std::string libc = info.dli_fname;
    // Exported functions of some length, taken across the library.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> functions;
    const kvtest::ProcessResult symbols = kvtest::RunProcess({"nm", "-D", "-S", "--defined-only", libc});
    for (const std::string& line : Lines(symbols.out)) {
        if (line.size() < 36 || (line[34] != 'T' && line[34] != 't')) continue;
        const std::uint64_t size = std::stoull(line.substr(17, 16), nullptr, 16);
        if (size >= 400 && size <= 4000) functions.emplace_back(std::stoull(line.substr(0, 16), nullptr, 16), size);
    }
    std::sort(functions.begin(), functions.end());
    functions.erase(std::unique(functions.begin(), functions.end()), functions.end());
    ASSERT_GE(functions.size(), 24u);
    std::vector<std::string> args = {REPORTING_LISTING_PROBE_PIE, "libc"};
    std::map<std::uint64_t, std::string> objdump;
    std::vector<std::uint64_t> addresses;
    for (std::size_t i = 0; i < 24; ++i) {
        const auto [start, size] = functions[i * functions.size() / 24];
        const std::map<std::uint64_t, std::string> theirs = ObjdumpRange(libc, start, start + size);
        objdump.insert(theirs.begin(), theirs.end());
        // The instructions at a third and two thirds of the function.
        for (const std::uint64_t at : {start + size / 3, start + 2 * size / 3}) {
            const auto boundary = theirs.lower_bound(at);
            if (boundary == theirs.end()) continue;
            addresses.push_back(boundary->first);
            std::ostringstream hex;
            hex << std::hex << boundary->first;
            args.push_back(hex.str());
        }
    }
    const std::vector<std::vector<std::string>> listings = ProbeListings(args);
    ASSERT_EQ(listings.size(), addresses.size());
    for (std::size_t i = 0; i < listings.size(); ++i) {
        SCOPED_TRACE(std::to_string(i));
        std::vector<std::uint64_t> ours;
        std::set<std::uint64_t> data;  // lines shown as data (instructions the tables do not cover): not counted
        for (const std::string& line : listings[i])
            if (!line.empty() && line[0] != ';') {
                ours.push_back(AddressOf(line));
                if (line.compare(18, 2, "DB") == 0) data.insert(ours.back());
            }
        ASSERT_FALSE(ours.empty());
        // The probe lists at the library's load address.
        const std::uint64_t bias = [&] {
            for (const std::string& line : listings[i])
                if (line.find("<-- EXCEPTION") != std::string::npos) return AddressOf(line) - addresses[i];
            return std::uint64_t{0};
        }();
        ASSERT_NE(bias, 0u);
        std::size_t before = 0;
        for (const std::uint64_t address : ours) {
            EXPECT_EQ(objdump.count(address - bias), 1u)
                << std::hex << "0x" << address - bias << " is no instruction of objdump's (listing at 0x" << addresses[i]
                << ")";
            if (address - bias < addresses[i] && data.count(address) == 0) ++before;
        }
        EXPECT_LE(before, 10u);
    }
}

}  // namespace
}  // namespace reporting
