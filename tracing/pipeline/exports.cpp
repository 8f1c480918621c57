// The cross-module exports (see exports.h).
#include "tracing/pipeline/exports.h"

#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "tracing/debuginfo/data_block.h"
#include "tracing/exceptions/raise_hooks.h"
#include "tracing/modules/module_info.h"
#include "tracing/pipeline/events.h"
#include "tracing/pipeline/processing_state.h"
#include "tracing/threads/thread_hooks.h"

namespace tracing {

namespace {

// Runs a receiving export's handlers with the caller's record installed as
// the current one, then puts the saved record back.
template <class Run>
void WithForeignRecord(tracing::TTelvanExceptionRecord* record, Run run) {
    // Lets the Fire functions, which read the current record, work for a record from another
    // module's copy of the library. The record must not be null, as it is copied at once.
    TProcessingState& s = ProcessingState();
    TTelvanExceptionRecord* saved = s.current;
    // The handlers get a copy whose modules list and options are those of this library copy, in
    // place of the caller's. Values they assign to the record's own fields are therefore not seen
    // by the caller; answers travel back through the flag, list or password instead.
    TTelvanExceptionRecord copy = *record;
    copy.ModulesList = ModulesList();
    copy.ModuleOptions = const_cast<TTelvanModuleOptions*>(TTelvanModuleOptionsEx::CurrentOptions());
    // Points at a local variable, so the saved pointer has to be put back before this function
    // returns. Catching everything from run makes sure that line is reached, and keeps exceptions
    // from leaving through the C exports.
    s.current = &copy;
    try {
        run();
    } catch (...) {
    }
    s.current = saved;
}

// The memory comes from malloc and passes to the caller, who returns it through
// TelvanLog_FreeText. The size includes the closing zero: "a" and an LF take 3 bytes. An empty
// list yields an empty text, not null; null means that the allocation failed, and
// CallModuleExportList then keeps its list.
char* CopyText(const std::string& text) {
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out != nullptr) std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

}  // namespace

}  // namespace tracing

using tracing::TTelvanExceptionRecord;

