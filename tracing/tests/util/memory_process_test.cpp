// Readability without faults, import-jump following, guarded sections, and
// the thread and process helpers.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "tools/testsupport/testsupport.h"
#include "tracing/options/module_options.h"
#include "tracing/test_support/thread_end.h"
#include "tracing/util/files.h"
#include "tracing/util/guarded.h"
#include "tracing/util/memory.h"
#include "tracing/util/process_helpers.h"

namespace {

// Probes the low-level helpers with prepared memory, hand-built machine code, child processes and
// the live process, checking that bad addresses give a plain result instead of a fault. The memory
// tests take whole pages from a holder that unmaps base and size when it is destroyed, so a test
// that unmaps part of the range must shrink size to match. Guarded sections are run with and
// without the process-wide critical error handler, which has to be cleared again afterwards. The
// remaining tests compare thread, module and version answers with what the system reports.
struct Mapping {
    explicit Mapping(std::size_t pages) : size(pages * static_cast<std::size_t>(getpagesize())) {
        // Set in the body because base is declared before size: an initialiser for base would run
        // while size was still unset.
        base = static_cast<std::uint8_t*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    }
    ~Mapping() { munmap(base, size); }
    std::uint8_t* base;
    std::size_t size;
};

TEST(Readability, StackVersusProtNoneAndUnmapped) {
    const std::size_t page = static_cast<std::size_t>(getpagesize());
    int local = 7;
    EXPECT_TRUE(tracing::IsMemoryReadable(&local, sizeof local));
    Mapping m(3);
    ASSERT_NE(m.base, MAP_FAILED);
    // The three pages are now readable, blocked, readable, which gives each check below an edge to
    // run into.
    ASSERT_EQ(mprotect(m.base + page, page, PROT_NONE), 0);
    EXPECT_TRUE(tracing::IsMemoryReadable(m.base, page));
    // The result reaches to the end of the page and is not clipped to the 100 bytes asked for:
    // with 4096-byte pages it is 4086.
    EXPECT_EQ(tracing::ReadableRangeSize(m.base + 10, 100), page - 10);
    EXPECT_FALSE(tracing::IsMemoryReadable(m.base + page, 1));
    EXPECT_FALSE(tracing::IsMemoryReadable(m.base + page - 4, 8));   // straddles into the guard page
    std::uint8_t prefix[8] = {};
    // Marks the last byte before the guard page. The read starts four bytes before that page, so
    // this byte arrives as prefix[3] and the count is 4.
    m.base[page - 1] = 0x5A;
    EXPECT_EQ(tracing::ReadMemoryPrefix(m.base + page - 4, prefix, 8), 4u);  // stops at the guard page
    EXPECT_EQ(prefix[3], 0x5A);
    EXPECT_EQ(tracing::ReadMemoryPrefix(m.base + page, prefix, 8), 0u);
    EXPECT_EQ(tracing::ReadableRangeSize(m.base, 3 * page), 0u);     // a later page fails: 0
    EXPECT_TRUE(tracing::IsMemoryReadable(m.base + 2 * page, page));
    EXPECT_FALSE(tracing::IsMemoryReadable(nullptr, 1));
    // The last page is unmapped for real here, which tests an address without any mapping, as
    // opposed to one that is mapped but blocked.
    std::uint8_t* gone = m.base + 2 * page;
    ASSERT_EQ(munmap(gone, page), 0);
    EXPECT_FALSE(tracing::IsMemoryReadable(gone, 1));
    std::uint64_t out = 0;
    EXPECT_FALSE(tracing::SafeReadMemory(gone, &out, sizeof out));
    // Only the four bytes of the int are copied, into the low half of out on a little-endian
    // machine, hence the mask in the next check.
    EXPECT_TRUE(tracing::SafeReadMemory(&local, &out, sizeof local));
    EXPECT_EQ(static_cast<int>(out & 0xFFFFFFFF), 7);
    // The third page is already gone. The destructor must not unmap that range again, because
    // something else may have been mapped there since.
    m.size = 2 * page;
}

TEST(ImportJump, FollowsPltFormsOnly) {
    Mapping m(1);
    // A made-up address is enough, since the test compares pointers and does not call the result.
    const void* target = reinterpret_cast<const void*>(0x123456789AULL);
    // Cell at offset 64; stubs before it jump through [rip + disp32].
    std::memcpy(m.base + 64, &target, sizeof target);
    struct Stub {
        std::size_t at;
        std::vector<std::uint8_t> prefix;
        bool follows;
    } stubs[] = {
        {0, {}, true},                                      // classic .plt: jmp *cell(%rip)
        {8, {0xF2}, true},                                  // bnd jmp
        {24, {0xF3, 0x0F, 0x1E, 0xFA, 0xF2}, true},         // .plt.sec: endbr64; bnd jmp
        {40, {0x90}, false},                                // a nop first: not a jump
    };
    // Each stub is its prefix followed by FF 25 and a 32-bit displacement, all of it ending before
    // the cell at 64.
    for (const auto& s : stubs) {
        std::size_t p = s.at;
        for (auto b : s.prefix) m.base[p++] = b;
        m.base[p] = 0xFF;
        m.base[p + 1] = 0x25;
        // The displacement counts from the end of the six-byte jump. For the stub at 24 the five
        // prefix bytes put the jump at 29, so it ends at 35 and needs 29 to reach 64.
        const std::int32_t disp = static_cast<std::int32_t>(64 - (p + 6));
        std::memcpy(m.base + p + 2, &disp, 4);
        const void* result = tracing::SkipImportJump(m.base + s.at);
        // The stub behind the nop holds a correct jump to the same cell, yet its own address comes
        // back: the jump has to start at the given address, apart from the accepted prefixes.
        EXPECT_EQ(result, s.follows ? target : m.base + s.at) << s.at;
    }
    // The cell itself unreadable: the address stays.
    m.base[100] = 0xFF;
    m.base[101] = 0x25;
    // This points the jump at a cell almost 2 GiB beyond the one-page mapping.
    const std::int32_t far = 0x7FFFFFF0;
    std::memcpy(m.base + 102, &far, 4);
    EXPECT_EQ(tracing::SkipImportJump(m.base + 100), m.base + 100);
}

int MainProgramBias(dl_phdr_info* info, std::size_t, void* data) {
    *static_cast<std::uintptr_t*>(data) = info->dlpi_addr;  // the first entry is the program itself
    // A nonzero result ends the walk, so the libraries listed after the program cannot overwrite
    // the value.
    return 1;
}

TEST(ImportJump, ResolvesARealPltStubOfThisProgram) {
    KV_REQUIRE_PROGRAM("objdump");
    // objdump names the program's own stub for getpid; following it must land
    // where the dynamic linker resolved the symbol.
    char self[4096];
    // readlink does not add a closing NUL, so one byte is held back for it.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = 0;
    const auto dump = kvtest::RunProcess({"objdump", "-d", "--no-show-raw-insn", self});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    const std::size_t at = dump.out.find(" <getpid@plt>:");
    ASSERT_NE(at, std::string::npos) << "no PLT stub for getpid";
    // The stub's address is the hex number at the start of the label's line, so the text between
    // the preceding line break and the label is parsed.
    const std::size_t lineStart = dump.out.rfind('\n', at) + 1;
    const std::uintptr_t stubOffset = std::stoull(dump.out.substr(lineStart, at - lineStart), nullptr, 16);
    std::uintptr_t bias = 0;
    dl_iterate_phdr(&MainProgramBias, &bias);
    EXPECT_GT(getpid(), 0);  // bound now, even with lazy binding
    // objdump prints addresses relative to the load base of a position-independent program. With a
    // bias of 0x555555554000, a stub listed at 0x1030 sits at 0x555555555030; for a program at a
    // fixed address the bias is zero.
    const void* stub = reinterpret_cast<const void*>(bias + stubOffset);
    EXPECT_EQ(tracing::SkipImportJump(stub), dlsym(RTLD_DEFAULT, "getpid"));
}

// Sections are passed as plain functions because the handler's text contains the section's
// address, which is compared with that of this function.
void Throws() { throw plat::Exception("boom"); }
void ThrowsInt() { throw 42; }
void Fine() {}
std::string gHandled;
void Handler(const std::string& text) { gHandled = text; }

TEST(GuardedSection, MessagesWithAndWithoutHandler) {
    EXPECT_NO_THROW(tracing::RunGuardedSection(&Fine, "X.Init"));
    try {
        tracing::RunGuardedSection(&Throws, "X.Init");
        FAIL();
    } catch (const plat::Exception& e) {
        // The original message is wrapped together with the section name and thrown on as a
        // plat::Exception.
        EXPECT_STREQ(e.what(), "Critical error at: \"X.Init\"\r\nError: \"boom\".");
    }
    try {
        tracing::RunGuardedSection(&ThrowsInt, "X.Done");
        FAIL();
    } catch (const plat::Exception& e) {
        // Something thrown that is not an exception object has no message, so a fixed text takes
        // its place and the 42 is lost.
        EXPECT_STREQ(e.what(), "Critical error at: \"X.Done\"\r\nError: \"General internal error.\".");
    }
    tracing::SetCriticalErrorHandler(&Handler);
    // With a handler installed the text goes to it and the caller gets EAbort instead of the
    // wrapped message.
    EXPECT_THROW(tracing::RunGuardedSection(&Throws, "Y.Init"), tracing::EAbort);
    char address[32];
    // The address is that of the section function, not of the place that threw, written as 16
    // upper-case hex digits with leading zeros.
    std::snprintf(address, sizeof address, "%016llX", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(&Throws)));
    EXPECT_EQ(gHandled, std::string("Y.Init (Address: ") + address + ")");
    // Later tests in this process would otherwise get EAbort and no message.
    tracing::SetCriticalErrorHandler(nullptr);
}

