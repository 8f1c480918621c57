// The thread registry, the creation and exit hooks (called directly, as the
// patched slots will call them), and the signal-based suspension. Threads are
// checked against the system's own list (/proc/self/task), ids the threads
// report themselves (gettid), and addr2line for the stopped thread's registers
// and the creator's stack copy. Every wait is bounded.
#include <gtest/gtest.h>
#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/testsupport/testsupport.h"
#include "tracing/hooking/hooks.h"
#include "tracing/stacks/stack_walk.h"
#include "tracing/test_support/thread_end.h"
#include "tracing/threads/thread_hooks.h"
#include "tracing/threads/thread_registry.h"
#include "tracing/threads/thread_suspend.h"
#include "tracing/util/process_helpers.h"

namespace {

using namespace std::chrono_literals;
using tracing::TTelvanThreadEntry;
using tracing::TTelvanThreadsList;

pid_t Gettid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

std::set<pid_t> TaskIds() {
    std::set<pid_t> ids;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return ids;
    while (dirent* item = readdir(dir))
        if (item->d_name[0] != '.') ids.insert(static_cast<pid_t>(std::stoi(item->d_name)));
    closedir(dir);
    return ids;
}

// Waits at most five seconds for the condition; false on the time-out.
template <typename Condition>
bool WaitFor(Condition condition) {
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

std::set<pid_t> RegisteredIds(TTelvanThreadsList& registry) {
    TTelvanThreadsList copy(registry);
    std::set<pid_t> ids;
    for (int i = 0; i < copy.Count(); ++i) ids.insert(copy.GetEntry(i)->ThreadId);
    return ids;
}

// Function names of code addresses of this program, by addr2line; with
// inlined, every function of the inline chain, joined by "|".
std::vector<std::string> FunctionNames(const std::vector<std::uintptr_t>& addresses, bool inlined = false) {
    Dl_info info{};
    dladdr(reinterpret_cast<const void*>(&FunctionNames), &info);
    const auto base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    std::vector<std::string> argv = {"addr2line", "-f", "-C", "-e", tracing::GetModuleFullName(nullptr)};
    for (const auto a : addresses) {
        std::ostringstream hex;
        hex << std::hex << "0x" << (a - base);
        argv.push_back(hex.str());
    }
    if (inlined) {
        argv.insert(argv.begin() + 1, "-i");
        return {kvtest::RunProcess(argv).out};
    }
    const auto result = kvtest::RunProcess(argv);
    std::vector<std::string> names;
    std::istringstream in(result.out);
    std::string function, location;
    while (std::getline(in, function) && std::getline(in, location)) names.push_back(function);
    return names;
}

TEST(ThreadRegistry, EntriesSearchesAndCopies) {
    TTelvanThreadsList registry;
    EXPECT_FALSE(registry.IsCopy());
    TTelvanThreadEntry* first = registry.NewEntry(true);
    EXPECT_EQ(first->Priority, tracing::kUnknownThreadPriority);
    EXPECT_EQ(static_cast<std::uint32_t>(first->Priority), 0x80000000u);
    first->ThreadId = 100;
    int object = 0;
    first->ThreadObject = &object;
    TTelvanThreadEntry* second = registry.NewEntry(true);
    second->ThreadId = 100;  // the id reused
    second->ThreadHandle = pthread_self();
    EXPECT_EQ(registry.IndexOfThreadId(100), 1);
    EXPECT_EQ(registry.IndexOfHandle(pthread_self()), 1);
    EXPECT_EQ(registry.IndexOfThreadObject(&object), 0);
    EXPECT_EQ(registry.IndexOfThreadId(101), -1);
    EXPECT_EQ(registry.GetEntry(5), nullptr);

    // A stack copy shared by the registry and a copy of it.
    std::weak_ptr<const std::uint8_t[]> watch;
    {
        std::shared_ptr<const std::uint8_t[]> bytes(new std::uint8_t[16]{1, 2, 3});
        watch = bytes;
        second->CallerStack = bytes;
        second->CallerStackSize = 16;
    }
    auto copy = std::make_unique<TTelvanThreadsList>(registry);
    EXPECT_TRUE(copy->IsCopy());
    ASSERT_EQ(copy->Count(), 2);
    // Later changes of the registry leave the copy as it was, and the bytes
    // the copy walks stay alive when the registry deletes the entry.
    registry.GetEntry(0)->ThreadId = 555;
    registry.DeleteEntry(1);
    EXPECT_EQ(copy->GetEntry(0)->ThreadId, 100);
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(copy->GetEntry(1)->CallerStack[2], 3);
    copy.reset();
    EXPECT_TRUE(watch.expired());

    // Freeing a copy leaves the registry's stack copies intact.
    TTelvanThreadEntry* third = registry.NewEntry(true);
    third->CallerStack = std::shared_ptr<const std::uint8_t[]>(new std::uint8_t[8]{9});
    { TTelvanThreadsList other(registry); }
    EXPECT_EQ(registry.GetEntry(1)->CallerStack[0], 9);

    // A stack handed over by another module is never freed here.
    static std::uint8_t foreign[4] = {7};
    int freed = 0;
    TTelvanThreadEntry* handed = registry.NewEntry(true);
    handed->ForeignStack = 1;
    handed->CallerStack = std::shared_ptr<const std::uint8_t[]>(foreign, [&freed](const std::uint8_t*) { ++freed; });
    registry.DeleteEntry(registry.Count() - 1);
    EXPECT_EQ(freed, 1);  // the deleter ran, and it left the bytes alone
    EXPECT_EQ(foreign[0], 7);

    // The calling thread's entry.
    TTelvanThreadEntry* mine = registry.NewEntry(true);
    mine->ThreadId = Gettid();
    const int before = registry.Count();
    registry.RemoveCurrentThread();
    EXPECT_EQ(registry.Count(), before - 1);
    EXPECT_EQ(registry.IndexOfThreadId(Gettid()), -1);
}

// The process-wide registry for one test, and the real routines restored after.
class HookTest : public ::testing::Test {
protected:
    void SetUp() override { tracing::CreateThreadRegistry(); }
    void TearDown() override { tracing::FreeThreadRegistry(); }
};

struct Probe {
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<pid_t> id{0};
    const void* stackTop = nullptr;
    bool altStack = false;
    std::atomic<bool> go{false};
    std::atomic<bool> afterExit{false};
};

void* ProbeThread(void* raw) {
    auto* probe = static_cast<Probe*>(raw);
    stack_t alternate{};
    sigaltstack(nullptr, &alternate);
    probe->altStack = !(alternate.ss_flags & SS_DISABLE) && alternate.ss_size > 0;
    probe->stackTop = tracing::ThreadStackBase();
    probe->id.store(Gettid());
    WaitFor([&] { return probe->go.load(); });
    return raw;
}

__attribute__((noinline)) int CreateProbe(pthread_t* thread, Probe* probe) {
    const int result = tracing::PthreadCreateHook(thread, nullptr, &ProbeThread, probe);
    asm volatile("" ::: "memory");
    return result;
}

TEST_F(HookTest, RegistryAgreesWithTheSystemsThreadList) {
    auto registry = tracing::ThreadRegistry();
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(registry->IndexOfThreadId(Gettid()), 0);  // the creating (main) thread

    constexpr int kThreads = 4;
    Probe probes[kThreads];
    pthread_t threads[kThreads];
    for (int i = 0; i < kThreads; ++i) ASSERT_EQ(CreateProbe(&threads[i], &probes[i]), 0);
    for (auto& probe : probes) ASSERT_TRUE(WaitFor([&] { return probe.id.load() != 0; }));

    const std::set<pid_t> tasks = TaskIds();
    const std::set<pid_t> registered = RegisteredIds(*registry);
    for (int i = 0; i < kThreads; ++i) {
        const pid_t id = probes[i].id.load();
        EXPECT_TRUE(tasks.count(id)) << id;
        const int index = registry->IndexOfThreadId(id);
        ASSERT_GE(index, 0) << id;
        TTelvanThreadsList copy(*registry);
        const TTelvanThreadEntry& entry = *copy.GetEntry(index);
        EXPECT_TRUE(pthread_equal(entry.ThreadHandle, threads[i]));
        EXPECT_EQ(entry.StackTop, probes[i].stackTop);
        EXPECT_EQ(entry.CallerThreadId, Gettid());
        EXPECT_EQ(entry.StartParameter, &probes[i]);
        EXPECT_EQ(reinterpret_cast<void*>(entry.StartRoutine), reinterpret_cast<void*>(&ProbeThread));
        EXPECT_TRUE(probes[i].altStack);
        ASSERT_GT(entry.CallerStackSize, 0u);
    }
    // Every registered thread runs in this process.
    for (const pid_t id : registered) EXPECT_TRUE(tasks.count(id)) << id;
    EXPECT_EQ(registered.size(), static_cast<std::size_t>(kThreads + 1));

    // The creator's stack copy, walked as a saved stack, names the creation
    // site and the test that created the thread.
    {
        TTelvanThreadsList copy(*registry);
        const TTelvanThreadEntry& entry = *copy.GetEntry(copy.IndexOfThreadId(probes[0].id.load()));
        tracing::TTelvanStackList lines;
        tracing::TStackWalk walk;
        walk.list = &lines;
        walk.stackPosition = entry.CallerStack.get();
        walk.stackEnd = entry.CallerStack.get() + entry.CallerStackSize;
        walk.threadId = entry.CallerThreadId;
        walk.liveStack = false;
        walk.useDebugInfo = false;
        tracing::WalkStackRaw(walk);
        ASSERT_GT(lines.Count(), 0);
        EXPECT_FALSE(lines.GetEntry(0)->LiveStack);
        if (kvtest::HaveOracle(kvtest::ProgramAvailable("addr2line"), "the program addr2line")) {
            std::vector<std::uintptr_t> addresses;
            for (int i = 0; i < lines.Count(); ++i) addresses.push_back(lines.GetEntry(i)->Address);
            const auto names = FunctionNames(addresses);
            const auto has = [&](const char* text) {
                return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n.find(text) != std::string::npos; });
            };
            EXPECT_TRUE(has("CreateProbe"));
            EXPECT_TRUE(has("RegistryAgreesWithTheSystemsThreadList"));
        }
    }

