// A program that carries the tracing library (or, built plain, carries no
// data block) and links a shared library with a copy of its own
// (forwarding_module.cc). It prints, with a "probe:" prefix, what its own
// copy learns from the module's copy: the threads the module creates, and
// the module's debug-data password.
// (".cc": the test executable takes every .cpp below tests/; this is a program of its own.)
#include <dlfcn.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <tuple>

#include "tracing/debuginfo/data_block.h"
#include "tracing/exceptions/raise_hooks.h"
#include "tracing/modules/module_info.h"
#include "tracing/pipeline/events.h"
#include "tracing/startup/library.h"
#include "tracing/threads/thread_hooks.h"

extern "C" {
bool ForwardingModuleStart();
void ForwardingModuleStop();
bool ForwardingModuleForwards();
bool ForwardingModuleWatchdogWithDetection();
void ForwardingModuleAnswerPasswords(int answer);
int ForwardingModuleRunThread(void (*inThread)(void*), void* argument, bool exitByCall);
long ForwardingModuleQuestionThread(bool* withException);
void ForwardingModuleRaise();
int ForwardingModuleRaiseAndManage();
}

namespace {

pid_t Tid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

void Say(const std::string& text) {
    std::printf("probe: %s\n", text.c_str());
    std::fflush(stdout);
}

const char* YesNo(bool value) { return value ? "yes" : "no"; }

// What the module's thread finds in this program's registry while it runs.
struct ThreadSeen {
    pid_t mainThread = 0;
    pid_t id = 0;
    bool listed = false;
    bool handle = false;
    bool caller = false;
    bool stackTop = false;
    std::size_t creatorStack = 0;
};

void InModuleThread(void* raw) {
    auto* seen = static_cast<ThreadSeen*>(raw);
    seen->id = Tid();
    auto registry = tracing::ThreadRegistry();
    if (!registry) return;
    const int index = registry->IndexOfThreadId(seen->id);
    if (index < 0) return;
    const tracing::TTelvanThreadEntry* entry = registry->GetEntry(index);
    seen->listed = true;
    seen->handle = pthread_equal(entry->ThreadHandle, pthread_self()) != 0;
    seen->caller = entry->CallerThreadId == seen->mainThread;
    // The top of this thread's stack as the threads library describes it.
    pthread_attr_t attr;
    void* low = nullptr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstack(&attr, &low, &size);
        pthread_attr_destroy(&attr);
    }
    seen->stackTop = entry->StackTop == static_cast<const char*>(low) + size;
    seen->creatorStack = entry->CallerStack ? entry->CallerStackSize : 0;
}

void ThreadCase(bool exitByCall) {
    ThreadSeen seen;
    seen.mainThread = Tid();
    const int error = ForwardingModuleRunThread(&InModuleThread, &seen, exitByCall);
    bool listedAfter = false;
    if (auto registry = tracing::ThreadRegistry()) listedAfter = registry->IndexOfThreadId(seen.id) >= 0;
    Say(std::string("thread ") + (exitByCall ? "exit" : "return") + ": run " + std::to_string(error) +
        ", listed " + YesNo(seen.listed) + ", handle " + YesNo(seen.handle) + ", caller " + YesNo(seen.caller) +
        ", stack top " + YesNo(seen.stackTop) + ", creator stack " + YesNo(seen.creatorStack > 0) +
        ", listed after its end " + YesNo(listedAfter));
}

// The module's record made anew: its debug data unlocked or not, with what password.
void PasswordCase(int moduleAnswer, const char* programAnswer) {
    ForwardingModuleAnswerPasswords(moduleAnswer);
    int asked = 0;
    tracing::GlobalEventHandlers().OnPasswordRequest = [&](tracing::TTelvanExceptionRecord&, std::string& password) {
        ++asked;
        if (programAnswer != nullptr) password = programAnswer;
    };
    tracing::TTelvanModulesList list;
    const void* module = tracing::ModuleOfAddress(reinterpret_cast<const void*>(&ForwardingModuleStart));
    const tracing::TTelvanModuleInfo* info = tracing::CreateModuleInfoOfHandle(list, module);
    tracing::GlobalEventHandlers().OnPasswordRequest = nullptr;
    Say("password " + std::to_string(moduleAnswer) + " " + (programAnswer ? programAnswer : "-") + ": unlocked " +
        YesNo(info != nullptr && info->DebugUnlocked == 1) + ", password " +
        (info != nullptr ? info->DebugPassword : std::string("?")) + ", program handlers asked " +
        std::to_string(asked));
}

