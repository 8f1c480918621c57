// The report input of an exception of the running process.
#include "reporting/report/live_input.h"

#include "reporting/system/system_info.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "tracing/exceptions/raise_hooks.h"
#include "tracing/modules/module_info.h"
#include "tracing/modules/processes.h"
#include "tracing/pipeline/record.h"
#include "tracing/pipeline/services.h"
#include "tracing/threads/thread_hooks.h"

namespace reporting {

void FillLiveReportInput(const tracing::TReportContext& context, int utcOffsetMinutes, TReportInput& input) {
    const tracing::TTelvanExceptionRecord* record = context.Record;
    if (record != nullptr) {
        input.ExceptionAddress = reinterpret_cast<std::uintptr_t>(record->ExceptionAddress);
        if (record->CallStack) {
            // The threads' priorities and classes from the thread list, as the detailed dialog shows them.
            const auto registry = tracing::ThreadRegistry();
            input.Stack = ReportStackOf(*record->CallStack, registry.get());
        }
        input.Context = ReportCpuContextOf(record->Context);
        if (input.Context) input.StackPointer = input.Context->Registers[RSP];
        if (input.Context && record->StackWords != nullptr) {
            // The stack dump shows the stack as it was at the fault: a caught
            // fault is reported after its frames were unwound and the stack
            // reused. Other reads see the process as it is.
            std::array<std::uint64_t, tracing::kFaultStackWords> words;
            std::copy(record->StackWords, record->StackWords + words.size(), words.begin());
            const std::uint64_t sp = input.StackPointer;
            const TMemoryReader own = OwnProcessMemoryReader();
            input.ReadMemory = [words, sp, own](std::uint64_t address, void* out, std::size_t size) {
                const std::uint64_t saved = sizeof words;
                if (address >= sp && address - sp <= saved && size <= saved - (address - sp)) {
                    std::memcpy(out, reinterpret_cast<const std::uint8_t*>(words.data()) + (address - sp), size);
                    return true;
                }
                return own(address, out, size);
            };
        }
    }
    if (tracing::TTelvanModulesList* modules = tracing::ModulesList()) input.Modules = ReportModulesOf(*modules);
    // The processes as the processing read them for this report; else as they are now, in a list of this
    // report's own, so that no other report's refresh can change it while its rows are made.
    if (context.Processes != nullptr) {
        input.Processes = ReportProcessesOf(*context.Processes);
    } else {
        tracing::TTelvanProcessesList processes;
        tracing::RefreshProcessesList(processes);
        input.Processes = ReportProcessesOf(processes);
    }

    FillSystemValues(input.System);
    input.System.CompilationDate = GetCompilationDateText(utcOffsetMinutes);
    const void* address = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(input.ExceptionAddress));
    if (const tracing::TTelvanModuleInfo* module = tracing::GetModuleInfoOfAddress(address)) {
        input.System.ExceptionModule = ExceptionModuleText(module->FileName, module->Description);
        input.System.ExceptionModuleVersion = module->Version;
    }
    if (const tracing::TTelvanModuleInfo* program = tracing::GetModuleInfo(tracing::MainModuleHandle()))
        input.ProgramVersion = program->Version;
}

}  // namespace reporting
