// Call-site patterns before return addresses, 32-bit and x86-64, on synthetic
// code images; every found call is checked against objdump's decoding of the
// same bytes (one call instruction that ends at the return address). And the
// page-copy reader of the stack scans against the fault-free reads.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tools/testsupport/testsupport.h"
#include "tracing/stacks/call_sites.h"
#include "tracing/util/memory.h"

namespace {

using tracing::CallKind;

// Memory made of a few segments at chosen addresses; everything else unreadable.
class ImageReader final : public tracing::CodeReader {
public:
    void Map(std::uint64_t base, std::vector<std::uint8_t> bytes) { segments_[base] = std::move(bytes); }
    bool Read(std::uint64_t address, void* out, std::size_t size) const override {
        for (const auto& [base, bytes] : segments_) {
            if (address >= base && address + size <= base + bytes.size()) {
                std::memcpy(out, bytes.data() + (address - base), size);
                return true;
            }
        }
        return false;
    }

private:
    std::map<std::uint64_t, std::vector<std::uint8_t>> segments_;
};

struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;  // the code that ends at the return address
    CallKind kind;
    int back;             // return address minus the line's address
    bool targetReadable;  // relative calls: the target lies in the image
};

// Bytes of a 32-bit little-endian value.
std::vector<std::uint8_t> Le32(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}
std::vector<std::uint8_t> Cat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Places each case 32 bytes apart in a code image padded with int3 (CC, which
// no pattern uses), and returns each case's return address.
std::vector<std::uint64_t> Layout(const std::vector<Case>& cases, std::uint64_t base, std::vector<std::uint8_t>& image) {
    image.assign(cases.size() * 32 + 32, 0xCC);
    std::vector<std::uint64_t> ends;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::size_t end = (i + 1) * 32;
        std::copy(cases[i].bytes.begin(), cases[i].bytes.end(), image.begin() + static_cast<long>(end - cases[i].bytes.size()));
        ends.push_back(base + end);
    }
    return ends;
}

// objdump's decoding of the bytes from offset: the first instruction's text and length.
std::pair<std::string, int> ObjdumpFirst(const std::string& file, const char* machine, std::size_t from, std::size_t to) {
    const auto result = kvtest::RunProcess({"objdump", "-D", "-b", "binary", "-m", machine, "-M", "intel",
                                            "--start-address=" + std::to_string(from),
                                            "--stop-address=" + std::to_string(to), file});
    // Instruction lines: "  off:\tbytes \tmnemonic operands".
    std::size_t pos = 0;
    while (pos < result.out.size()) {
        std::size_t eol = result.out.find('\n', pos);
        if (eol == std::string::npos) eol = result.out.size();
        const std::string line = result.out.substr(pos, eol - pos);
        pos = eol + 1;
        const auto tab1 = line.find('\t');
        if (tab1 == std::string::npos || line.find(':') > tab1) continue;
        const auto tab2 = line.find('\t', tab1 + 1);
        const std::string bytes = line.substr(tab1 + 1, tab2 == std::string::npos ? std::string::npos : tab2 - tab1 - 1);
        int count = 0;
        for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
            if (std::isxdigit(static_cast<unsigned char>(bytes[i])) && std::isxdigit(static_cast<unsigned char>(bytes[i + 1])))
                ++count, ++i;
        return {tab2 == std::string::npos ? "" : line.substr(tab2 + 1), count};
    }
    return {"", 0};
}

void RunTable(const std::vector<Case>& cases, std::uint64_t base, bool x64) {
    std::vector<std::uint8_t> image;
    const auto ends = Layout(cases, base, image);
    ImageReader memory;
    memory.Map(base, image);
    // A data cell for the pointer-cell cases.
    memory.Map(base + 0x10000, std::vector<std::uint8_t>(64, 0x11));

    kvtest::TempDir dir;
    const std::string file = dir.File("code.bin");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), static_cast<long>(image.size()));
    const bool haveObjdump = kvtest::HaveOracle(kvtest::ProgramAvailable("objdump"), "the program objdump");

    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::uint64_t v = ends[i];
        const tracing::CallSite site =
            x64 ? tracing::MatchCallSite64(memory, v) : tracing::MatchCallSite32(memory, static_cast<std::uint32_t>(v));
        EXPECT_EQ(static_cast<int>(site.kind), static_cast<int>(cases[i].kind));
        if (cases[i].kind == CallKind::None) continue;
        EXPECT_EQ(site.callAddress, v - static_cast<std::uint64_t>(cases[i].back));
        if (cases[i].kind == CallKind::Relative) {
            EXPECT_EQ(site.target != 0, cases[i].targetReadable);
        }
        if (haveObjdump) {
            const auto [text, length] =
                ObjdumpFirst(file, x64 ? "i386:x86-64" : "i386", site.callAddress - base, v - base);
            EXPECT_EQ(text.rfind("call", 0), 0u) << text;
            EXPECT_EQ(length, cases[i].back) << text;
        }
    }
}

