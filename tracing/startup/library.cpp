// Library start-up and shut-down (see library.h).
#include "tracing/startup/library.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <mutex>

#include "platform/base/folders.h"
#include "tracing/debuginfo/data_block.h"
#include "tracing/debuginfo/line_table.h"
#include "tracing/debuginfo/module_data.h"
#include "tracing/exceptions/fault_signals.h"
#include "tracing/exceptions/raise_hooks.h"
#include "tracing/hooking/code_memory.h"
#include "tracing/hooking/hooks.h"
#include "tracing/leaks/leak_tracker.h"
#include "tracing/modules/module_info.h"
#include "tracing/options/module_options.h"
#include "tracing/pipeline/events.h"
#include "tracing/pipeline/exports.h"
#include "tracing/pipeline/output_hook.h"
#include "tracing/pipeline/pipeline.h"
#include "tracing/pipeline/processing_state.h"
#include "tracing/pipeline/warnings.h"
#include "tracing/pipeline/leak_report.h"
#include "tracing/startup/unit_registry.h"
#include "tracing/threads/thread_hooks.h"
#include "tracing/threads/thread_suspend.h"
#include "tracing/hooking/hook_errors.h"
#include "tracing/util/guarded.h"
#include "tracing/watchdog/freeze_watchdog.h"

