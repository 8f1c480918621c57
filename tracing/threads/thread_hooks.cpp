// Thread creation and exit hooks, the wrapper start routine, and the
// process-wide registry.
#include "tracing/threads/thread_hooks.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "tracing/hooking/hooks.h"
#include "tracing/modules/module_info.h"
#include "tracing/util/memory.h"
#include "tracing/util/process_helpers.h"
#include "tracing/util/signal_stack.h"

namespace tracing {

namespace {

std::mutex& RegistryMutex() {
    static std::mutex mutex;
    return mutex;
}
std::shared_ptr<TTelvanThreadsList>& RegistrySlot() {
    static std::shared_ptr<TTelvanThreadsList> registry;
    return registry;
}

std::atomic<PthreadCreateProc> realCreate{nullptr};
std::atomic<PthreadExitProc> realExit{nullptr};

thread_local bool creatingOwnThread = false;
// The creator's stack top, found once per thread (for the main thread it takes
// a read of the process's memory map).
thread_local const void* ownStackTop = nullptr;

pid_t CurrentThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// Set in a thread this copy's wrapper runs: its end is handed to the program's copy by the wrapper.
thread_local bool tWrappedHere = false;

// A copy of the library in a shared library hands its thread events to the
// program's copy (ForwardingModule); a program that does not export the entry
// point gets nothing.
void ForwardThreadCreated(const TTelvanThreadEntryData& data) {
    using Proc = void (*)(const TTelvanThreadEntryData*);
    if (auto proc = reinterpret_cast<Proc>(MainProgramExport("TelvanLog_CallCreateThread"))) proc(&data);
}

void ForwardThreadExit() {
    if (!ForwardingModule()) return;
    using Proc = void (*)();
    if (auto proc = reinterpret_cast<Proc>(MainProgramExport("TelvanLog_CallExitThread"))) proc();
}

struct StartRecord {
    void* (*routine)(void*);
    void* argument;
    std::shared_ptr<TTelvanThreadsList> registry;
    const TTelvanThreadEntry* entry;
};

// Lives in the wrapper's frame for the whole life of the thread: an alternate
// signal stack large enough for a report, and the entry's removal when the
// thread ends, however it ends.
class ThreadLife {
public:
    ThreadLife(std::shared_ptr<TTelvanThreadsList> registry, const TTelvanThreadEntry* entry)
        : registry_(std::move(registry)), entry_(entry) {}
    ~ThreadLife() {
        registry_->DeleteEntryAt(entry_);
        ForwardThreadExit();
    }
    ThreadLife(const ThreadLife&) = delete;
    ThreadLife& operator=(const ThreadLife&) = delete;

private:
    std::shared_ptr<TTelvanThreadsList> registry_;
    const TTelvanThreadEntry* entry_;
    TAlternateSignalStack stack_;
};

void* ThreadStartWrapper(void* raw) {
    std::unique_ptr<StartRecord> start(static_cast<StartRecord*>(raw));
    // No cancellation while the thread is being entered.
    int cancelState = PTHREAD_CANCEL_ENABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancelState);
    ThreadLife life(start->registry, start->entry);
    const pid_t id = CurrentThreadId();
    const pthread_t self = pthread_self();
    const void* top = ThreadStackBase();
    ownStackTop = top;
    tWrappedHere = true;
    TTelvanThreadEntryData data{};
    std::shared_ptr<const std::uint8_t[]> lent;  // the stack bytes the data points at, alive for the call
    start->registry->UpdateEntry(start->entry, [&](TTelvanThreadEntry& entry) {
        entry.ThreadId = id;
        entry.ThreadHandle = self;
        entry.StackTop = top;
        data = ThreadEntryData(entry);
        lent = entry.CallerStack;
    });
    // The program's copy learns of the thread once its id is known, before
    // the thread's own code runs (and can raise).
    if (ForwardingModule()) ForwardThreadCreated(data);
    lent.reset();
    void* (*routine)(void*) = start->routine;
    void* argument = start->argument;
    start.reset();
    pthread_setcancelstate(cancelState, nullptr);
    return routine(argument);
}

// The calling thread's stack from just above the hook's return address up to
// its top; nothing when some of it cannot be read.
__attribute__((noinline)) void CopyCreatorStack(TTelvanThreadEntry& entry, const void* hookFrame) {
    if (!ownStackTop) ownStackTop = ThreadStackBase();
    const auto from = reinterpret_cast<std::uintptr_t>(hookFrame) + 2 * sizeof(void*);
    const auto top = reinterpret_cast<std::uintptr_t>(ownStackTop);
    if (!ownStackTop || from >= top) return;
    const std::size_t size = top - from;
    auto copy = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    if (ReadMemoryPrefix(reinterpret_cast<const void*>(from), copy.get(), size) != size) return;
    entry.CallerStackSize = size;
    entry.CallerStack = std::shared_ptr<const std::uint8_t[]>(std::move(copy));
}

}  // namespace