TEST(CallSites, ThirtyTwoBitPatternTable) {
    const std::uint64_t base = 0x00401000;
    const std::uint32_t cell = static_cast<std::uint32_t>(base + 0x10000);
    // Case i ends at base + (i + 1) * 32; the relative calls aim at the image's
    // start (readable) or far outside it.
    auto relTo = [&](std::size_t index, std::uint64_t target) {
        return Le32(static_cast<std::uint32_t>(target - (base + (index + 1) * 32)));
    };
    const std::vector<Case> cases = {
        {"E8 to readable code", Cat({0xE8}, relTo(0, base + 4)), CallKind::Relative, 5, true},
        {"E8 to unreadable code", Cat({0xE8}, relTo(1, 0x7F000000)), CallKind::Relative, 5, false},
        {"call ebx", {0xFF, 0xD3}, CallKind::Register, 2, false},
        {"call [esi]", {0xFF, 0x16}, CallKind::RegisterMemory, 2, false},
        {"call [eax+8] after mov eax,[esi]", {0x8B, 0x06, 0xFF, 0x50, 0x08}, CallKind::RegisterDisp8, 3, false},
        {"call [eax+8] after mov eax,[esi+4]", {0x8B, 0x46, 0x04, 0xFF, 0x50, 0x08}, CallKind::RegisterDisp8, 3, false},
        {"call [eax+8] without a move", {0x90, 0x90, 0x90, 0xFF, 0x50, 0x08}, CallKind::None, 0, false},
        {"mov at v-7 only is not enough here", {0x8B, 0x47, 0x08, 0x41, 0xFF, 0x50, 0x10}, CallKind::None, 0, false},
        {"call [edx+0x100]", Cat({0xFF, 0x92}, Le32(0x100)), CallKind::RegisterDisp32, 6, false},
        {"call [esp]", {0xFF, 0x14, 0x24}, CallKind::StackTop, 3, false},
        {"call [esp+8]", {0xFF, 0x54, 0x24, 0x08}, CallKind::StackTopDisp8, 4, false},
        {"call [esp+0x200]", Cat({0xFF, 0x94, 0x24}, Le32(0x200)), CallKind::StackTopDisp32, 7, false},
        {"call [readable cell]", Cat({0xFF, 0x15}, Le32(cell)), CallKind::PointerCell, 6, false},
        {"call [unreadable cell]", Cat({0xFF, 0x15}, Le32(0x7F000000)), CallKind::None, 0, false},
        {"call [ebp] is disp8 form", {0x8B, 0x45, 0x08, 0xFF, 0x55, 0x0C}, CallKind::RegisterDisp8, 3, false},
        {"no call", {0x89, 0xC3, 0x90}, CallKind::None, 0, false},
    };
    RunTable(cases, base, false);
}

TEST(CallSites, SixtyFourBitPatternTable) {
    const std::uint64_t base = 0x555555554000ull;
    const std::uint64_t cell = base + 0x10000;
    auto end = [&](std::size_t index) { return base + (index + 1) * 32; };
    auto relTo = [&](std::size_t index, std::uint64_t target) { return Le32(static_cast<std::uint32_t>(target - end(index))); };
    const std::vector<Case> cases = {
        {"E8 to readable code", Cat({0xE8}, relTo(0, base + 4)), CallKind::Relative, 5, true},
        {"E8 to unreadable code", Cat({0xE8}, relTo(1, base + 0x40000000)), CallKind::Relative, 5, false},
        {"call r11", {0x41, 0xFF, 0xD3}, CallKind::Register, 2, false},
        {"call [r14]", {0x41, 0xFF, 0x16}, CallKind::RegisterMemory, 2, false},
        {"call [rax+0x10] after mov rax,[rdi]", {0x48, 0x8B, 0x07, 0xFF, 0x50, 0x10}, CallKind::RegisterDisp8, 3, false},
        {"call [r8+0x10] after mov rax,[rdi+8]", {0x48, 0x8B, 0x47, 0x08, 0x41, 0xFF, 0x50, 0x10}, CallKind::RegisterDisp8, 3, false},
        {"call [rax+0x10] without a move", {0x90, 0x90, 0x90, 0xFF, 0x50, 0x10}, CallKind::None, 0, false},
        {"call [rax+0x1a8]", Cat({0xFF, 0x90}, Le32(0x1A8)), CallKind::RegisterDisp32, 6, false},
        {"call [rsp]", {0xFF, 0x14, 0x24}, CallKind::StackTop, 3, false},
        {"call [rsp+8]", {0xFF, 0x54, 0x24, 0x08}, CallKind::StackTopDisp8, 4, false},
        {"call [rsp+0x200]", Cat({0xFF, 0x94, 0x24}, Le32(0x200)), CallKind::StackTopDisp32, 7, false},
        {"call [rip+cell] readable", Cat({0xFF, 0x15}, relTo(11, cell)), CallKind::PointerCell, 6, false},
        {"call [rip+cell] unreadable", Cat({0xFF, 0x15}, relTo(12, base + 0x40000000)), CallKind::None, 0, false},
        {"no call", {0x48, 0x89, 0xC3}, CallKind::None, 0, false},
    };
    RunTable(cases, base, true);
}

