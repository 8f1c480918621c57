// A shared library that carries its own copy of the tracing library, with a
// data block of its own (its debug data locked by a password). The program
// that loads it starts and stops the copy, has it create threads through the
// module's own import of pthread_create, and asks it for the password.
// (".cc": the test executable takes every .cpp below tests/; this is a module of its own.)
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <exception>
#include <string>

#include "platform/base/exceptions.h"
#include "tracing/exceptions/raise_hooks.h"
#include "tracing/modules/module_info.h"
#include "tracing/pipeline/events.h"
#include "tracing/startup/library.h"
#include "tracing/watchdog/freeze_watchdog.h"

#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// 0: no answer; 1: the password; 2: what came in, with "*" appended.
int gPasswordAnswer = 1;
// The thread of the last password question, and whether its record carried an exception.
long gQuestionThread = 0;
bool gQuestionWithException = false;

struct Handlers {
    Handlers() {
        tracing::GlobalEventHandlers().OnPasswordRequest = [](tracing::TTelvanExceptionRecord& record,
                                                              std::string& password) {
            gQuestionThread = syscall(SYS_gettid);
            gQuestionWithException = record.ExceptionObject != nullptr;
            if (gPasswordAnswer == 1) password = MODULE_PASSWORD;
            if (gPasswordAnswer == 2) password += "*";
        };
    }
} handlers;

struct ThreadTask {
    void (*inThread)(void*);
    void* argument;
    bool exitByCall;
};

void* ThreadMain(void* raw) {
    const ThreadTask* task = static_cast<const ThreadTask*>(raw);
    task->inThread(task->argument);
    if (task->exitByCall) pthread_exit(nullptr);
    return nullptr;
}

}  // namespace

MODULE_EXPORT bool ForwardingModuleStart() { return tracing::LibraryInit(); }
MODULE_EXPORT void ForwardingModuleStop() { tracing::LibraryDone(); }
MODULE_EXPORT bool ForwardingModuleForwards() { return tracing::ForwardingModule(); }
MODULE_EXPORT void ForwardingModuleAnswerPasswords(int answer) { gPasswordAnswer = answer; }
// Switches hang detection on in the copy's own options: whether the copy's watchdog runs then (it is
// switched off again before the answer).
MODULE_EXPORT bool ForwardingModuleWatchdogWithDetection() {
    tracing::TTelvanModuleOptions& options = tracing::CurrentTelvanLogOptions();
    const bool before = options.FreezeDetection();
    options.SetEnabled(true);
    options.SetFreezeDetection(true);
    const bool running = tracing::FreezeWatchdogRunning();
    options.SetFreezeDetection(before);
    return running;
}
MODULE_EXPORT long ForwardingModuleQuestionThread(bool* withException) {
    *withException = gQuestionWithException;
    return gQuestionThread;
}
MODULE_EXPORT __attribute__((noinline)) void ForwardingModuleRaise() {
    throw plat::EConvertError("raised in the module");
}
// The module's own handling of its exception: its copy's entry, as an application object's handler calls it;
// 1 or 0 for its result.
MODULE_EXPORT int ForwardingModuleRaiseAndManage() {
    try {
        ForwardingModuleRaise();
    } catch (const std::exception& e) {
        return tracing::ExceptionManager(&e, &typeid(e), nullptr, 0, nullptr) ? 1 : 0;
    }
    return -1;
}

// Runs the callback in a thread this module creates, which ends by returning
// or by pthread_exit; returns once the thread has been joined (0), or the
// error of pthread_create or pthread_join.
MODULE_EXPORT int ForwardingModuleRunThread(void (*inThread)(void*), void* argument, bool exitByCall) {
    ThreadTask task{inThread, argument, exitByCall};
    pthread_t thread;
    if (const int error = pthread_create(&thread, nullptr, &ThreadMain, &task)) return error;
    return pthread_join(thread, nullptr);
}