    for (auto& probe : probes) probe.go.store(true);
    for (auto& thread : threads) ASSERT_EQ(pthread_join(thread, nullptr), 0);
    // Each thread's entry went with it.
    for (auto& probe : probes) EXPECT_EQ(registry->IndexOfThreadId(probe.id.load()), -1);
    EXPECT_EQ(registry->Count(), 1);
}

void* ExitingThread(void* raw) {
    auto* probe = static_cast<Probe*>(raw);
    probe->id.store(Gettid());
    WaitFor([&] { return probe->go.load(); });
    tracing::PthreadExitHook(raw);
    probe->afterExit.store(true);  // never reached
    return nullptr;
}

// A thread not made by the hook that enters itself, as the main thread is.
__attribute__((noinline)) void EnterSelf(Probe* probe) {
    probe->id.store(Gettid());
    tracing::ThreadRegistry()->NewEntry(true)->ThreadId = Gettid();
}

void* UnhookedThread(void* raw) {
    EnterSelf(static_cast<Probe*>(raw));
    tracing::PthreadExitHook(raw);
    return nullptr;
}

TEST_F(HookTest, ExitHookDeletesTheEntryAndExits) {
    auto registry = tracing::ThreadRegistry();
    Probe probe;
    pthread_t thread;
    ASSERT_EQ(tracing::PthreadCreateHook(&thread, nullptr, &ExitingThread, &probe), 0);
    ASSERT_TRUE(WaitFor([&] { return probe.id.load() != 0; }));
    ASSERT_GE(registry->IndexOfThreadId(probe.id.load()), 0);
    probe.go.store(true);
    void* value = nullptr;
    ASSERT_EQ(pthread_join(thread, &value), 0);
    EXPECT_EQ(value, &probe);
    EXPECT_FALSE(probe.afterExit.load());
    EXPECT_EQ(registry->IndexOfThreadId(probe.id.load()), -1);

    Probe other;
    ASSERT_EQ(pthread_create(&thread, nullptr, &UnhookedThread, &other), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    EXPECT_EQ(registry->IndexOfThreadId(other.id.load()), -1);
    EXPECT_EQ(registry->Count(), 1);
}

void* Quick(void* raw) {
    static_cast<Probe*>(raw)->id.store(Gettid());
    return nullptr;
}

TEST_F(HookTest, CreationPurgesEndedThreadsAndKeepsStartingOnes) {
    auto registry = tracing::ThreadRegistry();
    // A thread that ended without passing the hooks, still listed.
    Probe gone;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, nullptr, &Quick, &gone), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    ASSERT_TRUE(tracing::test::WaitThreadGone(gone.id.load()));
    registry->NewEntry(true)->ThreadId = gone.id.load();
    registry->NewEntry(true);  // a thread not started yet: id 0
    ASSERT_EQ(registry->Count(), 3);

    Probe next;
    ASSERT_EQ(tracing::PthreadCreateHook(&thread, nullptr, &Quick, &next), 0);
    EXPECT_EQ(registry->IndexOfThreadId(gone.id.load()), -1);
    {
        TTelvanThreadsList copy(*registry);
        ASSERT_EQ(copy.Count(), 3);
        EXPECT_EQ(copy.GetEntry(0)->ThreadId, Gettid());
        EXPECT_EQ(copy.GetEntry(1)->ThreadId, 0);
    }
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    EXPECT_EQ(registry->Count(), 2);
}