extern "C" {

__attribute__((visibility("default"))) void TelvanLog_CustomButtonClickEvent(TTelvanExceptionRecord* record,
                                                                              std::uint8_t* closeDialog) {
    tracing::WithForeignRecord(record, [&] {
        // The byte is turned into a bool for the handlers and written back as exactly 0 or 1. It
        // must point to a valid byte, since it is read without a test.
        bool flag = *closeDialog != 0;
        tracing::FireCustomButtonClick(flag);
        *closeDialog = flag ? 1 : 0;
    });
}

__attribute__((visibility("default"))) char* TelvanLog_CustomWebFieldsRequestEvent(TTelvanExceptionRecord* record,
                                                                                    const char* fields) {
    // Split before the record is installed, so the handlers work on a local list and the caller's
    // text is not changed.
    std::vector<std::string> lines = tracing::SplitLines(fields);
    tracing::WithForeignRecord(record, [&] { tracing::FireCustomWebFieldsRequest(lines); });
    return tracing::CopyText(tracing::JoinLines(lines));
}

__attribute__((visibility("default"))) char* TelvanLog_AttachedFilesRequestEvent(TTelvanExceptionRecord* record,
                                                                                  const char* files) {
    std::vector<std::string> lines = tracing::SplitLines(files);
    tracing::WithForeignRecord(record, [&] { tracing::FireAttachedFilesRequest(lines); });
    // The complete list goes back, not just the additions: the caller replaces its own list with
    // it, so a file a handler removed is gone there too.
    return tracing::CopyText(tracing::JoinLines(lines));
}

__attribute__((visibility("default"))) char* TelvanLog_CustomDataRequestEventEx(TTelvanExceptionRecord* record,
                                                                                 const char* text) {
    // A null text is accepted and starts the handlers with an empty list.
    std::vector<std::string> lines = tracing::SplitLines(text);
    tracing::WithForeignRecord(record, [&] { tracing::FireCustomDataRequest(lines); });
    return tracing::CopyText(tracing::JoinLines(lines));
}

__attribute__((visibility("default"))) void TelvanLog_ExceptionErrorNotifyEvent(TTelvanExceptionRecord* record,
                                                                                 std::uint8_t action,
                                                                                 std::uint8_t* retry) {
    tracing::WithForeignRecord(record, [&] {
        bool flag = *retry != 0;
        // The calling side already runs this in its raising thread, so unless this library copy
        // has a processing of its own, the handlers run at once in the calling thread.
        tracing::FireErrorNotify(static_cast<tracing::TVnNotifyAction>(action), flag);
        *retry = flag ? 1 : 0;
    });
}

__attribute__((visibility("default"))) void TelvanLog_ExceptionActionNotifyEvent(TTelvanExceptionRecord* record,
                                                                                  std::uint8_t action,
                                                                                  std::uint8_t* execute) {
    tracing::WithForeignRecord(record, [&] {
        bool flag = *execute != 0;
        // The cast undoes the narrowing in CallModuleExportAction, so both modules must number the
        // actions alike.
        tracing::FireActionNotify(static_cast<tracing::TVnNotifyAction>(action), flag);
        *execute = flag ? 1 : 0;
    });
}

__attribute__((visibility("default"))) void TelvanLog_HandledExceptionNotifyEvent(TTelvanExceptionRecord* record,
                                                                                   std::uint8_t* continueFlag) {
    tracing::WithForeignRecord(record, [&] {
        bool flag = *continueFlag != 0;
        // The true selects OnHandledExceptionNotify; the export below passes false and reaches
        // OnExceptionNotify. The two must stay matched to their names, as the caller chooses
        // between them by name.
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

__attribute__((visibility("default"))) void TelvanLog_PasswordRequestEventEx(TTelvanExceptionRecord* record,
                                                                              std::uint8_t* password,
                                                                              std::int32_t maxLength) {
    if (password == nullptr) return;
    // The buffer's present text is read first, so the handlers start from the password already
    // there, and what they leave is written back with the same maxLength.
    std::string text = tracing::PasswordBufferText(password, maxLength);
    // Without a record nothing is installed as current, because WithForeignRecord would
    // dereference the null; the handlers then receive whatever record this library copy falls back
    // to.
    if (record != nullptr)
        tracing::WithForeignRecord(record, [&] { tracing::FirePasswordRequest(text); });
    else
        tracing::FirePasswordRequest(text);
    tracing::SetPasswordBufferText(password, maxLength, text);
}

__attribute__((visibility("default"))) void TelvanLog_PasswordRequestEvent(std::uint8_t* password,
                                                                            std::int32_t maxLength) {
    // The form without a record shares the code above, so both treat the buffer alike.
    TelvanLog_PasswordRequestEventEx(nullptr, password, maxLength);
}

__attribute__((visibility("default"))) std::uint8_t TelvanLog_ExceptionManager(const void* object,
                                                                               const std::type_info* type,
                                                                               const void* address,
                                                                               std::uint8_t outputSelector,
                                                                               const void* module) {
    // The result crosses as a byte of 0 or 1, like the flags of the other exports.
    return tracing::ExceptionManager(object, type, address, outputSelector, module) ? 1 : 0;
}

__attribute__((visibility("default"))) std::uint8_t TelvanLog_LastVelderException() {
    return tracing::LastException().language ? 1 : 0;
}

__attribute__((visibility("default"))) void TelvanLog_CallExitThread() {
    auto registry = tracing::ThreadRegistry();
    if (!registry) return;
    // The calling thread is ending: its entry goes now, not at a later purge (until then a report would list
    // a thread that has gone, and a new thread given its id would be walked with its stack top).
    registry->RemoveCurrentThread();
    // Comes second, so the purge for other threads that have ended works on a list already without
    // the caller.
    registry->RemoveDeadThreads();
}

__attribute__((visibility("default"))) void TelvanLog_CallCreateThread(const tracing::TTelvanThreadEntryData* entry) {
    auto registry = tracing::ThreadRegistry();
    if (!registry || entry == nullptr) return;
    // Purging before the new entry is added keeps that entry out of this purge.
    registry->RemoveDeadThreads();
    auto fresh = tracing::TTelvanThreadsList::NewEntry();
    // The entry is filled before it is added, so the registry does not hold it half filled. After
    // the move below, fresh no longer owns it and must not be used.
    tracing::FillThreadEntry(*fresh, *entry);
    registry->AddEntry(std::move(fresh));
}

__attribute__((visibility("default"))) void TelvanLog_CallResumeThread(std::uint64_t threadHandle,
                                                                       const tracing::TTelvanThreadEntryData* entry) {
    auto registry = tracing::ThreadRegistry();
    // While this thread is itself inside a processing, the entry is left untouched.
    if (!registry || entry == nullptr || tracing::CurrentThreadRecord().processingHere) return;
    const int index = registry->IndexOfHandle(static_cast<pthread_t>(threadHandle));
    // A handle the registry does not know is ignored; adding entries is the work of
    // TelvanLog_CallCreateThread.
    if (index < 0) return;
    registry->UpdateEntry(registry->GetEntry(index), [&](tracing::TTelvanThreadEntry& e) {
        // The mark is set after the fill, so the copied data cannot overwrite it.
        tracing::FillThreadEntry(e, *entry);
        e.ForeignStack = 1;
    });
}

// Counterpart of the malloc in CopyText: the text is freed by the module that allocated it,
// whichever runtime the caller uses. CallModuleExportList finds it by name, so name and signature
// must stay as they are. Null is accepted, as std::free ignores it.
__attribute__((visibility("default"))) void TelvanLog_FreeText(char* text) { std::free(text); }

}  // extern "C"