namespace tracing {

namespace {

// The exports live in an object nothing else references: naming them here
// links them into every program that starts the library, so that its
// dynamic list can export them.
[[gnu::used]] const void* const kExportedEntryPoints[] = {
    reinterpret_cast<const void*>(&TelvanLog_CustomButtonClickEvent),
    reinterpret_cast<const void*>(&TelvanLog_CustomWebFieldsRequestEvent),
    reinterpret_cast<const void*>(&TelvanLog_AttachedFilesRequestEvent),
    reinterpret_cast<const void*>(&TelvanLog_CustomDataRequestEventEx),
    reinterpret_cast<const void*>(&TelvanLog_ExceptionErrorNotifyEvent),
    reinterpret_cast<const void*>(&TelvanLog_ExceptionActionNotifyEvent),
    reinterpret_cast<const void*>(&TelvanLog_HandledExceptionNotifyEvent),
    reinterpret_cast<const void*>(&TelvanLog_ExceptionNotifyEvent),
    reinterpret_cast<const void*>(&TelvanLog_ExceptionManager),
    reinterpret_cast<const void*>(&TelvanLog_LastVelderException),
    reinterpret_cast<const void*>(&TelvanLog_CallExitThread),
    reinterpret_cast<const void*>(&TelvanLog_FreeText),
};

std::mutex gLifeLock;
int gStarts = 0;
bool gHooked = false;
bool gFaultHandlers = false;
TLibraryStartup gStartup;

void CriticalError(const std::string& text) { ReportInternalError(text, std::current_exception()); }

void WatchdogSwitch(bool run) {
    if (run)
        StartFreezeWatchdog();
    else
        StopFreezeWatchdog();
}

void StartupBody() {
    SetCriticalErrorHandler(&CriticalError);
    char folder[PATH_MAX];
    SetStartupFolder(getcwd(folder, sizeof folder) != nullptr ? folder : "");
    SetMainThreadId(static_cast<pid_t>(syscall(SYS_gettid)));
    ResetProcessingState();
    InstallLibraryDataSteps();
    // The module that holds this copy of the library: the program, or a
    // shared library that carries a copy of its own. Such a copy hands its
    // work to the program's copy when the program carries a usable block.
    const void* own = ModuleOfAddress(reinterpret_cast<const void*>(&LibraryInit));
    const bool forwarding = own != MainModuleHandle() && HasUsableLibraryData(MainModuleHandle());
    SetForwardingModule(forwarding);
    // Without a data block in its module the library stays inactive.
    if (own == nullptr || !HasLibraryData(own)) return;
    SetLibraryModuleHandle(own);
    // The report folders of this program's processes that ended without
    // their clean-up (a fault, abort, a kill) hold copies of their reports.
    plat::RemoveStaleTempFolders();
    CreateModulesList();
    TTelvanModuleInfo* module = GetModuleInfo(own);
    if (module == nullptr || !module->Options) return;
    TTelvanModuleOptionsEx::SetCurrentOptions(module->Options.get());
    module->Options->SetOwnerModuleName(module->FileName);
    module->Options->SetOwnerModuleHandle(module->Handle);
    CreateThreadRegistry();
    SetHiddenLibraryUnits(HiddenLibraryUnitNames());
    ClearLibraryWarning();
    ProcessingState().outcome = TDialogOutcome{};
    HookingStart();
    gHooked = true;
    // The process's mappings, read once for every hook: each write puts its page's protection back.
    const std::vector<MemoryRegion> regions = ReadMemoryRegions();
    if (forwarding) {
        // The C++ run time, the C library and the signals are the process's,
        // and the program's copy hooks them; this copy sees only the threads
        // its own module creates (through its own imports) and hands them on.
        InstallThreadHooks({module->FileName}, &regions);
    } else {
        TExceptionHookOptions hookOptions;
        hookOptions.reportHandled = (module->Options->BehaviourFlags() & behaviour_flags::kProcessCaughtAtCatchEnd) != 0;
        hookOptions.regions = &regions;
        if (!InstallExceptionHooks(hookOptions)) throw EHookingError("_Unwind_RaiseException");
        InstallThreadHooks(gStartup.threadHookModules, &regions);
        // A CGI program's answer is what it writes to its standard output: the report keeps its last page.
        if (StartedForWebRequest()) InstallStandardOutputHook();
        InstallSuspendHandler();
        if (gStartup.faultHandlers) InstallFaultHandlers();
        gFaultHandlers = gStartup.faultHandlers;
    }
    SetLibraryActive(true);
    // A module's debug-data password is asked in the raising thread, and of the event handlers.
    RouteDebugPasswordRequests(true);
    TTelvanModuleOptionsEx::SetWatchdogSwitch(&WatchdogSwitch);
    if (module->Options->Enabled() && module->Options->FreezeDetection()) StartFreezeWatchdog();
    // Leak tracking: the tracker gets the report routines, and its unit
    // finalises after every other (its report comes after the library's
    // shut-down).
    if (IsLeakTrackingActive()) {
        InstallLeakReportCallbacks();
        ProgramUnits().ReorderFinalization({kLeakTrackerUnitName});
    }
}

void ShutdownBody() {
    {
        // Waits for a processing in progress; nothing dispatches after this.
        std::lock_guard<std::recursive_mutex> lock(DispatchLock());
        SetLibraryActive(false);
    }
    TTelvanModuleOptionsEx::SetWatchdogSwitch(nullptr);
    StopFreezeWatchdog();
    RouteDebugPasswordRequests(false);
    // Thread events are no longer handed on.
    SetForwardingModule(false);
    if (gHooked) {
        if (gFaultHandlers) RemoveFaultHandlers();
        gFaultHandlers = false;
        RemoveExceptionHooks();
        HookingStop();
        gHooked = false;
    }
    TTelvanModuleOptionsEx::SetCurrentOptions(nullptr);
    TProcessingState& s = ProcessingState();
    s.callStack.reset();
    s.working.reset();
    s.record = TTelvanExceptionRecord{};
    FreeThreadRegistry();
    FreeModulesList();
}

}  // namespace

std::vector<std::string> HiddenLibraryUnitNames() {
    static const char* const names[] = {
        "EAbout",   "EBase64",   "EBaseModule", "ECheck",      "ECmdLine",      "ECommon",  "EConsts",   "ECore",
        "ECrc32",   "EDebug",    "EDesign",     "EDisAsm",     "EEncrypt",      "EHash",    "EHook",     "EIDEOptions",
        "ELang",    "DOrira",    "EListView",   "ELogManager", "EMain",         "EMessages", "EOption",  "EParser",
        "EResource", "ESockets", "EToolsAPI",   "EToolServices", "ETypes",      "EVariables", "EWait",   "EWebTools",
        "EWinSock", "ExceptionLog", "EXMLBuilder", "EZip",     "EZlib"};
    std::vector<std::string> units;
    for (const char* name : names) units.push_back(std::string(name) + std::string(kUnitSourceExtension));
    std::sort(units.begin(), units.end());
    return units;
}

bool LibraryInit(const TLibraryStartup& startup) {
    // What the library builds for its lifetime is no leak of the program.
    const TUntrackedAllocations untracked;
    std::lock_guard<std::mutex> lock(gLifeLock);
    if (gStarts++ > 0) return LibraryActive();
    gStartup = startup;
    try {
        RunGuardedSection(&StartupBody, "ExceptionLog.Init");
    } catch (...) {
        // The critical-error handler has it; the library stays off.
        SetLibraryActive(false);
    }
    ReserveEmergencyAddressSpace();
    return LibraryActive();
}

void LibraryDone() {
    const TUntrackedAllocations untracked;
    std::lock_guard<std::mutex> lock(gLifeLock);
    if (gStarts == 0 || --gStarts > 0) return;
    try {
        RunGuardedSection(&ShutdownBody, "ExceptionLog.Done");
    } catch (...) {
    }
    ReleaseEmergencyAddressSpace();
    AssignCustomErrorText("");
}

void RegisterLeakTrackerUnit() {
    if (ProgramUnits().Contains(kLeakTrackerUnitName)) return;
    // The tracker itself started before any static object; what those built
    // is theirs to free after the report.
    ProgramUnits().Add(TUnit{kLeakTrackerUnitName, [] { MarkLeakTrackingBaseline(); }, [] { LeakTrackerShutDown(); }});
}

void RegisterLibraryUnit(const TLibraryStartup& startup) {
    RegisterLeakTrackerUnit();
    ProgramUnits().Add(TUnit{"ExceptionLog", [startup] { LibraryInit(startup); }, [] { LibraryDone(); }});
}

}  // namespace tracing