TEST_F(HookTest, FailedCreationAndOwnThreadsLeaveNothing) {
    auto registry = tracing::ThreadRegistry();
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // A stack larger than the address space: the creation fails.
    ASSERT_EQ(pthread_attr_setstacksize(&attr, std::size_t{1} << 47), 0);
    Probe probe;
    pthread_t thread;
    EXPECT_NE(tracing::PthreadCreateHook(&thread, &attr, &Quick, &probe), 0);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(registry->Count(), 1);

    {
        tracing::OwnThreadCreation own;
        ASSERT_EQ(tracing::PthreadCreateHook(&thread, nullptr, &ProbeThread, &probe), 0);
    }
    ASSERT_TRUE(WaitFor([&] { return probe.id.load() != 0; }));
    EXPECT_EQ(registry->IndexOfThreadId(probe.id.load()), -1);
    EXPECT_EQ(registry->Count(), 1);
    probe.go.store(true);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

TEST_F(HookTest, WithoutARegistryTheHookOnlyForwards) {
    tracing::FreeThreadRegistry();
    Probe probe;
    pthread_t thread;
    ASSERT_EQ(tracing::PthreadCreateHook(&thread, nullptr, &Quick, &probe), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    EXPECT_NE(probe.id.load(), 0);
}

TEST_F(HookTest, StdThreadsReachTheHookThroughThePatchedLibrary) {
    auto registry = tracing::ThreadRegistry();
    // The hooking unit runs for this block; a failed assertion leaves the block too.
    struct Hooking {
        Hooking() { tracing::HookingStart(); }
        ~Hooking() { tracing::HookingStop(); }
    };
    {
        Hooking hooking;
        // The C++ library starts its threads through its own pthread_create slot.
        ASSERT_TRUE(tracing::InstallThreadHooks({"libstdc++.so.6"}));
        std::atomic<bool> go{false};
        std::vector<std::atomic<pid_t>> ids(3);
        std::vector<std::thread> threads;
        for (auto& id : ids)
            threads.emplace_back([&go, &id] {
                id.store(Gettid());
                WaitFor([&] { return go.load(); });
            });
        for (auto& id : ids) EXPECT_TRUE(WaitFor([&] { return id.load() != 0; }));
        const std::set<pid_t> tasks = TaskIds();
        const std::set<pid_t> registered = RegisteredIds(*registry);
        for (auto& id : ids) {
            EXPECT_TRUE(tasks.count(id.load()));
            EXPECT_TRUE(registered.count(id.load())) << id.load();
        }
        EXPECT_EQ(registered.size(), ids.size() + 1);
        go.store(true);
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(registry->Count(), 1);
    }

    // Once the hooking unit stops, the slot is the library's own again.
    std::atomic<pid_t> later{0};
    std::thread after([&later] { later.store(Gettid()); });
    after.join();
    EXPECT_EQ(registry->IndexOfThreadId(later.load()), -1);
    EXPECT_EQ(registry->Count(), 1);
}

// The busy thread of the suspension tests.
// The state letter of one of the process's threads ('R' running, 'S' sleeping), 0 when unknown.
char ThreadState(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');  // the name in parentheses may hold anything
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

// Whether the signal waits, blocked, for the thread (the system's per-thread pending set).
bool SignalPending(pid_t tid, int signal) {
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigPnd:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

struct Busy {
    std::atomic<pid_t> id{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> blockSignal{false};
    std::atomic<bool> answerWhenAsked{false};  // with blockSignal: unblock once the request is pending
    std::atomic<bool> unblock{false};
    std::atomic<bool> unblocked{false};
    std::atomic<std::uint64_t> turns{0};
};

__attribute__((noinline)) void BusyLoop(Busy& busy) {
    while (!busy.stop.load(std::memory_order_relaxed)) busy.turns.fetch_add(1, std::memory_order_relaxed);
}

void* BusyThread(void* raw) {
    auto& busy = *static_cast<Busy*>(raw);
    if (busy.blockSignal) {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, tracing::SuspendSignal());
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        busy.id.store(Gettid());
        WaitFor([&] {
            sigset_t pending;
            return busy.unblock.load() || (busy.answerWhenAsked.load() && sigpending(&pending) == 0 &&
                                           sigismember(&pending, tracing::SuspendSignal()) == 1);
        });
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);  // the request, given up or still awaited, arrives now
        busy.unblocked.store(true);
    } else {
        busy.id.store(Gettid());
    }
    BusyLoop(busy);
    return nullptr;
}

// The kernel's task list holds every thread, also one the registry never saw; the unregistered ones are
// the list minus the registry's ids.
TEST(ThreadRegistry, KernelsThreadsBeyondTheRegistry) {
    std::atomic<pid_t> other{0};
    std::atomic<bool> release{false};
    std::thread t([&] {
        other = static_cast<pid_t>(syscall(SYS_gettid));
        while (!release) std::this_thread::sleep_for(1ms);
    });
    while (other == 0) std::this_thread::sleep_for(1ms);
    const auto self = static_cast<pid_t>(syscall(SYS_gettid));
    const std::vector<pid_t> all = tracing::ProcessThreadIds();
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    EXPECT_NE(std::find(all.begin(), all.end(), self), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), other.load()), all.end());

    tracing::TTelvanThreadsList registry;
    registry.NewEntry(true)->ThreadId = self;
    const std::vector<pid_t> unregistered = tracing::UnregisteredThreadIds(registry);
    EXPECT_EQ(std::find(unregistered.begin(), unregistered.end(), self), unregistered.end());
    EXPECT_NE(std::find(unregistered.begin(), unregistered.end(), other.load()), unregistered.end());
    EXPECT_TRUE(tracing::ProcessThreadIds("/nonexistent/task").empty());
    release = true;
    t.join();
}

TEST(ThreadRegistry, MappingEndOfAnAddress) {
    kvtest::TempDir dir;
    const std::string maps = dir.File("maps");
    std::ofstream(maps) << "7f0000000000-7f0000021000 rw-p 00000000 00:00 0 \n"
                           "55d0a0000000-55d0a0001000 r--p 00000000 08:01 1234       /usr/bin/prog\n"
                           "7ffc00000000-7ffc00022000 rw-p 00000000 00:00 0          [stack]\n";
    struct Case {
        std::uintptr_t address;
        std::uintptr_t end;  // 0: none
    } cases[] = {
        {0x7ffc00010000, 0x7ffc00022000}, {0x7f0000000000, 0x7f0000021000}, {0x7f0000020fff, 0x7f0000021000},
        {0x7f0000021000, 0},              {0x55d0a0000800, 0x55d0a0001000}, {0x1000, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(tracing::MappingEndOf(c.address, maps)), c.end) << std::hex << c.address;
    EXPECT_EQ(tracing::MappingEndOf(0x7ffc00010000, dir.File("missing")), nullptr);
    // Live: a local of this thread lies below the end of its stack's mapping.
    int local = 0;
    const auto at = reinterpret_cast<std::uintptr_t>(&local);
    const auto end = reinterpret_cast<std::uintptr_t>(tracing::MappingEndOf(at));
    EXPECT_GT(end, at);
}

TEST(ThreadSuspend, StoppedThreadsContextIsRead) {
    ASSERT_TRUE(tracing::InstallSuspendHandler());
    Busy busy;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, nullptr, &BusyThread, &busy), 0);
    ASSERT_TRUE(WaitFor([&] { return busy.turns.load() > 1000; }));

    tracing::TThreadContext context;
    ASSERT_TRUE(tracing::SuspendThread(busy.id.load(), 5000ms, context));
    EXPECT_FALSE(tracing::SuspendThread(busy.id.load(), 100ms, context)) << "already stopped";
    // While stopped, the loop does not turn: the system comes to show the thread, which otherwise only
    // spins, asleep (it answers the request just before it waits to be let go).
    EXPECT_TRUE(WaitFor([&] { return ThreadState(busy.id.load()) == 'S'; }));
    const std::uint64_t frozen = busy.turns.load();
    EXPECT_EQ(ThreadState(busy.id.load()), 'S');
    EXPECT_EQ(busy.turns.load(), frozen);

    // The registers are the thread's: its stack pointer lies in its stack, and
    // addr2line names the busy function at its instruction pointer.
    pthread_attr_t attr;
    ASSERT_EQ(pthread_getattr_np(thread, &attr), 0);
    void* low = nullptr;
    std::size_t size = 0;
    pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
    const auto lowest = reinterpret_cast<std::uintptr_t>(low);
    EXPECT_GE(context.StackPointer(), lowest);
    EXPECT_LT(context.StackPointer(), lowest + size);
    if (kvtest::HaveOracle(kvtest::ProgramAvailable("addr2line"), "the program addr2line")) {
        const auto names = FunctionNames({context.InstructionPointer()}, true);
        ASSERT_EQ(names.size(), 1u);
        EXPECT_NE(names[0].find("BusyLoop"), std::string::npos) << names[0];
        // Its stack, walked from the stopped stack pointer, reaches the thread's routine.
        tracing::TTelvanStackList lines;
        tracing::TStackWalk walk;
        walk.list = &lines;
        walk.startAddress = reinterpret_cast<const void*>(context.InstructionPointer());
        walk.stackPosition = reinterpret_cast<const void*>(context.StackPointer());
        walk.stackEnd = reinterpret_cast<const void*>(lowest + size);
        walk.threadId = busy.id.load();
        walk.useDebugInfo = false;
        tracing::WalkStackRaw(walk);
        std::vector<std::uintptr_t> addresses;
        for (int i = 0; i < lines.Count(); ++i) addresses.push_back(lines.GetEntry(i)->Address);
        const auto walked = FunctionNames(addresses);
        EXPECT_TRUE(std::any_of(walked.begin(), walked.end(),
                                [](const std::string& n) { return n.find("BusyThread") != std::string::npos; }));
    }

    ASSERT_TRUE(tracing::ResumeThread(busy.id.load()));
    EXPECT_FALSE(tracing::ResumeThread(busy.id.load()));
    EXPECT_TRUE(WaitFor([&] { return busy.turns.load() > frozen; }));
    // Stopped and let go again at once.
    ASSERT_TRUE(tracing::SuspendThread(busy.id.load(), 5000ms, context));
    ASSERT_TRUE(tracing::ResumeThread(busy.id.load()));
    busy.stop.store(true);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

TEST(ThreadSuspend, AThreadThatDoesNotAnswerIsGivenUp) {
    ASSERT_TRUE(tracing::InstallSuspendHandler());
    tracing::TThreadContext context;
    EXPECT_FALSE(tracing::SuspendThread(Gettid(), 100ms, context));  // never the calling thread
    EXPECT_FALSE(tracing::SuspendThread(0, 100ms, context));

    Busy busy;
    busy.blockSignal = true;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, nullptr, &BusyThread, &busy), 0);
    ASSERT_TRUE(WaitFor([&] { return busy.id.load() != 0; }));
    EXPECT_FALSE(tracing::SuspendThread(busy.id.load(), 100ms, context));
    // Given up after asking: the request waits in the thread (not refused before it was sent).
    EXPECT_TRUE(SignalPending(busy.id.load(), tracing::SuspendSignal()));
    // The late signal does not stop the thread: it goes on and can be stopped afresh.
    busy.unblock.store(true);
    ASSERT_TRUE(WaitFor([&] { return busy.unblocked.load() && busy.turns.load() > 1000; }));
    ASSERT_TRUE(tracing::SuspendThread(busy.id.load(), 5000ms, context));
    ASSERT_TRUE(tracing::ResumeThread(busy.id.load()));
    busy.stop.store(true);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);

    // A thread that has ended cannot be stopped.
    EXPECT_FALSE(tracing::SuspendThread(busy.id.load(), 100ms, context));
}

// The caller waits for the answer within its time-out: a thread that takes the request only once it is
// pending (after the caller asked, and while it waits) is stopped all the same.
TEST(ThreadSuspend, AThreadThatAnswersLateWithinTheTimeOutIsStopped) {
    ASSERT_TRUE(tracing::InstallSuspendHandler());
    Busy busy;
    busy.blockSignal = true;
    busy.answerWhenAsked = true;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, nullptr, &BusyThread, &busy), 0);
    ASSERT_TRUE(WaitFor([&] { return busy.id.load() != 0; }));
    tracing::TThreadContext context;
    EXPECT_TRUE(tracing::SuspendThread(busy.id.load(), 5000ms, context));
    EXPECT_TRUE(tracing::ResumeThread(busy.id.load()));
    busy.stop.store(true);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

}  // namespace
