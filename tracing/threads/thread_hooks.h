// The hooks on thread creation and thread exit, and the process-wide thread
// registry they keep. The creation hook starts every new thread in a wrapper
// that records the thread's id, handle and stack top in its registry entry,
// gives it an alternate signal stack, and deletes the entry when the thread
// ends (by returning, by pthread_exit or by cancellation). Threads cannot be
// created suspended here, so the creator's stack is copied inside the hook.
//
// The hooks are put in place by patching the pthread_create and pthread_exit
// GOT slots of the chosen modules (the code-hooking unit undoes that when it
// stops); they forward to the routines the dynamic linker resolves.
#pragma once

#include <pthread.h>

#include <memory>
#include <string>
#include <vector>

#include "tracing/hooking/code_memory.h"
#include "tracing/threads/thread_registry.h"

namespace tracing {

// The registry of the process: from CreateThreadRegistry (which enters the
// calling thread, the program's main thread) to FreeThreadRegistry; nullptr
// outside that time. While there is none, the hooks only forward.
std::shared_ptr<TTelvanThreadsList> ThreadRegistry();
void CreateThreadRegistry();
void FreeThreadRegistry();

using PthreadCreateProc = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
// Declared not to return, so that the compiler (and a sanitizer) treat the
// forwarded call as the end of the thread's stack use.
typedef void (*PthreadExitProc)(void*) __attribute__((noreturn));
// The routines the hooks forward to; by default the next definitions after
// the program (the C library's, or a sanitizer's interceptors).
void SetRealThreadRoutines(PthreadCreateProc create, PthreadExitProc exit);
PthreadCreateProc RealPthreadCreate();
PthreadExitProc RealPthreadExit();

// Replaces pthread_create: purges the registry of ended threads, enters the
// new thread (with the creator's id and stack copy) and starts it in the
// wrapper. A failed creation leaves nothing in the registry.
int PthreadCreateHook(pthread_t* thread, const pthread_attr_t* attr, void* (*routine)(void*), void* argument);
// Replaces pthread_exit: deletes the calling thread's entry, then exits.
[[noreturn]] void PthreadExitHook(void* value);

// Points the pthread_create and pthread_exit slots of the named modules
// (paths or file names, "" for the main program) at the hooks; the hooking
// unit must be running, and its stop restores the slots. True when any slot
// was patched.
// `regions`, when given, stands for the process's mappings (see
// PatchImportsOfModule).
bool InstallThreadHooks(const std::vector<std::string>& moduleNames,
                        const std::vector<MemoryRegion>* regions = nullptr);

// Threads the library creates for itself (inside this scope, on the creating
// thread) are never entered in the registry.
class OwnThreadCreation {
public:
    OwnThreadCreation();
    ~OwnThreadCreation();
    OwnThreadCreation(const OwnThreadCreation&) = delete;
    OwnThreadCreation& operator=(const OwnThreadCreation&) = delete;

private:
    bool previous_;
};

}  // namespace tracing
