// Detours, virtual-slot patches and GOT patches on live code, their removal,
// and the ELF reader on damaged files.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <fstream>
#include <exception>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <tuple>

#include "tracing/hooking/code_memory.h"
#include "tracing/hooking/hooks.h"
#include "tracing/modules/elf_image.h"
#include "tracing/modules/module_info.h"
#include "tracing/options/module_options.h"
#include "tools/testsupport/testsupport.h"

using namespace tracing;

// Test procedures with exactly known first instructions.
//  kv_hook_rip_first:  mov eax, [rip+value]; add eax, edi; ret       (RIP-relative first)
//  kv_hook_short_jump: test edi, edi; je 1f; lea eax, [rdi+rdi]; ret; 1: mov eax, 7; ret
//                      (a short jump leaving the moved bytes)
//  kv_hook_near_jump:  jmp rel32 kv_hook_near_helper                  (a near jump to relocate)
asm(R"(
    .text
    .p2align 4
    .globl kv_hook_rip_first
    .hidden kv_hook_rip_first
    .type kv_hook_rip_first, @function
kv_hook_rip_first:
    movl kv_hook_rip_value(%rip), %eax
    addl %edi, %eax
    ret
    .size kv_hook_rip_first, .-kv_hook_rip_first

    .p2align 4
    .globl kv_hook_short_jump
    .hidden kv_hook_short_jump
    .type kv_hook_short_jump, @function
kv_hook_short_jump:
    testl %edi, %edi
    .byte 0x74, 0x04
    leal (%rdi,%rdi), %eax
    ret
    movl $7, %eax
    ret
    .size kv_hook_short_jump, .-kv_hook_short_jump

    .p2align 4
    .globl kv_hook_near_jump
    .hidden kv_hook_near_jump
    .type kv_hook_near_jump, @function
kv_hook_near_jump:
    .byte 0xE9
    .long kv_hook_near_helper - (. + 4)
    .size kv_hook_near_jump, .-kv_hook_near_jump

    .p2align 4
    .type kv_hook_near_helper, @function
kv_hook_near_helper:
    leal (%rdi,%rdi,2), %eax
    ret
    .size kv_hook_near_helper, .-kv_hook_near_helper

    .data
    .p2align 2
    .globl kv_hook_rip_value
    .hidden kv_hook_rip_value
kv_hook_rip_value:
    .long 1000
    .text
)");

extern "C" {
int kv_hook_rip_first(int);
int kv_hook_short_jump(int);
int kv_hook_near_jump(int);
extern int kv_hook_rip_value;
}