TEST(Process, DebuggerPresentFollowsTracerPid) {
    // This also means that the test fails when the test program itself is being run under a
    // debugger.
    EXPECT_FALSE(tracing::DebuggerPresent());
    KV_REQUIRE_PROGRAM("strace");
    // The test program itself, run under strace, asks the question again.
    const std::string self = "/proc/" + std::to_string(getpid()) + "/exe";
    char path[4096];
    const ssize_t n = readlink(self.c_str(), path, sizeof path - 1);
    ASSERT_GT(n, 0);
    path[n] = 0;
    // The child runs only the disabled helper test, which needs both flags to be selected and
    // started. The trace goes to /dev/null, so the output holds just the child's answer.
    const auto traced = kvtest::RunProcess({"strace", "-f", "-o", "/dev/null", path,
                                            "--gtest_filter=Process.DISABLED_ReportDebugger", "--gtest_also_run_disabled_tests"});
    EXPECT_NE(traced.out.find("debugger=1"), std::string::npos) << traced.out << traced.err;
    // The same child without strace has to answer 0, which ties the 1 above to the tracing.
    const auto plain = kvtest::RunProcess({path, "--gtest_filter=Process.DISABLED_ReportDebugger", "--gtest_also_run_disabled_tests"});
    EXPECT_NE(plain.out.find("debugger=0"), std::string::npos) << plain.out;
}

