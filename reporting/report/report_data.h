// Plain data the report is built from: the call-stack entries, the module and
// process rows, the thread context and the values of the general fields. The
// exception processing fills them from the live process; tests fill them with
// fixtures. The module and process rows hold only what the report prints: the
// module and process lists of the tracing library convert into them below.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "reporting/system/system_values.h"
#include "tracing/modules/module_info.h"
#include "tracing/modules/processes.h"
#include "tracing/stacks/stack_list.h"
#include "tracing/threads/thread_registry.h"

namespace reporting {

// One call of a call stack. Level: 0 = address only, 2 = known procedure,
// 3 = known unit, 4 = with line information (the tracing library's kinds).
struct TReportStackEntry {
    int Level = 4;
    std::uint64_t Address = 0;
    std::string ModuleFileName;  // full path; empty when the address is in no module
    std::string UnitName;
    std::string ClassName;
    std::string ProcName;
    std::int32_t Line = 0;
    std::int32_t LineOffset = 0;
    // Thread block of the entry.
    std::int64_t ThreadId = 0;
    bool LiveStack = true;          // from the thread's own stack (else copied from its creator)
    bool IsExceptionEntry = false;  // the first entry of the raising thread
    std::string ThreadPriority = "??";  // decimal, "??" when unknown
    std::string ThreadClass;            // class of the thread object, when known
    bool IsMainThread = false;
    std::string ThreadName;
};

// A row of the module table.
struct TReportModule {
    std::uint64_t Handle = 0;  // load base
    std::string FileName;      // full path
    std::string Description;
    std::string Version;
    std::uint64_t Size = 0;
    double Modified = 0;  // local date-time, days since 30 December 1899
};

// A row of the process table.
struct TReportProcess {
    std::uint32_t Id = 0;
    std::string FileName;  // full path
    std::string Description;
    std::string Version;
    std::uint64_t Memory = 0;  // bytes in use
    std::uint32_t Priority = 0;  // tracing::kPriority...; 0 when unknown
    std::uint32_t Threads = 0;
};

// The rows of the tracing library's records, and of whole lists (in list order).
TReportModule ReportModuleOf(const tracing::TTelvanModuleInfo& info);
std::vector<TReportModule> ReportModulesOf(tracing::TTelvanModulesList& list);
TReportProcess ReportProcessOf(const tracing::TTelvanProcessInfo& info);
std::vector<TReportProcess> ReportProcessesOf(tracing::TTelvanProcessesList& list);

// The x86-64 registers of the thread context, in the order the CPU section
// prints them.
enum TRegister { RAX, RDI, RBX, RSI, RCX, RSP, RDX, RIP, R8, R9, R10, R11, R12, R13, R14, R15, EFL, kRegisterCount };
// The names of the registers, in TRegister order ("R8", "EFL", ...).
const std::array<const char*, kRegisterCount>& RegisterNames();

struct TCpuContext {
    std::array<std::uint64_t, kRegisterCount> Registers{};
};

// What a thread block's caption says of its thread, in the report and in the detailed dialog alike.
struct TThreadFacts {
    std::string Priority = "??";  // decimal, "??" when unknown
    std::string ClassName;        // class of the thread object, when known
};
// The facts of a thread of this process. A thread in the list whose priority is not known yet gets it
// read now and kept there for the next caption; a thread of the process that is not in the list (a
// library's or the toolkit's) has its priority read now. A thread that is gone stays "??".
TThreadFacts ThreadFactsOf(pid_t tid, tracing::TTelvanThreadsList* threads);

// The entries of the tracing library's call stack (leak rows left out), a thread's
// entries marked as the main thread's when it is, each with its thread's facts.
std::vector<TReportStackEntry> ReportStackOf(const tracing::TTelvanStackList& stack,
                                             tracing::TTelvanThreadsList* threads = nullptr);
// The registers of a signal context's general registers (glibc's gregset_t order);
// nullopt without them.
std::optional<TCpuContext> ReportCpuContextOf(const void* gregs);

// Reads memory of the process being reported without faulting: false when any
// byte is unreadable. Tests place fixture bytes at fixed addresses through it.
using TMemoryReader = std::function<bool(std::uint64_t address, void* out, std::size_t size)>;
// The reader of the own process (fault-free reads).
TMemoryReader OwnProcessMemoryReader();

// Everything one report is built from.
struct TReportInput {
    std::string LibraryVersion = "7.0";
    std::string ProgramVersion;  // file version of the program, "0.0.0.0" counts as empty
    double StartTime = 0;        // local date-times, days since 30 December 1899
    double ExceptionTime = 0;
    int UtcOffsetMinutes = 0;  // the zone of every date of the report, east of UTC
    std::uint64_t ExceptionAddress = 0;
    std::string BugId;
    std::string ControlClass, ControlText;  // the focused control
    std::string UserEmail;
    bool WebOrConsoleProgram = false;
    TSystemValues System;
    std::vector<TReportStackEntry> Stack;
    std::vector<TReportModule> Modules;
    std::vector<TReportProcess> Processes;
    std::optional<TCpuContext> Context;  // none when absent or unreadable
    std::uint64_t StackPointer = 0;
    TMemoryReader ReadMemory;            // empty: the own process
    // The assembler listing around the exception address and its caption
    // (made by the assembler section; both empty when the address is unreadable).
    std::function<void(std::string& caption, std::string& listing)> BuildAssembler;
};

}  // namespace reporting
