// The report input of an exception of this process: registers from the record's saved context, the
// threads' priorities in the stack's thread headers, the process list read now, the module of the exception address, the GUI layer's fields through its
// services, and the assembler listing where the exception was raised.
#include "reporting/report/live_input.h"

#include "reporting/assembler/assembler_listing.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "tracing/modules/module_info.h"
#include "tracing/options/module_options.h"
#include "tracing/pipeline/gui_services.h"
#include "tracing/pipeline/record.h"
#include "tracing/pipeline/services.h"

namespace reporting {
namespace {

[[gnu::noinline]] int CodeOfThisProgram(int x) { return x * 3 + 1; }

struct ModulesListScope {
    ModulesListScope() { tracing::CreateModulesList(); }
    ~ModulesListScope() { tracing::FreeModulesList(); }
};

struct GuiServicesScope {
    explicit GuiServicesScope(tracing::TGuiServices s) { tracing::SetGuiServices(std::move(s)); }
    ~GuiServicesScope() { tracing::SetGuiServices({}); }
};

TEST(LiveReportInput, SavedRegistersProcessesModuleGuiFieldsAndListing) {
    ModulesListScope modules;
    tracing::TGuiServices gui;
    gui.ForegroundWindow = [] { return tracing::TForegroundWindow{"TFormMain", "Tarvel -\tspans"}; };
    gui.Display = [] { return tracing::TDisplayInfo{1280, 1024, 24, 120}; };
    GuiServicesScope guiScope(std::move(gui));

    const auto code = reinterpret_cast<std::uintptr_t>(&CodeOfThisProgram);
    int stackWord = 0;
    std::uintptr_t gregs[NGREG] = {};
    for (int i = 0; i < NGREG; ++i) gregs[i] = 0x1111111111111111u * static_cast<unsigned>(i % 15 + 1);
    gregs[REG_RIP] = code;
    gregs[REG_RSP] = reinterpret_cast<std::uintptr_t>(&stackWord);
    tracing::TTelvanExceptionRecord record;
    record.ExceptionAddress = reinterpret_cast<const void*>(code);
    record.Context = gregs;
    // The words the fault handler kept: the stack dump shows them, not what lies there now.
    std::uint64_t kept[16];
    for (int i = 0; i < 16; ++i) kept[i] = 0xABCD000000000000u + static_cast<unsigned>(i);
    record.StackWords = kept;
    // A line of this thread's stack: its header in the report carries the thread's priority.
    tracing::TTelvanStackList stack;
    auto entry = std::make_unique<tracing::TTelvanStackEntry>();
    entry->ThreadId = static_cast<pid_t>(syscall(SYS_gettid));
    entry->Address = code;
    stack.Add(std::move(entry));
    record.CallStack = &stack;
    tracing::TTelvanModuleOptions options;
    tracing::TReportContext context;
    context.Record = &record;
    context.Options = &options;

    TReportInput input;
    FillLiveReportInput(context, 3, input);
    ASSERT_EQ(input.Stack.size(), 1u);
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    ASSERT_EQ(errno, 0);
    EXPECT_EQ(input.Stack[0].ThreadPriority, std::to_string(-nice));
    ASSERT_TRUE(input.ReadMemory);
    std::uint64_t words[16] = {};
    ASSERT_TRUE(input.ReadMemory(gregs[REG_RSP], words, sizeof words));
    EXPECT_EQ(words[0], kept[0]);
    EXPECT_EQ(words[15], kept[15]);
    std::uint64_t one = 0;
    ASSERT_TRUE(input.ReadMemory(gregs[REG_RSP] + 8 * 15, &one, sizeof one));
    EXPECT_EQ(one, kept[15]);
    unsigned char codeBytes[4] = {};
    ASSERT_TRUE(input.ReadMemory(code, codeBytes, sizeof codeBytes));  // elsewhere: the process itself
    EXPECT_EQ(std::memcmp(codeBytes, reinterpret_cast<const void*>(code), sizeof codeBytes), 0);
    AddLiveAssemblerListing(options, input);
    ASSERT_TRUE(input.Context);
    EXPECT_EQ(input.Context->Registers[RIP], code);
    EXPECT_EQ(input.Context->Registers[RAX], gregs[REG_RAX]);
    EXPECT_EQ(input.Context->Registers[R15], gregs[REG_R15]);
    EXPECT_EQ(input.StackPointer, gregs[REG_RSP]);
    EXPECT_EQ(input.ExceptionAddress, code);

    bool own = false;
    for (const TReportProcess& p : input.Processes)
        if (p.Id == static_cast<std::uint32_t>(getpid())) own = p.FileName.find("reporting_tests") != std::string::npos;
    EXPECT_TRUE(own) << "the own process is not in the process table";
    EXPECT_EQ(input.System.ExceptionModule.rfind("reporting_tests", 0), 0u) << input.System.ExceptionModule;
    EXPECT_EQ(input.System.FormClass, "TFormMain");
    EXPECT_EQ(input.System.FormText, "Tarvel - spans");
    EXPECT_EQ(input.System.DisplayMode, "1280 x 1024, 24 bit");
    EXPECT_EQ(input.System.DisplayDpi, "120");

    ASSERT_TRUE(input.BuildAssembler);
    std::string caption, listing;
    input.BuildAssembler(caption, listing);
    char line[32];
    std::snprintf(line, sizeof line, "%016llX  ", static_cast<unsigned long long>(code));
    const std::size_t marked = listing.find(line);
    ASSERT_NE(marked, std::string::npos) << listing;
    EXPECT_NE(listing.substr(marked, listing.find("\r\n", marked) - marked).find("<-- EXCEPTION"), std::string::npos)
        << listing;
    EXPECT_EQ(caption.rfind("Assembler Information:", 0), 0u) << caption;
    EXPECT_EQ(CodeOfThisProgram(1), 4);
}

// Without the GUI layer's services the form and display fields stay empty.
TEST(LiveReportInput, WithoutGuiServices) {
    ModulesListScope modules;
    tracing::TTelvanExceptionRecord record;
    record.ExceptionAddress = reinterpret_cast<const void*>(&CodeOfThisProgram);
    tracing::TTelvanModuleOptions options;
    tracing::TReportContext context;
    context.Record = &record;
    context.Options = &options;
    TReportInput input;
    FillLiveReportInput(context, 0, input);
    EXPECT_FALSE(input.Context);
    EXPECT_FALSE(input.Processes.empty());
    EXPECT_EQ(input.System.ExceptionModule.rfind("reporting_tests", 0), 0u);
    EXPECT_EQ(input.System.FormClass, "");
    EXPECT_EQ(input.System.DisplayMode, "");
}

std::uintptr_t gReturnAddress = 0;
[[gnu::noinline]] void KeepReturnAddress() {
    gReturnAddress = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    asm volatile("" ::: "memory");
}
[[gnu::noinline]] int CallerOfThisProgram(int x) {
    KeepReturnAddress();
    return x + 2;
}

// The listing stands where the exception was raised, whatever registers came with it: a throw (no saved
// registers) and abort (the C library's registers of the signal) both have a return address in the
// program as exception address, and the exception line of the stack is its call. The call is the marked
// line, the instruction after it (the exception address) follows, and the C library's code of the saved
// instruction pointer is not listed.
TEST(LiveReportInput, TheListingMarksTheCallThatRaised) {
    ModulesListScope modules;
    ASSERT_EQ(CallerOfThisProgram(1), 3);
    const std::uintptr_t ret = gReturnAddress;
    const std::uintptr_t call = ret - 5;
    ASSERT_EQ(*reinterpret_cast<const std::uint8_t*>(call), 0xE8) << "a direct call of 5 bytes";
    std::uintptr_t gregs[NGREG] = {};
    gregs[REG_RIP] = reinterpret_cast<std::uintptr_t>(&getpid);
    for (const bool withRegisters : {false, true}) {
        SCOPED_TRACE(withRegisters ? "abort" : "throw");
        tracing::TTelvanExceptionRecord record;
        record.ExceptionAddress = reinterpret_cast<const void*>(ret);
        record.Context = withRegisters ? gregs : nullptr;
        tracing::TTelvanStackList stack;
        auto entry = std::make_unique<tracing::TTelvanStackEntry>();
        entry->ThreadId = static_cast<pid_t>(syscall(SYS_gettid));
        entry->Address = call;
        entry->IsExceptionEntry = true;
        stack.Add(std::move(entry));
        record.CallStack = &stack;
        tracing::TTelvanModuleOptions options;
        tracing::TReportContext context;
        context.Record = &record;
        context.Options = &options;
        TReportInput input;
        FillLiveReportInput(context, 0, input);
        AddLiveAssemblerListing(options, input);
        EXPECT_EQ(input.Context.has_value(), withRegisters);
        ASSERT_TRUE(input.BuildAssembler);
        std::string caption, listing;
        input.BuildAssembler(caption, listing);
        char line[40];
        std::snprintf(line, sizeof line, "%016llX  call", static_cast<unsigned long long>(call));
        const std::size_t marked = listing.find(line);
        ASSERT_NE(marked, std::string::npos) << listing;
        EXPECT_NE(listing.substr(marked, listing.find("\r\n", marked) - marked).find("<-- EXCEPTION"),
                  std::string::npos)
            << listing;
        std::snprintf(line, sizeof line, "%016llX  ", static_cast<unsigned long long>(ret));
        EXPECT_GT(listing.find(line), marked) << listing;
        std::snprintf(line, sizeof line, "%016llX  ", static_cast<unsigned long long>(gregs[REG_RIP]));
        EXPECT_EQ(listing.find(line), std::string::npos) << listing;
    }
}

std::uint64_t gUnnamedData[4] = {1, 2, 3, 4};

// Data of the program that no debug source and no export names is nothing known to the listing's lookup
// (an operand that points there keeps its own text), not a "??" procedure.
TEST(LiveReportInput, TheListingsLookupNamesOnlyWhatTheDebugDataKnows) {
    ModulesListScope modules;
    TModuleDebugInfoLookup lookup;
    const TSourcePosition data = lookup.LookupSourcePosition(reinterpret_cast<std::uintptr_t>(&gUnnamedData[2]));
    EXPECT_LT(data.Level, 2) << data.ProcName;
}

}  // namespace
}  // namespace reporting