// Helper run as a child by the test above.
TEST(Process, DISABLED_ReportDebugger) { std::printf("debugger=%d\n", tracing::DebuggerPresent() ? 1 : 0); }

TEST(Process, ThreadsAndStack) {
    int local = 0;
    const auto* base = static_cast<const std::uint8_t*>(tracing::ThreadStackBase());
    ASSERT_NE(base, nullptr);
    // The base is the high end of the stack, since the stack grows downwards, so a local variable
    // lies below it. The next check limits the distance to 64 MiB.
    EXPECT_GT(base, reinterpret_cast<const std::uint8_t*>(&local));
    EXPECT_LT(base - reinterpret_cast<const std::uint8_t*>(&local), 64 << 20);
    EXPECT_TRUE(tracing::IsThreadAlive(static_cast<pid_t>(syscall(SYS_gettid))));
    pid_t tid = 0;
    const void* otherBase = nullptr;
    // The thread writes both variables through references, so they may be read only after the
    // join.
    std::thread t([&] {
        tid = static_cast<pid_t>(syscall(SYS_gettid));
        otherBase = tracing::ThreadStackBase();
    });
    t.join();
    EXPECT_NE(otherBase, base);
    // The kernel can list a thread for a short while after join returns, so its end is waited for
    // rather than tested once.
    EXPECT_TRUE(tracing::test::WaitThreadGone(tid));
    EXPECT_FALSE(tracing::IsThreadAlive(0));
}