TEST(CallSites, TooFewReadableBytesBeforeTheValue) {
    ImageReader memory;
    memory.Map(0x1000, {0xFF, 0xD3, 0x90, 0x90});
    // The call ends at 0x1002, but 7 bytes before it are not readable.
    EXPECT_EQ(tracing::MatchCallSite32(memory, 0x1002).kind, CallKind::None);
    EXPECT_EQ(tracing::MatchCallSite64(memory, 0x1002).kind, CallKind::None);
}

TEST(CallSites, ThirtyTwoBitImportJump) {
    ImageReader memory;
    // jmp [0x2000] at 0x1000; the cell holds 0x3000.
    memory.Map(0x1000, {0xFF, 0x25, 0x00, 0x20, 0x00, 0x00});
    memory.Map(0x2000, Le32(0x3000));
    memory.Map(0x4000, {0xFF, 0x25, 0x00, 0x90, 0x00, 0x00});  // its cell is unreadable
    EXPECT_EQ(tracing::SkipImportJump32(memory, 0x1000), 0x3000u);
    EXPECT_EQ(tracing::SkipImportJump32(memory, 0x4000), 0x4000u);
    EXPECT_EQ(tracing::SkipImportJump32(memory, 0x2000), 0x2000u);
}

// The page copies answer as the fault-free reads do: inside a page, across two
// readable pages, and not at all for a read that touches an unreadable page.
TEST(PageCopyReader, AnswersAsTheFaultFreeReads) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* mapped = mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* bytes = static_cast<std::uint8_t*>(mapped);
    for (std::size_t i = 0; i < 4 * page; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / page);
    ASSERT_EQ(mprotect(bytes + 2 * page, page, PROT_NONE), 0);  // pages 0, 1, 3 readable
    const auto at = [&](std::size_t offset) { return reinterpret_cast<std::uintptr_t>(bytes) + offset; };
    const tracing::PageCopyReader reader;
    struct Read {
        std::size_t offset, size;
    };
    const Read reads[] = {
        {0, 7}, {100, 16}, {page - 3, 7},           // one page; across pages 0 and 1
        {2 * page - 4, 8}, {2 * page, 1},           // touching the unreadable page
        {2 * page - 1, 1}, {3 * page, 7},           // its neighbours
        {3 * page - 2, 4}, {4 * page - 7, 7},       // into page 3 from it; the mapping's last bytes
        {0, 2 * page},                              // two whole pages at once
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(testing::Message() << r.offset << "+" << r.size);
        std::vector<std::uint8_t> expected(r.size), got(r.size, 0xEE);
        const bool readable = tracing::SafeReadMemory(reinterpret_cast<const void*>(at(r.offset)), expected.data(), r.size);
        EXPECT_EQ(reader.Read(at(r.offset), got.data(), r.size), readable);
        if (readable) {
            EXPECT_EQ(got, expected);
        }
    }
    EXPECT_FALSE(reader.Read(0, nullptr, 1));
    // A call site is found through the copies as through the direct reads.
    for (std::size_t i = page - 7; i < page - 2; ++i) bytes[i] = 0x90;  // nop
    bytes[page - 2] = 0xFF;
    bytes[page - 1] = 0xD3;  // call rbx, ending at the start of page 1
    const tracing::PageCopyReader fresh;
    EXPECT_EQ(tracing::MatchCallSite64(fresh, at(page)).kind, CallKind::Register);
    EXPECT_EQ(tracing::MatchCallSite64(tracing::OwnProcessReader(), at(page)).kind, CallKind::Register);
    munmap(mapped, 4 * page);
}

}  // namespace