std::shared_ptr<TTelvanThreadsList> ThreadRegistry() {
    std::lock_guard guard(RegistryMutex());
    return RegistrySlot();
}

void CreateThreadRegistry() {
    auto registry = std::make_shared<TTelvanThreadsList>();
    TTelvanThreadEntry* main = registry->NewEntry(true);
    main->ThreadId = CurrentThreadId();
    main->ThreadHandle = pthread_self();
    main->StackTop = ThreadStackBase();
    std::lock_guard guard(RegistryMutex());
    RegistrySlot() = std::move(registry);
}

void FreeThreadRegistry() {
    std::shared_ptr<TTelvanThreadsList> taken;
    std::lock_guard guard(RegistryMutex());
    taken.swap(RegistrySlot());
}

void SetRealThreadRoutines(PthreadCreateProc create, PthreadExitProc exit) {
    realCreate.store(create);
    realExit.store(exit);
}

PthreadCreateProc RealPthreadCreate() {
    PthreadCreateProc create = realCreate.load();
    if (!create) {
        // Two threads racing here store the same value.
        create = reinterpret_cast<PthreadCreateProc>(dlsym(RTLD_NEXT, "pthread_create"));
        if (!create) create = &pthread_create;
        realCreate.store(create);
    }
    return create;
}

PthreadExitProc RealPthreadExit() {
    PthreadExitProc exit = realExit.load();
    if (!exit) {
        exit = reinterpret_cast<PthreadExitProc>(dlsym(RTLD_NEXT, "pthread_exit"));
        if (!exit) exit = &pthread_exit;
        realExit.store(exit);
    }
    return exit;
}

__attribute__((noinline)) int PthreadCreateHook(pthread_t* thread, const pthread_attr_t* attr,
                                                void* (*routine)(void*), void* argument) {
    const PthreadCreateProc create = RealPthreadCreate();
    std::shared_ptr<TTelvanThreadsList> registry = ThreadRegistry();
    if (!registry || creatingOwnThread) return create(thread, attr, routine, argument);

    registry->RemoveDeadThreads();
    std::unique_ptr<TTelvanThreadEntry> fresh = TTelvanThreadsList::NewEntry();
    fresh->StartRoutine = routine;
    fresh->StartParameter = argument;
    fresh->CallerThreadId = CurrentThreadId();
    CopyCreatorStack(*fresh, __builtin_frame_address(0));
    // The thread's id is known only inside it: the entry is listed now, with
    // id 0 (not started; never purged), and the wrapper completes it.
    const TTelvanThreadEntry* entry = registry->AddEntry(std::move(fresh));
    auto start = std::make_unique<StartRecord>(StartRecord{routine, argument, registry, entry});
    const int result = create(thread, attr, &ThreadStartWrapper, start.get());
    if (result != 0) {
        registry->DeleteEntryAt(entry);
        return result;
    }
    start.release();  // the wrapper owns it now
    return 0;
}

void PthreadExitHook(void* value) {
    {
        std::shared_ptr<TTelvanThreadsList> registry = ThreadRegistry();
        if (registry) {
            registry->RemoveCurrentThread();
            // A thread the wrapper runs hands its end over as the wrapper's frame unwinds.
            if (!tWrappedHere) ForwardThreadExit();
        }
    }
    RealPthreadExit()(value);
    __builtin_unreachable();
}

bool InstallThreadHooks(const std::vector<std::string>& moduleNames, const std::vector<MemoryRegion>* regions) {
    // The routines to forward to are known before any slot leads to a hook.
    const auto create = reinterpret_cast<PthreadCreateProc>(dlsym(RTLD_DEFAULT, "pthread_create"));
    const auto exit = reinterpret_cast<PthreadExitProc>(dlsym(RTLD_DEFAULT, "pthread_exit"));
    if (!create || !exit) return false;
    SetRealThreadRoutines(create, exit);
    const std::vector<bool> patched = PatchImportsOfModules(
        moduleNames,
        {{"pthread_create", reinterpret_cast<void*>(&PthreadCreateHook)},
         {"pthread_exit", reinterpret_cast<void*>(&PthreadExitHook)}},
        true, regions);
    return patched[0] || patched[1];
}

OwnThreadCreation::OwnThreadCreation() : previous_(creatingOwnThread) { creatingOwnThread = true; }
OwnThreadCreation::~OwnThreadCreation() { creatingOwnThread = previous_; }

}  // namespace tracing