TEST(Process, ModuleNamesAndCommandLine) {
    // A null handle stands for the program itself.
    const std::string program = tracing::GetModuleFullName(nullptr);
    EXPECT_NE(program.find("tracing_tests"), std::string::npos);
    EXPECT_EQ(tracing::CurrentModuleFileName(), program);  // the library is linked statically
    // An address that belongs to no module gives an empty name instead of an error.
    EXPECT_EQ(tracing::GetModuleFullName(reinterpret_cast<const void*>(0x10)), "");
    EXPECT_FALSE(tracing::IsValidModuleHandle(reinterpret_cast<const void*>(0x10)));
    std::ifstream cmd("/proc/self/cmdline");
    std::string first;
    // Arguments in this file are separated by NUL bytes, so reading up to the first one yields the
    // program's name as it was started.
    std::getline(cmd, first, '\0');
    EXPECT_EQ(tracing::CommandLineText().rfind(first, 0), 0u);
    EXPECT_EQ(tracing::OwnProcessId(), getpid());
}

TEST(Process, ModulesByBaseAndName) {
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<const void*>(&getpid), &info), 0);
    char resolved[4096];
    // The loader may report a path through symbolic links, while the library returns the resolved
    // one.
    ASSERT_NE(realpath(info.dli_fname, resolved), nullptr);
    EXPECT_EQ(tracing::GetModuleFullName(info.dli_fbase), resolved);
    EXPECT_EQ(tracing::ModuleHandleOfName(tracing::GetModuleFullName(info.dli_fbase)), info.dli_fbase);
    const std::string fileName = std::string(resolved).substr(std::string(resolved).rfind('/') + 1);
    // The bare file name finds the same module as the full path did.
    EXPECT_EQ(tracing::ModuleHandleOfName(fileName), info.dli_fbase);
    EXPECT_EQ(tracing::ModuleHandleOfName("no-such-module.so"), nullptr);
    // An empty name finds nothing; it does not mean the program, as a null handle does for
    // GetModuleFullName.
    EXPECT_EQ(tracing::ModuleHandleOfName(""), nullptr);
    // The program itself, by its path: the module that holds the library here.
    EXPECT_EQ(tracing::ModuleHandleOfName(tracing::GetProgramFileName()), tracing::LibraryModuleHandle());
}

TEST(Process, VersionsAndMagic) {
    // Both ends of the range 6100 to 6200 are accepted, and the next number on either side is
    // refused.
    EXPECT_TRUE(tracing::IsCompatibleDataVersion(6100));
    EXPECT_TRUE(tracing::IsCompatibleDataVersion(6200));
    EXPECT_FALSE(tracing::IsCompatibleDataVersion(6099));
    EXPECT_FALSE(tracing::IsCompatibleDataVersion(6201));
    EXPECT_TRUE(tracing::IsVnDataMagic(0x100FAB10));
    // The magic is accepted with or without its leading 1, but a change in the last digit is
    // refused.
    EXPECT_TRUE(tracing::IsVnDataMagic(0x000FAB10));
    EXPECT_FALSE(tracing::IsVnDataMagic(0x100FAB11));
}

TEST(Process, AlignedBlocks) {
    auto block = tracing::AllocAlignedBlock(100, 16);
    // 100 + 16 - 1 bytes cover the worst case: a raw address one past a multiple of 16 skips 15
    // bytes and still leaves 100. The raw pointer owns the memory, so the aligned one is valid
    // only as long as the block lives.
    EXPECT_EQ(block.rawSize, 115u);
    const auto address = reinterpret_cast<std::uintptr_t>(block.aligned);
    const auto raw = reinterpret_cast<std::uintptr_t>(block.raw.get());
    EXPECT_EQ(address % 16, 0u);
    EXPECT_GE(address, raw);
    EXPECT_LE(address + 100, raw + 115);
    // The whole raw block is zeroed, including the bytes skipped for alignment.
    for (std::size_t i = 0; i < block.rawSize; ++i) ASSERT_EQ(block.raw[i], 0);
    auto wide = tracing::AllocAlignedBlock(10, 4096);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide.aligned) % 4096, 0u);
    // A size of zero gives a null pointer, not an empty block.
    EXPECT_EQ(tracing::AllocAlignedBlock(0, 16).aligned, nullptr);
    auto plain = tracing::AllocAlignedBlock(7, 1);
    // Alignment 1 adds nothing, 7 + 1 - 1 = 7, so both pointers are the same.
    EXPECT_EQ(plain.rawSize, 7u);
    EXPECT_EQ(plain.aligned, plain.raw.get());
}

}  // namespace
