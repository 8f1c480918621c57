// The cross-module exports (see exports.h).
#include "tracing/pipeline/exports.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#include "tracing/debuginfo/data_block.h"
#include "tracing/exceptions/raise_hooks.h"
#include "tracing/modules/module_info.h"
#include "tracing/pipeline/events.h"
#include "tracing/pipeline/processing_state.h"
#include "tracing/threads/thread_hooks.h"
#include "tracing/util/process_helpers.h"

namespace tracing {

namespace {

constexpr const char* kExportNames[] = {
    "",
    "TelvanLog_CustomButtonClickEvent",
    "TelvanLog_CustomWebFieldsRequestEvent",
    "TelvanLog_AttachedFilesRequestEvent",
    "TelvanLog_CustomDataRequestEventEx",
    "TelvanLog_ExceptionErrorNotifyEvent",
    "TelvanLog_ExceptionActionNotifyEvent",
    "TelvanLog_HandledExceptionNotifyEvent",
    "TelvanLog_ExceptionNotifyEvent",
    "TelvanLog_PasswordRequestEventEx",
    "TelvanLog_PasswordRequestEvent",
    "TelvanLog_ExceptionManager",
    "TelvanLog_CallGeneralRaise",
    "TelvanLog_CallExceptObject",
    "TelvanLog_CallExitThread",
    "TelvanLog_CallResumeThread",
    "TelvanLog_CallCreateThread",
    "TelvanLog_LastVelderException",
};

// The library's own module: the module holding this code.
const void* OwnModule() { return ModuleOfAddress(reinterpret_cast<const void*>(&OwnModule)); }

void* ExportOf(const void* module, TExportedEvent event) {
    const std::string path = GetModuleFullName(module);
    if (path.empty()) return nullptr;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    void* symbol = dlsym(handle, ExportName(event));
    dlclose(handle);
    // dlsym of a handle also searches the module's dependencies: only the
    // module's own definition counts.
    if (symbol == nullptr || ModuleOfAddress(symbol) != module) return nullptr;
    return symbol;
}

// Runs a receiving export's handlers with the caller's record installed as
// the current one, then puts the saved record back.
template <class Run>
void WithForeignRecord(tracing::TTelvanExceptionRecord* record, Run run) {
    TProcessingState& s = ProcessingState();
    TTelvanExceptionRecord* saved = s.current;
    TTelvanExceptionRecord copy = *record;
    copy.ModulesList = ModulesList();
    copy.ModuleOptions = const_cast<TTelvanModuleOptions*>(TTelvanModuleOptionsEx::CurrentOptions());
    s.current = &copy;
    try {
        run();
    } catch (...) {
    }
    s.current = saved;
}

char* CopyText(const std::string& text) {
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out != nullptr) std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

}  // namespace

const char* ExportName(int ordinal) {
    return ordinal >= 1 && ordinal <= 17 ? kExportNames[ordinal] : "";
}

const void* EventModuleOfAddress(const void* address) {
    const void* module = ModuleOfAddress(address);
    if (module == nullptr || module == OwnModule()) return nullptr;
    if (!HasLibraryData(module)) return nullptr;
    const int version = NormalizeDataVersion(GetLibraryDataVersion(module));
    return IsCompatibleDataVersion(version) ? module : nullptr;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

std::vector<std::string> SplitLines(const char* text) {
    std::vector<std::string> lines;
    if (text == nullptr) return lines;
    std::string line;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += *p;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

bool CallModuleExportFlag(TTelvanExceptionRecord& record, TExportedEvent event, bool& flag) {
    const void* module = EventModuleOfAddress(record.ExceptionAddress);
    if (module == nullptr) return false;
    using Proc = void (*)(TTelvanExceptionRecord*, std::uint8_t*);
    auto proc = reinterpret_cast<Proc>(ExportOf(module, event));
    if (proc == nullptr) return false;
    std::uint8_t value = flag ? 1 : 0;
    CallInRaisingThread([&] { proc(&record, &value); });
    flag = value != 0;
    return true;
}

bool CallModuleExportAction(TTelvanExceptionRecord& record, TExportedEvent event, TVnNotifyAction action, bool& flag) {
    const void* module = EventModuleOfAddress(record.ExceptionAddress);
    if (module == nullptr) return false;
    using Proc = void (*)(TTelvanExceptionRecord*, std::uint8_t, std::uint8_t*);
    auto proc = reinterpret_cast<Proc>(ExportOf(module, event));
    if (proc == nullptr) return false;
    std::uint8_t value = flag ? 1 : 0;
    CallInRaisingThread([&] { proc(&record, static_cast<std::uint8_t>(action), &value); });
    flag = value != 0;
    return true;
}

bool CallModuleExportList(TTelvanExceptionRecord& record, TExportedEvent event, std::vector<std::string>& lines) {
    const void* module = EventModuleOfAddress(record.ExceptionAddress);
    if (module == nullptr) return false;
    using Proc = char* (*)(TTelvanExceptionRecord*, const char*);
    using FreeProc = void (*)(char*);
    auto proc = reinterpret_cast<Proc>(ExportOf(module, event));
    if (proc == nullptr) return false;
    // The module's own release of the texts it returns (its own heap).
    const std::string path = GetModuleFullName(module);
    FreeProc release = nullptr;
    if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        release = reinterpret_cast<FreeProc>(dlsym(handle, "TelvanLog_FreeText"));
        dlclose(handle);
    }
    const std::string in = JoinLines(lines);
    CallInRaisingThread([&] {
        char* out = proc(&record, in.c_str());
        if (out != nullptr) {
            lines = SplitLines(out);
            if (release != nullptr) release(out);
        }
    });
    return true;
}

}  // namespace tracing

using tracing::TTelvanExceptionRecord;

extern "C" {

__attribute__((visibility("default"))) void TelvanLog_CustomButtonClickEvent(TTelvanExceptionRecord* record,
                                                                              std::uint8_t* closeDialog) {
    tracing::WithForeignRecord(record, [&] {
        bool flag = *closeDialog != 0;
        tracing::FireCustomButtonClick(flag);
        *closeDialog = flag ? 1 : 0;
    });
}

__attribute__((visibility("default"))) char* TelvanLog_CustomWebFieldsRequestEvent(TTelvanExceptionRecord* record,
                                                                                    const char* fields) {
    std::vector<std::string> lines = tracing::SplitLines(fields);
    tracing::WithForeignRecord(record, [&] { tracing::FireCustomWebFieldsRequest(lines); });
    return tracing::CopyText(tracing::JoinLines(lines));
}

__attribute__((visibility("default"))) char* TelvanLog_AttachedFilesRequestEvent(TTelvanExceptionRecord* record,
                                                                                  const char* files) {
    std::vector<std::string> lines = tracing::SplitLines(files);
    tracing::WithForeignRecord(record, [&] { tracing::FireAttachedFilesRequest(lines); });
    return tracing::CopyText(tracing::JoinLines(lines));
}

__attribute__((visibility("default"))) char* TelvanLog_CustomDataRequestEventEx(TTelvanExceptionRecord* record,
                                                                                 const char* text) {
    std::vector<std::string> lines = tracing::SplitLines(text);
    tracing::WithForeignRecord(record, [&] { tracing::FireCustomDataRequest(lines); });
    return tracing::CopyText(tracing::JoinLines(lines));
}

__attribute__((visibility("default"))) void TelvanLog_ExceptionErrorNotifyEvent(TTelvanExceptionRecord* record,
                                                                                 std::uint8_t action,
                                                                                 std::uint8_t* retry) {
    tracing::WithForeignRecord(record, [&] {
        bool flag = *retry != 0;
        tracing::FireErrorNotify(static_cast<tracing::TVnNotifyAction>(action), flag);
        *retry = flag ? 1 : 0;
    });
}

__attribute__((visibility("default"))) void TelvanLog_ExceptionActionNotifyEvent(TTelvanExceptionRecord* record,
                                                                                  std::uint8_t action,
                                                                                  std::uint8_t* execute) {
    tracing::WithForeignRecord(record, [&] {
        bool flag = *execute != 0;
        tracing::FireActionNotify(static_cast<tracing::TVnNotifyAction>(action), flag);
        *execute = flag ? 1 : 0;
    });
}

__attribute__((visibility("default"))) void TelvanLog_HandledExceptionNotifyEvent(TTelvanExceptionRecord* record,
                                                                                   std::uint8_t* continueFlag) {
    tracing::WithForeignRecord(record, [&] {
        bool flag = *continueFlag != 0;
        tracing::FireExceptionNotify(true, flag);
        *continueFlag = flag ? 1 : 0;
    });
}

__attribute__((visibility("default"))) void TelvanLog_ExceptionNotifyEvent(TTelvanExceptionRecord* record,
                                                                            std::uint8_t* continueFlag) {
    tracing::WithForeignRecord(record, [&] {
        bool flag = *continueFlag != 0;
        tracing::FireExceptionNotify(false, flag);
        *continueFlag = flag ? 1 : 0;
    });
}

__attribute__((visibility("default"))) std::uint8_t TelvanLog_ExceptionManager(const void* object,
                                                                               const std::type_info* type,
                                                                               const void* address,
                                                                               std::uint8_t outputSelector,
                                                                               const void* module) {
    return tracing::ExceptionManager(object, type, address, outputSelector, module) ? 1 : 0;
}

__attribute__((visibility("default"))) std::uint8_t TelvanLog_LastVelderException() {
    return tracing::LastException().language ? 1 : 0;
}

__attribute__((visibility("default"))) void TelvanLog_CallExitThread() {
    if (auto registry = tracing::ThreadRegistry()) registry->RemoveDeadThreads();
}

__attribute__((visibility("default"))) void TelvanLog_FreeText(char* text) { std::free(text); }

}  // extern "C"
