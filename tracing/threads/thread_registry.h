// The registry of the process's threads: one entry per thread the program
// created through the thread hooks, with its stack top, its start routine and
// a copy of the creator's stack as it was at the creation. A report takes a
// copy of the registry and walks the stack of every registered thread.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

namespace tracing {

inline constexpr std::int32_t kUnknownThreadPriority = INT32_MIN;  // 0x80000000

struct TTelvanThreadEntry {
    pid_t ThreadId = 0;  // 0 while the thread has not started yet
    pthread_t ThreadHandle = 0;
    pid_t CallerThreadId = 0;  // the thread that created it
    std::int32_t Priority = kUnknownThreadPriority;
    void* ThreadObject = nullptr;  // the platform's thread object running in it, or none
    const void* StackTop = nullptr;
    void* OriginalExecute = nullptr;
    void* ObjectStartRoutine = nullptr;
    void* (*StartRoutine)(void*) = nullptr;
    void* StartParameter = nullptr;
    // The creator's stack from its stack position at the creation up to its
    // top. Shared and never changed: a copy of the registry keeps the bytes
    // alive while a report walks them, even when the thread ends meanwhile.
    std::size_t CallerStackSize = 0;
    std::shared_ptr<const std::uint8_t[]> CallerStack;
    // 1 when the entry's data was handed over by another module (the resume
    // export). The bytes are the registry's own copy even then: the other
    // module may free its stack copy whenever it likes.
    std::uint8_t ForeignStack = 0;
};

// A registry entry as it travels between copies of the library in several
// modules (their thread exports): the entry's first twelve fields, each at the
// natural width of an address (the priority sign-extended), packed. The
// caller's stack copy is only lent for the call: the receiving side keeps
// bytes of its own.
struct __attribute__((packed)) TTelvanThreadEntryData {
    std::uint64_t ThreadId;
    std::uint64_t ThreadHandle;
    std::uint64_t CallerThreadId;
    std::int64_t Priority;
    std::uint64_t ThreadObject;
    std::uint64_t StackTop;
    std::uint64_t OriginalExecute;
    std::uint64_t ObjectStartRoutine;
    std::uint64_t StartRoutine;
    std::uint64_t StartParameter;
    std::uint64_t CallerStackSize;
    std::uint64_t CallerStack;
};
static_assert(sizeof(TTelvanThreadEntryData) == 96);
// The data of an entry; its CallerStack points at the entry's own bytes.
TTelvanThreadEntryData ThreadEntryData(const TTelvanThreadEntry& entry);
// Fills the entry from the data, with a copy of the stack bytes it lends.
void FillThreadEntry(TTelvanThreadEntry& entry, const TTelvanThreadEntryData& data);

class TTelvanThreadsList {
public:
    // The registry: empty, with its own multi-read exclusive-write lock.
    TTelvanThreadsList();
    // A copy for one report: every entry copied under the source's read lock;
    // it has no lock (its lock operations do nothing).
    TTelvanThreadsList(const TTelvanThreadsList& source);
    TTelvanThreadsList& operator=(const TTelvanThreadsList&) = delete;
    virtual ~TTelvanThreadsList() = default;

    bool IsCopy() const { return !lock_; }
    void LockRead();
    void UnlockRead();
    void LockWrite();
    void UnlockWrite();

    virtual void Clear();
    int Count();
    // A zero-filled entry with an unknown priority, not in the list.
    static std::unique_ptr<TTelvanThreadEntry> NewEntry();
    // Appends the entry under the write lock; the entry's address names it
    // from then on.
    TTelvanThreadEntry* AddEntry(std::unique_ptr<TTelvanThreadEntry> entry);
    TTelvanThreadEntry* NewEntry(bool add);
    void DeleteEntry(int index);
    // Deletes the entry at that address, when it is still listed.
    bool DeleteEntryAt(const TTelvanThreadEntry* entry);
    // Runs the change on the entry at that address under the write lock;
    // false when it is no longer listed.
    bool UpdateEntry(const TTelvanThreadEntry* entry, const std::function<void(TTelvanThreadEntry&)>& change);
    void RemoveCurrentThread();
    // Searched from the last entry to the first: a reused id finds the later entry. -1 when none.
    int IndexOfThreadId(pid_t id);
    int IndexOfHandle(pthread_t handle);
    int IndexOfThreadObject(const void* object);
    TTelvanThreadEntry* GetEntry(int index);
    // Deletes the entries of threads that have ended (liveness tested outside
    // the lock). Entries of threads not started yet stay.
    void RemoveDeadThreads();

private:
    void DeleteUnlocked(int index);
    template <typename Match>
    int LastIndexWhere(Match match);

    std::unique_ptr<std::shared_mutex> lock_;
    std::vector<std::unique_ptr<TTelvanThreadEntry>> entries_;
};

// The threads of the process as the kernel lists them (a folder of one
// entry per thread id, normally /proc/self/task), ascending. Threads the
// program did not create through the hooks (a toolkit's or a library's own)
// are there too.
std::vector<pid_t> ProcessThreadIds(const std::string& taskFolder = "/proc/self/task");
// The ids of that list the registry (or a report's copy of it) does not hold.
std::vector<pid_t> UnregisteredThreadIds(TTelvanThreadsList& list,
                                         const std::string& taskFolder = "/proc/self/task");
// The end (exclusive) of the mapping that holds the address, from a maps file
// of the kernel's format (normally /proc/self/maps): the top of the stack an
// address on it belongs to, for a thread whose stack the registry does not
// know. nullptr when no mapping holds it.
const void* MappingEndOf(std::uintptr_t address, const std::string& mapsFile = "/proc/self/maps");

}  // namespace tracing