// An exception raised in the module and processed by this program's copy: the module's record is made
// while the stacks are walked (on the processing's thread), and its password is asked in the raising thread
// with the exception's record.
void PasswordDuringProcessing() {
    ForwardingModuleAnswerPasswords(1);
    try {
        ForwardingModuleRaise();
    } catch (const std::exception& e) {
        tracing::ExceptionManager(&e, &typeid(e), nullptr, 0, nullptr);
    }
    bool withException = false;
    const long thread = ForwardingModuleQuestionThread(&withException);
    const tracing::TTelvanModuleInfo* info =
        tracing::GetModuleInfoOfAddress(reinterpret_cast<const void*>(&ForwardingModuleRaise));
    Say(std::string("processing: asked in the raising thread ") + YesNo(thread == Tid()) + ", with the exception " +
        YesNo(withException) + ", unlocked " + YesNo(info != nullptr && info->DebugUnlocked == 1));
}

// The module hands its own exception to its copy's entry: this program's copy processes it.
void ModuleManagesItsException() {
    int notified = 0;
    std::string message;
    tracing::GlobalEventHandlers().OnExceptionNotify = [&](tracing::TTelvanExceptionRecord& record, bool&) {
        ++notified;
        if (record.ExceptionObject != nullptr && record.ExceptionType != nullptr &&
            std::string(record.ExceptionType->name()).find("EConvertError") != std::string::npos)
            message = static_cast<const std::exception*>(record.ExceptionObject)->what();
    };
    const int result = ForwardingModuleRaiseAndManage();
    tracing::GlobalEventHandlers().OnExceptionNotify = nullptr;
    Say("module's entry: result " + std::to_string(result) + ", program handlers notified " +
        std::to_string(notified) + ", message " + message);
}

// The module's password exports called directly: a length byte and the characters in, the answer back.
void PasswordExports() {
    Dl_info where{};
    if (dladdr(reinterpret_cast<const void*>(&ForwardingModuleStart), &where) == 0) return;
    // The module's handle finds its own definitions (the program exports the same names).
    void* module = dlopen(where.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (module == nullptr) return;
    const auto ex = reinterpret_cast<tracing::TelvanLogPasswordRequestEventEx>(
        dlsym(module, "TelvanLog_PasswordRequestEventEx"));
    const auto plain = reinterpret_cast<tracing::TelvanLogPasswordRequestEvent>(
        dlsym(module, "TelvanLog_PasswordRequestEvent"));
    std::string out;
    for (const auto& [withRecord, answer, in, most] :
         {std::tuple{false, 1, "", 255}, std::tuple{true, 1, "", 4}, std::tuple{false, 2, "abc", 255},
          std::tuple{true, 2, "abcdef", 3}}) {
        ForwardingModuleAnswerPasswords(answer);
        std::uint8_t buffer[256] = {};
        tracing::SetPasswordBufferText(buffer, 255, in);
        if (withRecord && ex != nullptr) ex(nullptr, buffer, most);
        if (!withRecord && plain != nullptr) plain(buffer, most);
        out += " [" + std::to_string(buffer[0]) + ":" + std::string(reinterpret_cast<char*>(buffer + 1), buffer[0]) + "]";
    }
    dlclose(module);
    Say("exports" + out);
}

}  // namespace

int main() {
    const bool active = tracing::LibraryInit();
    Say(std::string("program copy active ") + YesNo(active));
    const bool started = ForwardingModuleStart();
    Say(std::string("module copy active ") + YesNo(started) + ", forwarding " + YesNo(ForwardingModuleForwards()));
    Say(std::string("module copy watchdog with hang detection ") + YesNo(ForwardingModuleWatchdogWithDetection()));
    ThreadCase(false);
    ThreadCase(true);
    if (active) {
        PasswordCase(1, nullptr);
        PasswordCase(0, MODULE_PASSWORD);
        PasswordCase(0, "wrong");
        // The first processing: the module's record in this program's list is made during it.
        PasswordDuringProcessing();
    }
    ModuleManagesItsException();
    PasswordExports();
    ForwardingModuleStop();
    Say(std::string("after the module's stop: forwarding ") + YesNo(ForwardingModuleForwards()));
    tracing::LibraryDone();
    return 0;
}