namespace {

using Bytes = std::vector<std::uint8_t>;
using IntFunction = int (*)(int);

Bytes CodeBytes(const void* address, std::size_t size) {
    Bytes bytes(size);
    std::memcpy(bytes.data(), address, size);
    return bytes;
}

template <typename F>
void* Address(F* function) {
    return reinterpret_cast<void*>(function);
}

// Starts the hooking unit for a test and stops it (undoing everything) after.
struct HookingUnit {
    HookingUnit() { HookingStart(); }
    ~HookingUnit() { HookingStop(); }
};

IntFunction gOriginal = nullptr;
int PlusOne(int x) { return gOriginal(x) + 1; }
int PlusHundred(int x) { return gOriginal(x) + 100; }

TEST(Detour, RipRelativeFirstInstructionRunsThroughTheTrampoline) {
    HookingUnit unit;
    const Bytes before = CodeBytes(Address(kv_hook_rip_first), 16);
    ASSERT_EQ(kv_hook_rip_first(5), 1005);

    gOriginal = reinterpret_cast<IntFunction>(DetourProcedure(Address(kv_hook_rip_first), Address(PlusOne), "rip"));
    ASSERT_NE(gOriginal, nullptr);
    const auto detour = FindDetour(Address(kv_hook_rip_first));
    ASSERT_TRUE(detour);
    EXPECT_EQ(detour->savedBytes, Bytes(before.begin(), before.begin() + 6));  // the 6-byte RIP-relative load
    const auto distance = reinterpret_cast<std::intptr_t>(detour->trampoline) - reinterpret_cast<std::intptr_t>(Address(kv_hook_rip_first));
    EXPECT_TRUE(FitsRel32(distance));
    EXPECT_EQ(kv_hook_rip_first(5), 1006);
    EXPECT_EQ(gOriginal(5), 1005);
    // The relocated load reads the variable itself, not a copy of its value.
    kv_hook_rip_value = 2000;
    EXPECT_EQ(gOriginal(5), 2005);
    EXPECT_EQ(kv_hook_rip_first(5), 2006);
    // A second detour of the same procedure gives the same trampoline.
    EXPECT_EQ(DetourProcedure(Address(kv_hook_rip_first), Address(PlusHundred), "rip"), Address(gOriginal));

    // Removal by the trampoline's address restores the target byte for byte.
    EXPECT_TRUE(RemoveDetour(Address(gOriginal)));
    EXPECT_EQ(CodeBytes(Address(kv_hook_rip_first), 16), before);
    EXPECT_EQ(kv_hook_rip_first(5), 2005);
    EXPECT_FALSE(RemoveDetour(Address(kv_hook_rip_first)));
    kv_hook_rip_value = 1000;
}

TEST(Detour, ShortAndNearJumpsAreRelocated) {
    HookingUnit unit;
    const Bytes shortBefore = CodeBytes(Address(kv_hook_short_jump), 16);
    gOriginal = reinterpret_cast<IntFunction>(DetourProcedure(Address(kv_hook_short_jump), Address(PlusHundred), "short"));
    const auto detour = FindDetour(Address(kv_hook_short_jump));
    ASSERT_TRUE(detour);
    // test (2) + je (2) + lea (3) are moved; the je leaves them, so one 5-byte fix-up follows the jump back.
    EXPECT_EQ(detour->savedBytes.size(), 7u);
    EXPECT_EQ(detour->trampolineSize, 7u + 5u + 5u);
    EXPECT_EQ(gOriginal(0), 7);  // through the fix-up
    EXPECT_EQ(gOriginal(3), 6);
    EXPECT_EQ(kv_hook_short_jump(0), 107);
    EXPECT_EQ(kv_hook_short_jump(3), 106);
    EXPECT_TRUE(RemoveDetour(Address(kv_hook_short_jump)));
    EXPECT_EQ(CodeBytes(Address(kv_hook_short_jump), 16), shortBefore);

    const Bytes nearBefore = CodeBytes(Address(kv_hook_near_jump), 5);
    gOriginal = reinterpret_cast<IntFunction>(DetourProcedure(Address(kv_hook_near_jump), Address(PlusOne), "near"));
    EXPECT_EQ(gOriginal(4), 12);
    EXPECT_EQ(kv_hook_near_jump(4), 13);
    EXPECT_TRUE(RemoveDetour(Address(kv_hook_near_jump)));
    EXPECT_EQ(CodeBytes(Address(kv_hook_near_jump), 5), nearBefore);
    EXPECT_EQ(kv_hook_near_jump(4), 12);
}

// A read-and-execute page holding given bytes: detoured, never run.
class CodePage {
public:
    explicit CodePage(const Bytes& bytes) {
        page_ = static_cast<std::uint8_t*>(mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        std::memset(page_, 0xCC, 4096);
        std::memcpy(page_, bytes.data(), bytes.size());
        mprotect(page_, 4096, PROT_READ | PROT_EXEC);
    }
    ~CodePage() { munmap(page_, 4096); }
    std::uint8_t* Code() const { return page_; }

private:
    std::uint8_t* page_;
};

TEST(Detour, MovesWholeInstructionsCoveringFiveBytes) {
    HookingUnit unit;
    struct Case {
        Bytes code;
        std::size_t moved;
    };
    const std::vector<Case> cases = {
        {{0xB8, 1, 0, 0, 0, 0xC3}, 5},                          // a 5-byte first instruction
        {{0x55, 0x48, 0x83, 0xEC, 0x10, 0xC3}, 5},              // 1 + 4 bytes
        {{0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x10, 0xC3}, 6},        // push; mov; sub
        {{0xF3, 0x0F, 0x1E, 0xFA, 0x55, 0x48, 0x89, 0xE5}, 5},  // endbr64; push rbp
    };
    for (const auto& c : cases) {
        CodePage page(c.code);
        void* trampoline = DetourProcedure(page.Code(), Address(PlusOne), "case");
        const auto detour = FindDetour(page.Code());
        ASSERT_TRUE(detour);
        EXPECT_EQ(detour->savedBytes, Bytes(c.code.begin(), c.code.begin() + static_cast<std::ptrdiff_t>(c.moved)));
        const auto* t = static_cast<const std::uint8_t*>(trampoline);
        EXPECT_EQ(Bytes(t, t + c.moved), detour->savedBytes);  // nothing in them to relocate
        EXPECT_EQ(t[c.moved], 0xE9);                            // then the jump back
        std::int32_t back;
        std::memcpy(&back, t + c.moved + 1, 4);
        EXPECT_EQ(t + c.moved + 5 + back, page.Code() + c.moved);
        EXPECT_EQ(page.Code()[0], 0xE9);
        EXPECT_TRUE(RemoveDetour(trampoline));
        EXPECT_EQ(Bytes(page.Code(), page.Code() + c.code.size()), c.code);
    }
}

TEST(Detour, AReplacementBeyondJumpReachIsReachedThroughARelay) {
    HookingUnit unit;
    // mov eax, edi; add eax, 5; ret
    CodePage page({0x89, 0xF8, 0x83, 0xC0, 0x05, 0xC3});
    const auto distance = reinterpret_cast<std::intptr_t>(Address(PlusOne)) - reinterpret_cast<std::intptr_t>(page.Code());
    gOriginal = reinterpret_cast<IntFunction>(DetourProcedure(page.Code(), Address(PlusOne), "far"));
    const auto detour = FindDetour(page.Code());
    ASSERT_TRUE(detour);
    // The 14-byte indirect jump is added only when the replacement lies beyond rel32 reach.
    EXPECT_EQ(detour->trampolineSize, FitsRel32(distance - 5) ? 10u : 24u);
    const auto run = reinterpret_cast<IntFunction>(page.Code());
    EXPECT_EQ(gOriginal(1), 6);
    EXPECT_EQ(run(1), 7);
    EXPECT_TRUE(RemoveDetour(page.Code()));
    EXPECT_EQ(run(1), 6);
}

TEST(Detour, AShortJumpWithinTheMovedBytesStaysAsItIs) {
    HookingUnit unit;
    // je +2 (to the mov, inside the moved bytes); nop; nop; mov eax, imm32
    const Bytes code = {0x74, 0x02, 0x90, 0x90, 0xB8, 1, 2, 3, 4, 0xC3};
    CodePage page(code);
    const auto* t = static_cast<const std::uint8_t*>(DetourProcedure(page.Code(), Address(PlusOne), "inner"));
    const auto detour = FindDetour(page.Code());
    ASSERT_TRUE(detour);
    EXPECT_EQ(detour->savedBytes.size(), 9u);
    EXPECT_EQ(Bytes(t, t + 9), Bytes(code.begin(), code.begin() + 9));
    EXPECT_TRUE(RemoveDetour(page.Code()));
}

TEST(Detour, RefusalsLeaveTheCodeAlone) {
    {
        // Without a running unit there is no list to record the detour in.
        EXPECT_THROW(DetourProcedure(Address(kv_hook_near_jump), Address(PlusOne), "x"), EHookingError);
    }
    HookingUnit unit;
    try {
        DetourProcedure(nullptr, Address(PlusOne), "nothing");
        FAIL();
    } catch (const EProcNull& e) {
        EXPECT_STREQ(e.what(), "Cannot hook a null procedure (\"nothing\").");
    }
    // An instruction that is not valid in 64-bit mode (06) or cannot be
    // decoded in full is never copied into a trampoline.
    for (const Bytes& code : {Bytes{0x90, 0x06, 0x90, 0x90, 0x90, 0x90}, Bytes{0x0F, 0x04, 0x90, 0x90, 0x90}}) {
        CodePage page(code);
        try {
            DetourProcedure(page.Code(), Address(PlusOne), "bad");
            FAIL();
        } catch (const EHookingError& e) {
            EXPECT_STREQ(e.what(), "Cannot hook the procedure \"bad\".");
        }
        EXPECT_EQ(Bytes(page.Code(), page.Code() + code.size()), code);
        EXPECT_FALSE(FindDetour(page.Code()));
    }
}

// --- virtual slots ---

struct Shape {
    virtual ~Shape() = default;
    virtual int Area() const { return 1; }
};
struct Square : Shape {
    int Area() const override { return 16; }
};
[[gnu::noinline]] int AreaOf(const Shape& shape) { return shape.Area(); }
int PatchedArea(const Shape*) { return 99; }
int OtherArea(const Shape*) { return 77; }

void* VtableOf(const Shape& shape) {
    void* vptr;
    std::memcpy(&vptr, &shape, sizeof vptr);
    return vptr;
}
// Itanium layout: the two destructors come first, then Area.
constexpr std::size_t kAreaSlot = 2;

TEST(VirtualSlot, PatchTwiceRestoreOnceBringsBackTheOriginal) {
    Square square;
    void* vtable = VtableOf(square);
    void* original = static_cast<void**>(vtable)[kAreaSlot];
    EXPECT_EQ(PatchVirtualSlot(vtable, kAreaSlot, Address(PatchedArea)), nullptr);  // no unit: nothing happens
    EXPECT_EQ(AreaOf(square), 16);

    HookingUnit unit;
    EXPECT_EQ(PatchVirtualSlot(vtable, kAreaSlot, Address(PatchedArea)), original);
    EXPECT_EQ(AreaOf(square), 99);
    EXPECT_EQ(PatchVirtualSlot(vtable, kAreaSlot, Address(PatchedArea)), original);  // same pointer again
    EXPECT_TRUE(RestoreVirtualSlot(vtable, kAreaSlot));
    EXPECT_EQ(static_cast<void**>(vtable)[kAreaSlot], original);
    EXPECT_EQ(AreaOf(square), 16);
    EXPECT_FALSE(RestoreVirtualSlot(vtable, kAreaSlot));

    // Two different patches come off one at a time, newest first.
    EXPECT_EQ(PatchVirtualSlot(vtable, kAreaSlot, Address(PatchedArea)), original);
    EXPECT_EQ(PatchVirtualSlot(vtable, kAreaSlot, Address(OtherArea)), Address(PatchedArea));
    EXPECT_EQ(AreaOf(square), 77);
    EXPECT_TRUE(RestoreVirtualSlot(vtable, kAreaSlot));
    EXPECT_EQ(AreaOf(square), 99);
    EXPECT_TRUE(RestoreVirtualSlot(vtable, kAreaSlot));
    EXPECT_EQ(AreaOf(square), 16);
    // Other objects of the base class are untouched throughout.
    Shape shape;
    EXPECT_EQ(AreaOf(shape), 1);
}

TEST(VirtualSlot, ASlotOutsideTheModulesIsRecordedButNotWritten) {
    HookingUnit unit;
    std::vector<void*> fakeTable = {Address(OtherArea), Address(OtherArea)};
    EXPECT_EQ(PatchVirtualSlot(fakeTable.data(), 1, Address(PatchedArea)), Address(OtherArea));
    EXPECT_EQ(fakeTable[1], Address(OtherArea));
    EXPECT_TRUE(RestoreVirtualSlot(fakeTable.data(), 1));
}

// --- GOT slots ---

std::vector<std::string> gPutsCalls;
int FakePuts(const char* text) {
    gPutsCalls.emplace_back(text);
    return 42;
}

struct Probe {
    Probe() {
        handle = dlopen(KV_GOT_PROBE_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return;
        say = reinterpret_cast<int (*)(const char*)>(dlsym(handle, "kv_got_probe_say"));
        putcharAddress = reinterpret_cast<void* (*)()>(dlsym(handle, "kv_got_probe_putchar_address"));
    }
    ~Probe() {
        if (handle) dlclose(handle);
    }
    void* handle = nullptr;
    int (*say)(const char*) = nullptr;
    void* (*putcharAddress)() = nullptr;
};

// The GOT slots of a module bound to a symbol, with their contents.
std::vector<std::pair<std::uint64_t, std::uintptr_t>> SlotsOf(const void* module, const std::string& symbol) {
    std::vector<std::pair<std::uint64_t, std::uintptr_t>> slots;
    for (const GotSlot& s : ElfImage::OfLoadedModule(module).GotSlots())
        if (s.symbol == symbol) slots.emplace_back(s.address, *reinterpret_cast<const std::uintptr_t*>(s.address));
    return slots;
}
int FakePutchar(int c) { return c + 1; }

// The probe, and the C++ run time: a large library whose relocations begin with hundreds of relative
// ones (DT_RELACOUNT), which the walk passes over unread.
TEST(GotPatch, TheSlotsOfAFileAgreeWithObjdump) {
    KV_REQUIRE_PROGRAM("objdump");
    Dl_info runTime{};
    ASSERT_NE(dladdr(reinterpret_cast<const void*>(&std::set_terminate), &runTime), 0);
    for (const std::string& path : {std::string(KV_GOT_PROBE_PATH), std::string(runTime.dli_fname)}) {
        SCOPED_TRACE(path);
        const auto result = kvtest::RunProcess({"objdump", "-R", path});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        std::set<std::tuple<std::uint64_t, std::string, std::string>> expected, ours, named;
        std::istringstream lines(result.out);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string offset, type, value;
            if (!(fields >> offset >> type >> value)) continue;
            if (type != "R_X86_64_JUMP_SLOT" && type != "R_X86_64_GLOB_DAT") continue;
            expected.emplace(std::stoull(offset, nullptr, 16), type, value.substr(0, value.find('@')));
        }
        const auto row = [](const GotSlot& s) {
            return std::make_tuple(s.address, std::string(s.type == R_X86_64_JUMP_SLOT ? "R_X86_64_JUMP_SLOT" : "R_X86_64_GLOB_DAT"),
                                   s.symbol);
        };
        const ElfImage file = ElfImage::OfFile(path);
        for (const GotSlot& s : file.GotSlots()) ours.insert(row(s));
        EXPECT_EQ(ours, expected);
        EXPECT_GT(ours.size(), 1u);
        // Asked by name: the same rows of the names asked, a name that is the start of another
        // ("puts" of "putsx") or that another starts with matching only itself.
        const std::vector<std::string> names = {"puts", "put", "putsx", "__cxa_finalize", "malloc", "memcpy"};
        for (const GotSlot& s : file.GotSlots(names)) named.insert(row(s));
        std::set<std::tuple<std::uint64_t, std::string, std::string>> wanted;
        for (const auto& t : expected)
            if (std::find(names.begin(), names.end(), std::get<2>(t)) != names.end()) wanted.insert(t);
        EXPECT_EQ(named, wanted);
        EXPECT_FALSE(wanted.empty());
    }
}

// A held module's tables read where they lie give the slots that the fault-free reads give, for every
// module of this process (the program, the C and C++ run times, the rest), whole and asked by name.
TEST(GotPatch, AHeldModuleReadInPlaceGivesTheSameSlots) {
    Probe probe;
    ASSERT_NE(probe.handle, nullptr) << dlerror();
    const auto rows = [](const std::vector<GotSlot>& slots) {
        std::vector<std::tuple<std::uint64_t, std::uint32_t, std::string>> out;
        for (const GotSlot& s : slots) out.emplace_back(s.address, s.type, s.symbol);
        return out;
    };
    const std::vector<std::string> names = {"puts", "__cxa_throw", "_Unwind_RaiseException", "malloc", "pthread_create"};
    std::size_t compared = 0, held = 0;
    for (const void* module : LoadedModuleHandles()) {
        std::vector<GotSlot> copied, inPlace;
        try {
            copied = ElfImage::OfLoadedModule(module).GotSlots();
        } catch (const EElfFormatError&) {
            continue;  // the vDSO has no relocations to compare
        }
        const ElfImage image = ElfImage::OfHeldModule(module);
        EXPECT_EQ(rows(image.GotSlots()), rows(copied)) << module;
        EXPECT_EQ(rows(image.GotSlots(names)), rows(ElfImage::OfLoadedModule(module).GotSlots(names))) << module;
        ++compared;
        if (image.Held()) ++held;
    }
    EXPECT_GE(compared, 4u);
    // The program and every library loaded by name are held: all but the vDSO and the loader's own map.
    EXPECT_GE(held + 1, compared);
    EXPECT_TRUE(ElfImage::OfHeldModule(ModuleHandleOfName(KV_GOT_PROBE_PATH)).Held());
    EXPECT_FALSE(ElfImage::OfLoadedModule(ModuleHandleOfName(KV_GOT_PROBE_PATH)).Held());
}

// Holding a library keeps it loaded after its last handle is closed, until the image is gone.
TEST(GotPatch, AHeldModuleStaysLoadedWhileItsImageLives) {
    void* handle = dlopen(KV_GOT_PROBE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    const void* module = ModuleHandleOfName(KV_GOT_PROBE_PATH);
    ASSERT_TRUE(module);
    {
        const ElfImage held = ElfImage::OfHeldModule(module);
        ASSERT_TRUE(held.Held());
        dlclose(handle);
        void* still = dlopen(KV_GOT_PROBE_PATH, RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(still, nullptr);
        if (still) dlclose(still);
        EXPECT_FALSE(held.GotSlots({"puts"}).empty());
    }
    EXPECT_EQ(dlopen(KV_GOT_PROBE_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(GotPatch, RedirectsPutsOfTheLibraryAndTheRestoreListUndoesIt) {
    Probe probe;
    ASSERT_NE(probe.handle, nullptr) << dlerror();
    const void* module = ModuleHandleOfName(KV_GOT_PROBE_PATH);
    ASSERT_TRUE(module);
    const auto putsBefore = SlotsOf(module, "puts");
    const auto putcharBefore = SlotsOf(module, "putchar");
    ASSERT_EQ(putsBefore.size(), 1u);     // the call's JUMP_SLOT
    ASSERT_EQ(putcharBefore.size(), 1u);  // the address's GLOB_DAT
    void* const putcharAddress = probe.putcharAddress();

    HookingStart();
    void* real = nullptr;
    ASSERT_TRUE(PatchImportsOfModules({"no-such-module.so", KV_GOT_PROBE_PATH}, "puts", Address(FakePuts), real, false));
    EXPECT_EQ(real, dlsym(RTLD_DEFAULT, "puts"));
    ASSERT_TRUE(PatchImportsOfModules({"libkv_got_probe.so"}, "putchar", Address(FakePutchar), real, false));
    gPutsCalls.clear();
    EXPECT_EQ(probe.say("redirected"), 42);
    EXPECT_EQ(gPutsCalls, std::vector<std::string>{"redirected"});
    EXPECT_EQ(probe.putcharAddress(), Address(FakePutchar));
    EXPECT_EQ(SlotsOf(module, "puts").front().second, reinterpret_cast<std::uintptr_t>(Address(FakePuts)));
    HookingStop();

    EXPECT_EQ(SlotsOf(module, "puts"), putsBefore);
    EXPECT_EQ(SlotsOf(module, "putchar"), putcharBefore);
    EXPECT_EQ(probe.putcharAddress(), putcharAddress);
    Dl_info info{};
    ASSERT_NE(dladdr(probe.putcharAddress(), &info), 0);
    EXPECT_EQ(std::string(info.dli_sname ? info.dli_sname : ""), "putchar");
    gPutsCalls.clear();
    EXPECT_GE(probe.say("restored"), 0);
    EXPECT_TRUE(gPutsCalls.empty());
}

// Several symbols from one walk of the relocations: the slots of the named symbols are those the
// whole list holds for them, and each symbol is patched (and restored) as on its own; a symbol the
// module does not import (getpid) is patched nowhere.
TEST(GotPatch, SeveralImportsFromOneWalk) {
    const ElfImage file = ElfImage::OfFile(KV_GOT_PROBE_PATH);
    const std::vector<std::string> names = {"putchar", "puts", "kv_not_imported"};
    std::vector<std::tuple<std::uint64_t, std::uint32_t, std::string>> expected, named;
    for (const GotSlot& s : file.GotSlots())
        if (std::find(names.begin(), names.end(), s.symbol) != names.end()) expected.emplace_back(s.address, s.type, s.symbol);
    for (const GotSlot& s : file.GotSlots(names)) named.emplace_back(s.address, s.type, s.symbol);
    EXPECT_EQ(named, expected);
    EXPECT_EQ(named.size(), 2u);
    EXPECT_TRUE(file.GotSlots({"kv_not_imported"}).empty());

    Probe probe;
    ASSERT_NE(probe.handle, nullptr) << dlerror();
    const void* module = ModuleHandleOfName(KV_GOT_PROBE_PATH);
    ASSERT_TRUE(module);
    const auto putsBefore = SlotsOf(module, "puts");
    const auto putcharBefore = SlotsOf(module, "putchar");
    HookingStart();
    const std::vector<bool> patched = PatchImportsOfModules(
        {"no-such-module.so", KV_GOT_PROBE_PATH},
        {{"puts", Address(FakePuts)}, {"getpid", Address(PlusOne)}, {"putchar", Address(FakePutchar)}}, true);
    EXPECT_EQ(patched, (std::vector<bool>{true, false, true}));
    gPutsCalls.clear();
    EXPECT_EQ(probe.say("both"), 42);
    EXPECT_EQ(gPutsCalls, std::vector<std::string>{"both"});
    EXPECT_EQ(probe.putcharAddress(), Address(FakePutchar));
    HookingStop();
    EXPECT_EQ(SlotsOf(module, "puts"), putsBefore);
    EXPECT_EQ(SlotsOf(module, "putchar"), putcharBefore);
}

TEST(GotPatch, ErrorsAndQuietMode) {
    Probe probe;
    ASSERT_NE(probe.handle, nullptr) << dlerror();
    const void* module = ModuleHandleOfName(KV_GOT_PROBE_PATH);
    ASSERT_TRUE(module);
    HookingUnit unit;
    try {
        PatchImportOfModule(module, "puts", nullptr, Address(FakePuts), "libc.puts", true);
        FAIL();
    } catch (const EProcNull& e) {
        EXPECT_STREQ(e.what(), "Cannot hook a null procedure (\"libc.puts\").");
    }
    try {
        PatchImportOfModule(module, "kv_not_imported", Address(FakePuts), Address(PlusOne), "kv_not_imported", false);
        FAIL();
    } catch (const EHookingError& e) {
        EXPECT_STREQ(e.what(), "Cannot hook the procedure \"kv_not_imported\".");
    }
    EXPECT_EQ(PatchImportOfModule(module, "kv_not_imported", Address(FakePuts), Address(PlusOne), "x", true), nullptr);
    // Memory that holds no ELF image: the hooking error, or nothing when quiet.
    alignas(16) static const std::uint8_t notAnImage[256] = {};
    EXPECT_EQ(PatchImportOfModule(notAnImage, "puts", Address(FakePuts), Address(PlusOne), "y", true), nullptr);
    try {
        PatchImportOfModule(notAnImage, "puts", Address(FakePuts), Address(PlusOne), "y", false);
        FAIL();
    } catch (const EHookingError& e) {
        EXPECT_STREQ(e.what(), "Cannot hook the procedure \"y\".");
    }
}

TEST(GotPatch, AModuleUnloadedBeforeTheStopIsLeftAlone) {
    HookingStart();
    const void* handle = nullptr;
    {
        Probe probe;
        ASSERT_NE(probe.handle, nullptr) << dlerror();
        const void* module = ModuleHandleOfName(KV_GOT_PROBE_PATH);
        ASSERT_TRUE(module);
        handle = module;
        ASSERT_NE(PatchImportOfModule(module, "puts", Address(FakePuts), Address(FakePuts), "puts", false), nullptr);
    }
    // The library is gone (dlclose): the stop must not write into its old pages.
    EXPECT_NE(ModuleOfAddress(handle), handle);
    HookingStop();
    EXPECT_FALSE(HookingActive());
}

TEST(HookingUnit, TheLastStopUndoesEverythingAndOnlyIt) {
    Probe probe;
    ASSERT_NE(probe.handle, nullptr) << dlerror();
    const void* module = ModuleHandleOfName(KV_GOT_PROBE_PATH);
    ASSERT_TRUE(module);
    const Bytes codeBefore = CodeBytes(Address(kv_hook_rip_first), 16);
    const auto slotsBefore = SlotsOf(module, "putchar");
    Square square;
    void* vtable = VtableOf(square);

    HookingStart();
    HookingStart();  // nested: only the last stop acts
    gOriginal = reinterpret_cast<IntFunction>(DetourProcedure(Address(kv_hook_rip_first), Address(PlusOne), "rip"));
    PatchVirtualSlot(vtable, kAreaSlot, Address(PatchedArea));
    PatchVirtualSlot(vtable, kAreaSlot, Address(OtherArea));
    ASSERT_NE(PatchImportOfModule(module, "putchar", Address(FakePutchar), Address(FakePutchar), "putchar", false), nullptr);
    HookingStop();
    EXPECT_TRUE(HookingActive());
    EXPECT_EQ(kv_hook_rip_first(1), 1002);
    EXPECT_EQ(AreaOf(square), 77);
    EXPECT_EQ(probe.putcharAddress(), Address(FakePutchar));
    HookingStop();

    EXPECT_FALSE(HookingActive());
    EXPECT_EQ(CodeBytes(Address(kv_hook_rip_first), 16), codeBefore);
    EXPECT_EQ(kv_hook_rip_first(1), 1001);
    EXPECT_EQ(AreaOf(square), 16);  // both slot patches undone, newest first
    EXPECT_EQ(SlotsOf(module, "putchar"), slotsBefore);
    EXPECT_FALSE(FindDetour(Address(kv_hook_rip_first)));
}

// --- damaged ELF files ---

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Where the dynamic section of an intact file lies.
std::size_t DynamicOffset(const Bytes& file, std::size_t& count) {
    Elf64_Ehdr eh;
    std::memcpy(&eh, file.data(), sizeof eh);
    for (unsigned i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph;
        std::memcpy(&ph, file.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
        if (ph.p_type == PT_DYNAMIC) {
            count = ph.p_filesz / sizeof(Elf64_Dyn);
            return ph.p_offset;
        }
    }
    return 0;
}

void SetDynamicHeaderOffset(Bytes& file, std::uint64_t offset) {
    Elf64_Ehdr eh;
    std::memcpy(&eh, file.data(), sizeof eh);
    for (unsigned i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph;
        std::memcpy(&ph, file.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
        if (ph.p_type != PT_DYNAMIC) continue;
        ph.p_offset = offset;
        std::memcpy(file.data() + eh.e_phoff + i * sizeof ph, &ph, sizeof ph);
    }
}

void SetDynamic(Bytes& file, std::int64_t tag, std::uint64_t value) {
    std::size_t count = 0;
    const std::size_t at = DynamicOffset(file, count);
    for (std::size_t i = 0; i < count; ++i) {
        Elf64_Dyn dyn;
        std::memcpy(&dyn, file.data() + at + i * sizeof dyn, sizeof dyn);
        if (dyn.d_tag == tag) {
            dyn.d_un.d_val = value;
            std::memcpy(file.data() + at + i * sizeof dyn, &dyn, sizeof dyn);
        }
    }
}

std::string ErrorOf(const Bytes& file) {
    try {
        ElfImage::OfBytes(file, "probe.so").GotSlots();
    } catch (const EElfFormatError& e) {
        return e.what();
    }
    return "";
}

TEST(ElfTables, DamagedFilesEndInAClearError) {
    const Bytes intact = ReadBytes(KV_GOT_PROBE_PATH);
    ASSERT_GT(intact.size(), 1000u);
    ASSERT_EQ(ErrorOf(intact), "");

    struct Damage {
        const char* expected;
        std::function<void(Bytes&)> apply;
    };
    const std::vector<Damage> damages = {
        {"no ELF signature", [](Bytes& f) { f[1] = 'X'; }},
        {"the file header cannot be read", [](Bytes& f) { f.resize(20); }},
        {"not a 64-bit image", [](Bytes& f) { f[EI_CLASS] = ELFCLASS32; }},
        {"not an x86-64 image", [](Bytes& f) { f[18] = EM_AARCH64; }},  // e_machine
        {"the program headers at 0x10000000000 cannot be read", [](Bytes& f) { std::uint64_t v = 1ull << 40; std::memcpy(f.data() + 32, &v, 8); }},
        {"a relocation table is too large", [](Bytes& f) { SetDynamic(f, DT_RELASZ, ~std::uint64_t{0} - 7); }},
        {"a relocation table at 0x7fff0000 lies outside", [](Bytes& f) { SetDynamic(f, DT_JMPREL, 0x7FFF0000); }},
        {"the symbol table entry at 0x7fff", [](Bytes& f) { SetDynamic(f, DT_SYMTAB, 0x7FFF0000); }},
        {"lies outside the string table", [](Bytes& f) { SetDynamic(f, DT_STRSZ, 1); }},
        {"the string table at 0x7fff0000 lies outside", [](Bytes& f) { SetDynamic(f, DT_STRTAB, 0x7FFF0000); }},
        {"the dynamic table at 0x10000000000 cannot be read", [](Bytes& f) { SetDynamicHeaderOffset(f, 1ull << 40); }},
    };
    for (const auto& d : damages) {
        Bytes file = intact;
        d.apply(file);
        const std::string error = ErrorOf(file);
        EXPECT_NE(error.find(d.expected), std::string::npos) << d.expected << " / " << error;
        EXPECT_EQ(error.rfind("Damaged ELF image \"probe.so\": ", 0), 0u) << error;
    }
    EXPECT_THROW(ElfImage::OfFile("/nonexistent/probe.so").GotSlots(), EElfFormatError);
}

TEST(ElfTables, RandomDamageNeverFaults) {
    const Bytes intact = ReadBytes(KV_GOT_PROBE_PATH);
    std::size_t dynamicCount = 0;
    const std::size_t dynamicAt = DynamicOffset(intact, dynamicCount);
    std::mt19937_64 random(20261212);
    int errors = 0;
    for (std::size_t cut = 0; cut < intact.size(); cut += 61) {
        try {
            ElfImage::OfBytes(Bytes(intact.begin(), intact.begin() + static_cast<std::ptrdiff_t>(cut)), "cut").GotSlots();
        } catch (const EElfFormatError&) {
            ++errors;
        }
    }
    for (int round = 0; round < 3000; ++round) {
        Bytes file = intact;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < flips; ++i) {
            // Half the damage lands on the dynamic section, where it matters most.
            const std::size_t at = (round & 1) && dynamicCount
                                       ? dynamicAt + random() % (dynamicCount * sizeof(Elf64_Dyn))
                                       : random() % std::min<std::size_t>(file.size(), 4096);
            file[at] = static_cast<std::uint8_t>(random());
        }
        try {
            ElfImage::OfBytes(std::move(file), "flip").GotSlots();
        } catch (const EElfFormatError&) {
            ++errors;
        }
    }
    EXPECT_GT(errors, 100);  // the damage was noticed, not only survived
}

}  // namespace
